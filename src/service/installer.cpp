/*
 * Carries out the install or uninstall switch against a ServiceManager and reduces the outcome to
 * one result line and an exit code. RunInstaller builds a ResultLine and runs Install or
 * Uninstall. Each step returns at the first failure, with a line that names what was left undone.
 */
#include "service/installer.h"

#include "common/console.h"
#include "service/service_identity.h"

#include <ostream>

namespace vardex {
namespace {

// Pairs the printing of a line with its exit code, so each path returns done() or failed()
// directly. It holds the streams by reference, and they must outlive it.
class ResultLine {
public:
    ResultLine(bool silent, std::ostream& out, std::ostream& err)
        : m_silent(silent), m_out(out), m_err(err) {}

    int done(const std::string& text) const {
        if (!m_silent) {
            m_out << text << "\n";
        }
        return kExitOk;
    }
    int failed(const std::string& text) const {
        if (!m_silent) {
            m_err << text << "\n";
        }
        return kExitFailure;
    }

private:
    bool m_silent;
    std::ostream& m_out;
    std::ostream& m_err;
};

// Built once at static initialisation and shared by every result line.
const std::string kService = std::string("Служба ") + kServiceName;

// A running service is stopped first, so that the new unit and executable take over.
int Install(ServiceManager& manager, const std::string& exePath, bool silent,
            const ResultLine& result) {
    // The stop is tried only when the query reports the service running; a stopped service goes
    // straight to installation.
    if (manager.QueryProgramService(kServiceName).running &&
        !manager.StopProgramService(kServiceName, silent)) {
        return result.failed(kService + " работает и не остановлена; не установлена заново");
    }
    if (!manager.InstallProgramService(exePath, kServiceName, kServiceDisplayName, silent)) {
        return result.failed(kService + " не установлена");
    }
    // StartProgramService fills this, but only the result line below is printed.
    std::string errorText;
    if (!manager.StartProgramService(kServiceName, errorText, silent)) {
        return result.failed(kService + " установлена, но не запущена");
    }
    return result.done(kService + " установлена и запущена");
}

int Uninstall(ServiceManager& manager, bool silent, const ResultLine& result) {
    if (manager.QueryProgramService(kServiceName).running &&
        !manager.StopProgramService(kServiceName, silent)) {
        return result.failed(kService + " не остановлена и не удалена");
    }
    if (!manager.RemoveProgramService(kServiceName, silent)) {
        return result.failed(kService + " не удалена");
    }
    return result.done(kService + " остановлена и удалена");
}

}  // namespace

int RunInstaller(const Switches& switches, ServiceManager& manager, const std::string& exePath,
                 std::ostream& out, std::ostream& err) {
    const ResultLine result(switches.silent, out, err);
    // An unrecognised switch still returns kExitOk, since nothing was attempted.
    if (!switches.installerRecognised) {
        return result.done(
            "Ключ не распознан: служба устанавливается с -INSTALL или /INSTALL и удаляется с "
            "-UNINSTALL или /UNINSTALL; ничего не сделано");
    }
    // Install is chosen whenever its flag is set, whatever the uninstall flag says.
    return switches.install ? Install(manager, exePath, switches.silent, result)
                            : Uninstall(manager, switches.silent, result);
}

}  // namespace vardex
