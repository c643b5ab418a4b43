#pragma once

#include <string>

namespace vardex {

// The desktop session's autostart entry that starts the tray application hidden:
// $XDG_CONFIG_HOME/autostart/Vardex.desktop (default ~/.config/autostart).
std::string AutostartFilePath();
bool AutostartExists();

// Ticked: writes the entry for the executable unless one exists (an existing entry is
// left as it is, even when it names another path). Unticked: removes the entry.
// Throws FileError when the entry cannot be written.
void UpdateAutostart(bool wanted, const std::string& executablePath);

// The entry's text: Exec="<path>" /hide, quoted as the desktop entry format requires.
std::string AutostartEntryText(const std::string& executablePath);

}  // namespace vardex
