#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vardex::test {

// Starts the built vardex with the arguments, its standard output and error going to
// `outputPath`; returns its pid, or 0 (with a test failure) when it cannot be started.
pid_t SpawnVardex(const std::vector<std::string>& arguments, const std::string& outputPath);

}  // namespace vardex::test
