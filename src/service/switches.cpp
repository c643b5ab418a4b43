/*
 * Scans the argument words for fixed switch names, without regard to case. The installer's reading
 * accepts only "-" or "/" before a name; the wider reading also accepts "\".
 */
#include "service/switches.h"

#include "common/text.h"

#include <string_view>

namespace vardex {
namespace {

constexpr std::string_view kAnyPrefix = "-/\\";
constexpr std::string_view kInstallerPrefix = "-/";

bool HasSwitch(const CommandArgs& args, std::string_view name, std::string_view prefixes) {
    for (const std::string& arg : args) {
        // The whole rest of the word must equal the name, so "-INSTALLX" or a bare "-" match
        // nothing.
        if (!arg.empty() && prefixes.find(arg[0]) != std::string_view::npos &&
            EqualsIgnoreCase(std::string_view(arg).substr(1), name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

Switches ParseSwitches(const CommandArgs& args) {
    Switches switches;
    const bool installerInstall = HasSwitch(args, "INSTALL", kInstallerPrefix);
    const bool installerUninstall = HasSwitch(args, "UNINSTALL", kInstallerPrefix);
    switches.installerRecognised = installerInstall || installerUninstall;
    // When the installer has something to act on, its narrower reading alone sets the mode: with
    // "-INSTALL" and "\UNINSTALL", uninstall stays false.
    if (switches.installerRecognised) {
        switches.install = installerInstall;
        switches.uninstall = installerUninstall;
    } else {
        switches.install = HasSwitch(args, "INSTALL", kAnyPrefix);
        switches.uninstall = HasSwitch(args, "UNINSTALL", kAnyPrefix);
    }
    switches.silent = HasSwitch(args, "SILENT", kInstallerPrefix);
    switches.hide = HasSwitch(args, "hide", kAnyPrefix);
    return switches;
}

}  // namespace vardex
