#pragma once

#include <string>

namespace vardex {

// The folder of vardex.ini, error.log and the templates: VARDEX_HOME when set, else the
// folder of the running executable. Always with a trailing separator.
std::string ProgramFolder();

// The full path of the running executable.
std::string ExecutablePath();

}  // namespace vardex
