/*
 * Starts the loopback fake SMTP, FTP and proxy servers as Python scripts under ServerProcess and
 * reads back what they recorded, and makes a throwaway CA and server certificate with the openssl
 * command. Each server class builds an argv from its options, hands it to ServerProcess with a
 * file for stderr, and later reads the files the script writes in its folder or log. A file that
 * is not there reads as an empty string. The TLS files must be made before an SMTP server with
 * StartTls or Implicit is started, because its constructor reads options.tlsFiles.
 */
#include "support/fake_servers.h"

#include "common/files.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vardex::test {
namespace {

// Runs openssl through the shell inside folder, so relative names such as ca.key land there. Its
// output is appended to openssl.log in that folder so a failed run can be looked at, and any
// non-zero exit status becomes an exception naming the arguments.
void RunOpenssl(const std::string& arguments, const std::string& folder) {
    const std::string command =
        "cd '" + folder + "' && openssl " + arguments + " >>openssl.log 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + arguments);
    }
}

// Lets callers ask for a recorded piece before the server has written it: a missing file gives an
// empty string rather than an error.
std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? ReadFileData(path) : std::string();
}

}  // namespace

TlsFiles MakeTlsFiles(const std::string& folder) {
    // One set of options for both keys: a fresh P-256 key each time, written without a passphrase
    // so the servers can load it unattended.
    const std::string curve = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    RunOpenssl("req -x509 " + curve +
                   " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Vardex Test CA'"
                   " -addext basicConstraints=critical,CA:TRUE"
                   " -addext keyUsage=critical,keyCertSign,cRLSign",
               folder);
    RunOpenssl("req " + curve + " -keyout server.key -out server.csr -subj /CN=127.0.0.1", folder);
    // The extensions that x509 -req applies through -extfile below; this file must exist before
    // that step runs.
    WriteFileData(
        "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
        "basicConstraints=CA:FALSE\n"
        "extendedKeyUsage=serverAuth\n",
        folder + "/server.ext", true);
    RunOpenssl(
        "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out server.pem -days 2 -extfile server.ext",
        folder);
    // In the order of the TlsFiles fields: CA, server certificate, server key.
    return {folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
}

FakeSmtpServer::FakeSmtpServer(const std::string& folder, const SmtpServerOptions& options)
    : m_folder(folder) {
    // Port 0 is passed as is; the script then takes a free port and prints it as its first line,
    // which ServerProcess reads as the port.
    std::vector<std::string> argv = {kSystemPython, FakeServerScript("smtp_server.py"),
                                     "--out",       folder,
                                     "--port",      std::to_string(options.port)};
    if (options.silent) {
        argv.push_back("--silent");
    }
    // Both TLS modes need options.tlsFiles to be set; it is read here without a null check.
    if (options.tls != SmtpServerOptions::Tls::None) {
        argv.insert(
            argv.end(),
            {"--tls", options.tls == SmtpServerOptions::Tls::StartTls ? "starttls" : "implicit",
             "--cert", options.tlsFiles->certificate, "--key", options.tlsFiles->key});
    }
    // AUTH is turned on only when a user name is given; the password goes along even when it is
    // empty.
    if (!options.user.empty()) {
        argv.insert(argv.end(), {"--user", options.user, "--password", options.password});
    }
    m_process = std::make_unique<ServerProcess>(argv, folder + "/server.log");
}

// Only the presence of attachment_names is checked, so a message counts once that piece has been
// written.
bool FakeSmtpServer::hasMessage(int n) const {
    return std::filesystem::exists(m_folder + "/msg" + std::to_string(n) + "/attachment_names");
}

std::string FakeSmtpServer::piece(int n, const std::string& name) const {
    return ReadIfExists(m_folder + "/msg" + std::to_string(n) + "/" + name);
}

std::string FakeSmtpServer::authAttempts() const {
    return ReadIfExists(m_folder + "/auth");
}

FakeFtpServer::FakeFtpServer(const std::string& root, const std::string& logPath,
                             const std::string& user, const std::string& password,
                             const std::string& oddCwdFolder, const std::string& oddCwdReply)
    : m_log(logPath) {
    std::vector<std::string> argv = {kSystemPython, FakeServerScript("ftp_server.py"),
                                     "--root",      root,
                                     "--log",       logPath,
                                     "--user",      user,
                                     "--password",  password};
    // The odd-CWD option takes two values after the flag, the folder and the reply, and is left
    // out when no folder is given.
    if (!oddCwdFolder.empty()) {
        argv.insert(argv.end(), {"--odd-cwd", oddCwdFolder, oddCwdReply});
    }
    // The script's stderr goes next to its log, at logPath plus ".stderr".
    m_process = std::make_unique<ServerProcess>(argv, logPath + ".stderr");
}

std::string FakeFtpServer::commands() const {
    return ReadIfExists(m_log);
}

FakeProxyServer::FakeProxyServer(const std::string& logPath, const std::string& user,
                                 const std::string& password)
    : m_log(logPath) {
    std::vector<std::string> argv = {kSystemPython, FakeServerScript("proxy_server.py"), "--log",
                                     logPath};
    // Without a user, the proxy is started with no authentication options.
    if (!user.empty()) {
        argv.insert(argv.end(), {"--user", user, "--password", password});
    }
    m_process = std::make_unique<ServerProcess>(argv, logPath + ".stderr");
}

std::string FakeProxyServer::log() const {
    return ReadIfExists(m_log);
}

}  // namespace vardex::test
