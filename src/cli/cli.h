#pragma once

#include "common/console.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// The tray application, in a program built with one; hidden: started by the autostart
// entry, without showing the window. Returns the exit code.
using DesktopApplication = std::function<int(bool hidden)>;

// Runs the subcommand named by args[0] with the rest of args; returns the exit code.
// Bare `vardex` (or with the hide switch) opens the desktop application in a graphical
// session unless the process is the service; otherwise it runs the schedule.
int RunCommandLine(const CommandArgs& args, std::istream& in, std::ostream& out, std::ostream& err,
                   const DesktopApplication& desktop = {});

}  // namespace vardex
