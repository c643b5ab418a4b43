#pragma once

namespace vardex {

// The program on a desktop: the tray icon and the settings window, one instance per
// executable and user. hidden: started by the autostart entry, which saves and starts
// without showing the window. Returns the exit code.
int RunDesktopApplication(bool hidden);

}  // namespace vardex
