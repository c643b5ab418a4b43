#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// A command line from the settings as the words of a program's argv, split like a shell
// does but without one: words separated by blanks; double or single quotes keep blanks
// inside a word, and a backslash takes the next character as it is. Nothing is expanded.
std::vector<std::string> SplitCommandWords(std::string_view command);

}  // namespace vardex
