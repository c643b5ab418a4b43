/*
 * Implements `cert list`, `cert import` into the user or machine store, and `export-request`. Each
 * command passes the crypto self-test first, except an export when the SkziType setting is "2".
 * Import takes either a PKCS#12 file or a certificate with a key, which may sit in the same file.
 * It asks for a missing password on the terminal without echo. export-request tolerates an expired
 * certificate with a warning, and asks before overwriting files unless --force is given.
 */
#include "cli/cli_commands.h"
#include "common/clock.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/text.h"
#include "crypto/cert_info.h"
#include "crypto/cert_store.h"
#include "crypto/dn_names.h"
#include "crypto/operator_identity.h"
#include "crypto/self_test.h"
#include "exchange/manual_export.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <optional>

namespace vardex {
namespace {

constexpr const char* kCertUsage =
    "Использование: vardex cert list [--machine]\n"
    "               vardex cert import FILE [--key KEYFILE] [--password-file FILE] [--machine]\n";
constexpr const char* kExportUsage = "Использование: vardex export-request FILE [--force]\n";

// The self-test runs once per process; its failure is the one clear message about a
// missing GOST engine.
bool CryptoReady(Console& console) {
    const CryptoSelfTest& selfTest = RunCryptoSelfTest();
    if (!selfTest.passed) {
        console.err << selfTest.message << "\n";
    }
    return selfTest.passed;
}

bool InteractiveTerminal(const Console& console) {
    // Only the real std::cin on a terminal counts, so a test's string stream never gets prompts or
    // terminal mode changes.
    return &console.in == &std::cin && ::isatty(STDIN_FILENO);
}

std::string ReadLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    // Strips a trailing CR, so "д\r" from a Windows-style file compares equal to "д".
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Without echo when the terminal is the user's.
std::string AskPassword(Console& console, const std::string& prompt) {
    console.out << prompt << std::flush;
    termios saved{};
    // When tcgetattr fails, echo is left on and the password is read as typed.
    const bool terminal = InteractiveTerminal(console) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    const std::string password = ReadLine(console.in);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The newline stands in for the Enter key, which was not echoed.
        console.out << "\n";
    }
    return password;
}

std::string DisplayTime(std::int64_t unixSeconds) {
    return FormatDisplayTime(UnixSecondsToLocal(unixSeconds));
}

int List(StoreKind kind, Console& console) {
    const std::string folder = StorePath(kind);
    const std::vector<StoredCert> certs = ReadStore(folder);
    console.out << "Хранилище: " << folder << "\n";
    if (certs.empty()) {
        console.out << "Сертификатов нет\n";
    }
    for (const StoredCert& cert : certs) {
        CertInfoRecord info;
        FillCertInfo(cert.der,
                     cert_info::Serial | cert_info::Subject | cert_info::NotBefore |
                         cert_info::NotAfter | cert_info::KeyPeriod,
                     info);
        std::string serial = info.serial;
        // The serial is printed without colons: "01:AB" becomes "01AB".
        std::erase(serial, ':');
        console.out << serial << "\n"
                    << "  Владелец: " << info.subject << "\n"
                    << "  Действителен: с " << DisplayTime(info.notBefore) << " по "
                    << DisplayTime(info.notAfter) << "\n";
        // A zero keyNotAfter means the certificate carries no private key period, so the line is
        // left out.
        if (info.keyNotAfter != 0) {
            console.out << "  Закрытый ключ действителен: с " << DisplayTime(info.keyNotBefore)
                        << " по " << DisplayTime(info.keyNotAfter) << "\n";
        }
        console.out << "  Закрытый ключ: " << (cert.key ? "есть" : "нет") << "\n";
    }
    return kExitOk;
}

struct ImportOptions {
    std::string file;
    std::string keyFile;
    std::optional<std::string> passwordFile;
    StoreKind store = StoreKind::User;
};

int Import(const ImportOptions& options, Console& console) {
    const std::string bytes = ReadRegularFile(options.file, kLargestCertFile);
    std::optional<std::string> password;
    if (options.passwordFile) {
        std::string text = ReadRegularFile(*options.passwordFile, kLargestCertFile);
        // Only the first line is the password, ending at the first CR or LF; an empty file gives
        // an empty password.
        password = text.substr(0, text.find_first_of("\r\n"));
    }
    const std::string folder = StorePath(options.store);
    ImportedCert imported;
    if (IsPkcs12(bytes)) {
        try {
            // The password file's text, or an empty password, is tried first. On a password error
            // with a file given, the error propagates; otherwise the password is asked for once.
            imported = ImportPkcs12(folder, bytes, password.value_or(""));
        } catch (const Pkcs12PasswordError&) {
            if (password) {
                throw;
            }
            imported = ImportPkcs12(folder, bytes, AskPassword(console, "Пароль PKCS#12: "));
        }
    } else {
        const std::string keyBytes =
            options.keyFile.empty() ? bytes : ReadRegularFile(options.keyFile, kLargestCertFile);
        const KeyContent key = FindPrivateKey(keyBytes);
        if (key == KeyContent::None) {
            if (options.keyFile.empty()) {
                console.err << "Не найден закрытый ключ сертификата: укажите файл ключа "
                               "параметром --key\n";
            } else {
                console.err << "Файл " << options.keyFile << " не содержит закрытого ключа\n";
            }
            return kExitFailure;
        }
        // A password is asked for only for an encrypted key when no password file was given.
        if (!password && key == KeyContent::Encrypted) {
            password = AskPassword(console, "Пароль закрытого ключа: ");
        }
        imported = ImportCertificate(folder, bytes, keyBytes, password.value_or(""));
    }
    X509Ptr cert = CertFromDer(imported.der);
    console.out << "Сертификат " << SerialToHex(CertSerialBytes(cert.get()))
                << " с закрытым ключом добавлен в хранилище " << folder << "\n";
    return kExitOk;
}

int RunImport(const CommandArgs& args, Console& console) {
    ImportOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--machine") {
            options.store = StoreKind::Machine;
        } else if (args[i] == "--key" && i + 1 < args.size()) {
            options.keyFile = args[++i];
        } else if (args[i] == "--password-file" && i + 1 < args.size()) {
            options.passwordFile = args[++i];
        } else if (options.file.empty() && !args[i].starts_with("--")) {
            options.file = args[i];
        } else {
            console.err << kCertUsage;
            return kExitUsage;
        }
    }
    if (options.file.empty()) {
        console.err << kCertUsage;
        return kExitUsage;
    }
    return Import(options, console);
}

}  // namespace

