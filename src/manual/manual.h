#pragma once

#include <string>

namespace vardex {

// The manual page vardex(1) in man(7) markup, made from the program's own tables of
// commands and settings keys, so that it never tells of a command or key the program
// does not have.
std::string ManualPage();

// A bash completion script for the commands, their options and the settings keys.
std::string BashCompletion();

}  // namespace vardex
