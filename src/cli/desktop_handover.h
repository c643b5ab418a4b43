#pragma once

#include <string>

namespace vardex {

inline constexpr const char* kDesktopProgramName = "vardex-desktop";

// The desktop program beside this executable, or empty when it is not installed.
std::string DesktopProgramPath();

// Replaces this process with vardex-desktop (with /hide when hidden). When it is not
// installed, or cannot be started, says so and how to install it; returns 1.
int HandOverToDesktopProgram(bool hidden);

}  // namespace vardex
