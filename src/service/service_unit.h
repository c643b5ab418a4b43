#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vardex {

// A path that a unit file cannot carry: not absolute, not UTF-8, or holding a quote, a
// backslash or a control character, which systemd refuses in an executable's name; or a
// writable folder that is the root, which would open the whole system to the service.
class UnitPathError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// How long systemd waits before it starts a failed service again, in its own notation.
inline constexpr const char* kRestartPause = "5min";

// The systemd unit that runs the executable as a notify service, restarted after a pause
// on failure, however often it fails.
// The system is mounted read-only for it except for the executable's folder and the
// writable folders given (certificate stores, work log, archives); folders that do not
// exist are skipped by systemd rather than failing the start. The private /tmp and the
// read-only home folders are used only when no writable folder lies beneath them.
// Throws UnitPathError.
std::string ServiceUnitText(const std::string& exePath, const std::string& description,
                            const std::vector<std::string>& writableFolders);

// The executable path as ExecStart= wants it: "%" doubled, quoted when it holds blanks.
// Throws UnitPathError.
std::string UnitExecPath(const std::string& exePath);

}  // namespace vardex
