#pragma once

#include "support/fake_servers.h"
#include "support/server_process.h"

#include <memory>
#include <string>
#include <vector>

namespace vardex::test {

// tests/fakes/update_server.py over HTTPS with the certificate of `tls`. extraArgs go to
// the script: "--version", "--package", "--digest".
class FakeUpdateServer {
public:
    FakeUpdateServer(const TlsFiles& tls, const std::string& logPath,
                     const std::vector<std::string>& extraArgs = {});
    int port() const { return m_process->port(); }
    // "https://127.0.0.1:PORT/uploads/vardex"
    std::string baseAddress() const;
    // The path of every request so far, one a line.
    std::string requests() const;

private:
    std::string m_log;
    std::unique_ptr<ServerProcess> m_process;
};

}  // namespace vardex::test
