/*
 * Runs a command line in this process on string streams and returns its exit code along with the
 * captured output and error text.
 */
#include "cli_run.h"

#include <sstream>

namespace vardex::test {

CliResult RunCli(const CommandArgs& args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunCommandLine(args, in, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace vardex::test
