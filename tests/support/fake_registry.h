#pragma once

#include "support/fake_servers.h"
#include "support/server_process.h"

#include <memory>
#include <string>
#include <vector>

namespace vardex::test {

// tests/fakes/registry_server.py: the registry operator's SOAP service on 127.0.0.1.
// It holds each request against the exact bytes our client must send and answers a
// failed check with HTTP 400. Request N (from 1) is recorded in recordFolder/reqN/ as
// small files: "operation", "ok" ("1" when every check passed), "error", "status",
// "body", "headers", "cookie", for sendRequest "operator_name", "inn", "ogrn", "email",
// "request_time", "signature_verified", for getResult "code" (the script's --help has
// the whole list). extraArgs are passed on: "--code", "--not-ready", "--archive",
// "--fail", ... With tls the service speaks HTTPS.
class FakeRegistryService {
public:
    explicit FakeRegistryService(const std::string& recordFolder,
                                 const std::vector<std::string>& extraArgs = {},
                                 const TlsFiles* tls = nullptr);
    int port() const { return m_process->port(); }
    // "127.0.0.1:PORT"
    std::string hostPort() const;
    // How many requests have been recorded completely so far.
    int requestCount() const;
    // The named piece of request n, waiting a little for the request to be recorded;
    // empty when it is not there.
    std::string piece(int n, const std::string& name) const;
    // SIGKILL: the answer being sent stops where it is.
    void killAbruptly() { m_process->killAbruptly(); }

private:
    std::string m_folder;
    std::unique_ptr<ServerProcess> m_process;
};

// Writes a made-up registry ZIP (dump.xml in Windows-1251 with `entries` entries, and
// dump.xml.sig) with tests/fakes/make_registry_archive.py. Returns the script's line
// "entries=N dump_bytes=M zip_bytes=K"; throws std::runtime_error when it fails.
std::string MakeRegistryArchive(const std::string& path, int entries,
                                const std::string& updateTime = "2026-12-12T10:00:00+03:00");
// The same with more words for the script: "--signature tampered", "--signer-cert PEM", ...
std::string MakeRegistryArchiveWith(const std::string& path, int entries,
                                    const std::vector<std::string>& words);
// Signs the dump.xml of the archive at the path with the registry operator's stand-in
// certificate, replacing its dump.xml.sig; returns the path.
std::string SignRegistryArchive(const std::string& path);

}  // namespace vardex::test
