#pragma once

#include "cli/cli.h"

#include <string>

namespace vardex::test {

struct CliResult {
    int exitCode = 0;
    std::string out;
    std::string err;
};

// Runs a command line in this process, with `input` as its standard input.
CliResult RunCli(const CommandArgs& args, const std::string& input = {});

}  // namespace vardex::test
