#pragma once

#include <string_view>
#include <vector>

namespace vardex {

// The subcommands of `vardex` as its usage lists them, for the usage, the manual page and
// the completion; the command line runs them in this order of names.
struct CommandSummary {
    std::string_view name;
    std::string_view usage;
    std::string_view summary;  // for the manual page, in English as the README
};
std::vector<CommandSummary> CommandSummaries();

}  // namespace vardex
