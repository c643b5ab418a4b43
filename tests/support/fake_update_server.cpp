/*
 * Starts the HTTPS update script under ServerProcess with the given server certificate and key,
 * and reads back the request log the script keeps.
 */
#include "support/fake_update_server.h"

#include "common/files.h"

namespace vardex::test {

FakeUpdateServer::FakeUpdateServer(const TlsFiles& tls, const std::string& logPath,
                                   const std::vector<std::string>& extraArgs)
    : m_log(logPath) {
    std::vector<std::string> argv = {kSystemPython, FakeServerScript("update_server.py"),
                                     "--tls-cert",  tls.certificate,
                                     "--tls-key",   tls.key,
                                     "--log",       logPath};
    // extraArgs come after the fixed options, so the script sees them last.
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    m_process = std::make_unique<ServerProcess>(argv, logPath + ".stderr");
}

std::string FakeUpdateServer::baseAddress() const {
    return "https://127.0.0.1:" + std::to_string(port()) + "/uploads/vardex";
}

// Before the first request the log may not exist yet; that case reads as an empty string.
std::string FakeUpdateServer::requests() const {
    return FileExists(m_log) ? ReadFileData(m_log) : std::string();
}

}  // namespace vardex::test
