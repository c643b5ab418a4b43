/*
 * Runs helper Python scripts for tests. FakeRegistryService starts a registry server with
 * --record, whose requests land in numbered folders under recordFolder, and the archive helpers
 * run another script to build or sign registry archives. Requests are read back by number:
 * requestCount counts the finished ones, and piece waits for one to finish before reading a named
 * file from it. Arguments reach the shell only through Quoted, and a failing script becomes a
 * runtime_error that carries its output.
 */
#include "support/fake_registry.h"

#include "common/files.h"

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace vardex::test {
namespace {

// Wraps text in single quotes for the shell, writing each quote as '\'' so the quoting closes,
// escapes the quote and reopens; it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Requests are numbered from 1: n = 2 gives folder/req2.
std::string RequestFolder(const std::string& folder, int n) {
    return folder + "/req" + std::to_string(n);
}

}  // namespace

FakeRegistryService::FakeRegistryService(const std::string& recordFolder,
                                         const std::vector<std::string>& extraArgs,
                                         const TlsFiles* tls)
    : m_folder(recordFolder) {
    std::vector<std::string> argv = {kSystemPython, FakeServerScript("registry_server.py"),
                                     "--record", recordFolder};
    // The TLS options go before extraArgs, so the caller's arguments come last on the command
    // line.
    if (tls) {
        argv.insert(argv.end(), {"--tls-cert", tls->certificate, "--tls-key", tls->key});
    }
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    // The folder is made before the server starts, since its log path lies inside it.
    EnsureFolder(recordFolder);
    // --generate-entries makes its archive before the port line comes.
    m_process = std::make_unique<ServerProcess>(argv, recordFolder + "/server.log",
                                                std::chrono::minutes(2));
}

std::string FakeRegistryService::hostPort() const {
    return "127.0.0.1:" + std::to_string(port());
}

int FakeRegistryService::requestCount() const {
    int n = 0;
    // Counts only an unbroken run of finished requests: if req1 and req3 have their ok file but
    // req2 does not, the result is 1.
    while (std::filesystem::exists(RequestFolder(m_folder, n + 1) + "/ok")) {
        ++n;
    }
    return n;
}

std::string FakeRegistryService::piece(int n, const std::string& name) const {
    const std::string folder = RequestFolder(m_folder, n);
    // Polls every 20 ms for up to five seconds for the request's ok file, then reads whatever is
    // there; a missing file gives an empty string, not an error.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(folder + "/ok") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string path = folder + "/" + name;
    return std::filesystem::exists(path) ? ReadFileData(path) : std::string();
}

namespace {

std::string RunArchiveMaker(const std::vector<std::string>& words) {
    std::string command =
        Quoted(kSystemPython) + " " + Quoted(FakeServerScript("make_registry_archive.py"));
    for (const std::string& word : words) {
        command += " " + Quoted(word);
    }
    // Standard error is merged into the captured output, so a failure message carries the script's
    // own complaint.
    command += " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("cannot run make_registry_archive.py");
    }
    std::string output;
    std::array<char, 4096> buffer;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    // Trailing newlines are trimmed, so a one-line answer comes back without its newline.
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    // An abnormal end, such as a signal, counts as a failure just like a nonzero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("make_registry_archive.py failed: " + output);
    }
    return output;
}

}  // namespace

std::string MakeRegistryArchiveWith(const std::string& path, int entries,
                                    const std::vector<std::string>& words) {
    std::vector<std::string> all = {"--out", path, "--entries", std::to_string(entries)};
    all.insert(all.end(), words.begin(), words.end());
    return RunArchiveMaker(all);
}

std::string SignRegistryArchive(const std::string& path) {
    // Signs the archive in place and drops the script's output; the path is returned so the call
    // can sit inside an expression.
    RunArchiveMaker({"--out", path, "--sign-existing"});
    return path;
}

std::string MakeRegistryArchive(const std::string& path, int entries,
                                const std::string& updateTime) {
    // The update time is passed as one more option after --out and --entries.
    return MakeRegistryArchiveWith(path, entries, {"--update-time", updateTime});
}

}  // namespace vardex::test