int RunCertCommand(const CommandArgs& args, Console& console) {
    // Only the exact forms "list" and "list --machine" are accepted.
    if (!args.empty() && args[0] == "list" &&
        (args.size() == 1 || (args.size() == 2 && args[1] == "--machine"))) {
        if (!CryptoReady(console)) {
            return kExitFailure;
        }
        return List(args.size() == 2 ? StoreKind::Machine : StoreKind::User, console);
    }
    if (!args.empty() && args[0] == "import") {
        if (!CryptoReady(console)) {
            return kExitFailure;
        }
        return RunImport(CommandArgs(args.begin() + 1, args.end()), console);
    }
    console.err << kCertUsage;
    return kExitUsage;
}

int RunExportRequestCommand(const CommandArgs& args, Console& console) {
    std::string file;
    bool force = false;
    for (const std::string& arg : args) {
        if (arg == "--force") {
            force = true;
        } else if (file.empty() && !arg.starts_with("--")) {
            file = arg;
        } else {
            console.err << kExportUsage;
            return kExitUsage;
        }
    }
    if (file.empty()) {
        console.err << kExportUsage;
        return kExitUsage;
    }
    SettingsStore settings;
    LoadSettings(settings);
    // The Verba-OW libraries sign by themselves: OpenSSL's GOST engine is not needed then.
    if (Trim(settings.get(keys::SkziType)) != "2" && !CryptoReady(console)) {
        return kExitFailure;
    }
    OperatorIdentity identity;
    try {
        ReadOperatorIdentity(settings, RunMode::Application, identity);
    } catch (const CertExpiredError& e) {
        // The files are still of use to show the registry operator; the identity is read.
        console.err << "Внимание: " << e.what() << "\n";
    }

    const bool terminal = InteractiveTerminal(console);
    const OverwriteQuestion ask = [&](const std::string& question) {
        if (force) {
            return true;
        }
        if (!terminal) {
            console.err << question
                        << "\nНет ответа без терминала: файлы не записаны. Для "
                           "перезаписи укажите --force.\n";
            return false;
        }
        console.out << question << " (д/н) " << std::flush;
        const std::string answer = ReadLine(console.in);
        // Only these answers mean yes; anything else, including an empty line or end of input,
        // declines.
        return answer == "д" || answer == "Д" || answer == "y" || answer == "Y" || answer == "да" ||
               answer == "yes";
    };
    // A false result means the files were not written, as when an overwrite is declined.
    if (!ExportRequest(identity, file, Now(), ask)) {
        console.err << "Файлы запроса и электронной подписи не выгружены.\n";
        return kExitFailure;
    }
    console.out << "Файлы запроса и электронной подписи выгружены!\n"
                << "Сформированные файлы можно использовать для \"ручного\" получения реестра.\n"
                << file << "\n"
                << SignatureFileFor(file) << "\n";
    return kExitOk;
}

}  // namespace vardex
