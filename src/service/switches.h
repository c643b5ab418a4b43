#pragma once

#include "common/console.h"

namespace vardex {

// The switches of the service registration and of the tray start, found anywhere among
// the arguments and compared without regard to case.
//
// A switch counts after "-", "/" or "\" when it chooses the run mode (install,
// uninstall) or hides the window (hide). The registration itself acts only on INSTALL
// and UNINSTALL after "-" or "/", and SILENT counts only there too; installerRecognised
// says whether it has anything to act on. When it has, install and uninstall are what
// it acts on; when it has not, they are the switches that chose the mode.
struct Switches {
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    bool hide = false;
    bool installerRecognised = false;
};

// args: the words after the program's name.
Switches ParseSwitches(const CommandArgs& args);

}  // namespace vardex
