#pragma once

#include "support/server_process.h"

#include <memory>
#include <string>

namespace vardex::test {

struct TlsFiles {
    std::string caCertificate;  // PEM of the CA that signed the server's certificate
    std::string certificate;    // the server's, for 127.0.0.1 and localhost
    std::string key;
};

// A fresh CA and a server certificate signed by it, made with the openssl command in
// `folder`. Throws std::runtime_error when openssl fails.
TlsFiles MakeTlsFiles(const std::string& folder);

struct SmtpServerOptions {
    enum class Tls { None, StartTls, Implicit };
    Tls tls = Tls::None;
    const TlsFiles* tlsFiles = nullptr;
    // When set, the server requires AUTH with these credentials.
    std::string user;
    std::string password;
    // Accepts connections but never answers.
    bool silent = false;
    // 0: any free port.
    int port = 0;
};

// tests/fakes/smtp_server.py. Each accepted message lands in folder/msgN (N from 1),
// already taken apart by Python's email package into small files: "subject", "body",
// "from_name", "envelope_to", "attachment_names", "attachments/0", ... (see the script).
class FakeSmtpServer {
public:
    explicit FakeSmtpServer(const std::string& folder, const SmtpServerOptions& options = {});
    int port() const { return m_process->port(); }
    bool hasMessage(int n) const;
    // The named piece of message n; empty when it is not there.
    std::string piece(int n, const std::string& name) const;
    // The login and password of every AUTH attempt, each on its own line.
    std::string authAttempts() const;

private:
    std::string m_folder;
    std::unique_ptr<ServerProcess> m_process;
};

// tests/fakes/ftp_server.py serving `root` to one user.
class FakeFtpServer {
public:
    FakeFtpServer(const std::string& root, const std::string& logPath, const std::string& user,
                  const std::string& password, const std::string& oddCwdFolder = "",
                  const std::string& oddCwdReply = "");
    int port() const { return m_process->port(); }
    // Every command line the server received, one a line.
    std::string commands() const;

private:
    std::string m_log;
    std::unique_ptr<ServerProcess> m_process;
};

// tests/fakes/proxy_server.py: a real tinyproxy on loopback, with Basic authentication
// when a user is given.
class FakeProxyServer {
public:
    explicit FakeProxyServer(const std::string& logPath, const std::string& user = "",
                             const std::string& password = "");
    int port() const { return m_process->port(); }
    // tinyproxy's log: a line for every request it took.
    std::string log() const;

private:
    std::string m_log;
    std::unique_ptr<ServerProcess> m_process;
};

}  // namespace vardex::test
