/*
 * Runs the built executable through a shell for its certificate commands and checks exit codes and
 * the Russian messages it prints. Each test gets a fresh temporary folder. Through VARDEX_HOME,
 * XDG_DATA_HOME and VARDEX_MACHINE_STORE, that folder holds the program's settings, the user
 * certificate store and the computer store, so tests share no state. Certificates and keys come
 * from TestCerts. OpenSSL runs on its own to make other key and container formats and to verify
 * the detached signatures that export-request writes.
 */
#include "common/cp1251.h"
#include "common/files.h"
#include "gost_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace vardex {
namespace {

using test::ShellQuote;
using test::TestCerts;

// Outcome of one shell run: the exit status from RunShell and the text of both streams, merged by
// the 2>&1 in the command.
struct CommandRun {
    int status;
    std::string output;  // stdout and stderr together
};

// Because dir is a member, every test starts with no vardex.ini and empty stores.
class CertCommands : public testing::Test {
protected:
    test::TempDir dir;

    // The extra env words sit before timeout, so they are part of the environment the program
    // inherits. Standard input comes from /dev/null, so any question the program asks cannot be
    // answered; the overwrite test depends on this. timeout 60 turns a hang into exit 124 instead
    // of a stuck test.
    CommandRun Vardex(const std::string& arguments, const std::string& env = {}) {
        const std::string command =
            "cd " + ShellQuote(dir.path()) + " && XDG_DATA_HOME=" + ShellQuote(dir.file("data")) +
            " VARDEX_MACHINE_STORE=" + ShellQuote(dir.file("machine")) +
            " VARDEX_HOME=" + ShellQuote(dir.path()) + " " + env +
            " timeout 60 " VARDEX_BINARY " " + arguments + " 2>&1 </dev/null";
        CommandRun run;
        run.status = test::RunShell(command, &run.output);
        return run;
    }

    // Imports the certificate with its key and makes it the signing one of the settings.
    void SignWith(const test::GostCert& cert) {
        // The import has to succeed before the settings change. SKZI_TYPE 1 plus CERT_SN then
        // select this certificate by serial for signing. ASSERTs here only leave the helper, so
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        const CommandRun run = Vardex("cert import " + ShellQuote(cert.certPath) + " --key " +
                                      ShellQuote(cert.keyPath));
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_EQ(Vardex("config set SKZI_TYPE 1").status, 0);
        ASSERT_EQ(Vardex("config set CERT_SN " + ShellQuote(cert.serialHex)).status, 0);
    }
};

TEST_F(CertCommands, ImportListsAndRefusesAForeignKey) {
    const test::GostCert& org = TestCerts().org256;
    // The org256 certificate is paired with the ip512 key, so the mismatch is caught and exit 1
    // follows.
    CommandRun run = Vardex("cert import " + ShellQuote(org.certPath) + " --key " +
                            ShellQuote(TestCerts().ip512.keyPath));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Закрытый ключ не соответствует сертификату"), std::string::npos)
        << run.output;

    // A certificate without --key is refused as well.
    run = Vardex("cert import " + ShellQuote(org.certPath));
    EXPECT_EQ(run.status, 1) << run.output;

    run = Vardex("cert import " + ShellQuote(org.certPath) + " --key " + ShellQuote(org.keyPath));
    EXPECT_EQ(run.status, 0) << run.output;
    run = Vardex("cert list");
    EXPECT_EQ(run.status, 0) << run.output;
    // The listing puts the hex serial on one line and the owner's distinguished name on the next.
    // The organisation name, which contains a comma, stays inside its quotes.
    EXPECT_NE(run.output.find(org.serialHex + "\n  Владелец: CN=Тестовый оператор,O=ООО "
                                              "\"Ромашка, Лютик\""),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Закрытый ключ: есть"), std::string::npos);
    // The import went to the user store, so the computer store still lists nothing.
    EXPECT_NE(Vardex("cert list --machine").output.find("Сертификатов нет"), std::string::npos);
}

TEST_F(CertCommands, ImportTakesKeysInEveryFormTheStoreReads) {
    const test::GostCert& org = TestCerts().org256;
    // The certificate is written in DER form, so these cases also import a non-PEM certificate.
    const std::string certDer = dir.write("org.der", org.der);
    const std::string password = dir.write("password", "secret\n");
    const struct {
        const char* name;
        const char* openssl;  // how the key file is made from the PEM key
        bool encrypted;
    } cases[] = {
        {"key.der", "pkey -outform DER", false},
        {"enc.der", "pkcs8 -topk8 -v2 aes-256-cbc -passout pass:secret -outform DER", true},
        {"enc.pem", "pkcs8 -topk8 -v2 aes-256-cbc -passout pass:secret", true},
    };
    // Each case makes its key file from the PEM key with OpenSSL. It then deletes the user store
    // folder so the previous case's import cannot make the key check pass.
    for (const auto& c : cases) {
        std::string output;
        ASSERT_EQ(test::RunOpenSsl(std::string(c.openssl) + " -in " + ShellQuote(org.keyPath) +
                                       " -out " + ShellQuote(dir.file(c.name)),
                                   &output),
                  0)
            << output;
        std::filesystem::remove_all(dir.file("data"));
        // Only the encrypted forms get the password file. Its trailing newline must not become
        // part of the password, since the keys were encrypted with plain "secret".
        const std::string passwordOption =
            c.encrypted ? " --password-file " + ShellQuote(password) : "";
        CommandRun run = Vardex("cert import " + ShellQuote(certDer) + " --key " +
                                ShellQuote(dir.file(c.name)) + passwordOption);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.output;
        EXPECT_NE(Vardex("cert list").output.find("Закрытый ключ: есть"), std::string::npos)
            << c.name;
    }

    // A file that holds no key is named.
    const CommandRun run =
        Vardex("cert import " + ShellQuote(certDer) + " --key " + ShellQuote(certDer));
    // A key file that holds only a certificate fails, and the message names that file.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Файл " + certDer + " не содержит закрытого ключа"),
              std::string::npos)
        << run.output;
}

TEST_F(CertCommands, ImportReadsOnlySmallRegularFiles) {
    const test::GostCert& org = TestCerts().org256;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The large file is 1 MiB plus one byte (1048577 bytes), so any size limit of 1 MiB or less
    // refuses it; the FIFO would block a plain read.
    const std::string large = dir.write("large", "");
    std::filesystem::resize_file(large, 1024 * 1024 + 1);
    const std::string cert = ShellQuote(org.certPath) + " --key " + ShellQuote(org.keyPath);
    // Each file argument (the certificate, --key and --password-file) is tried with both bad
    // files. The message must name the file that was refused, not the others on the command line.
    const struct {
        std::string file;
        std::string arguments;
        const char* error;
    } cases[] = {
        {fifo, ShellQuote(fifo), "не является обычным файлом"},
        {fifo, ShellQuote(org.certPath) + " --key " + ShellQuote(fifo),
         "не является обычным файлом"},
        {fifo, cert + " --password-file " + ShellQuote(fifo), "не является обычным файлом"},
        {large, ShellQuote(large), "слишком большой"},
        {large, ShellQuote(org.certPath) + " --key " + ShellQuote(large), "слишком большой"},
        {large, cert + " --password-file " + ShellQuote(large), "слишком большой"},
    };
    for (const auto& c : cases) {
        const CommandRun run = Vardex("cert import " + c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find("Файл " + c.file + " " + c.error), std::string::npos)
            << run.output;
    }
    // After every refusal, the store must still be empty.
    EXPECT_TRUE(Vardex("cert list").output.find("Сертификатов нет") != std::string::npos);
}

TEST_F(CertCommands, Pkcs12WithoutAKeyIsReportedWithoutAskingForAPassword) {
    const std::string p12 = dir.file("only-cert.p12");
    std::string output;
    ASSERT_EQ(
        test::RunOpenSsl("pkcs12 -export -nokeys -passout pass: -in " +
                             ShellQuote(TestCerts().ip512.certPath) + " -out " + ShellQuote(p12),
                         &output),
        0)
        << output;
    // The container was exported with -nokeys and an empty password. The program must report the
    // missing key without printing any password prompt, which the check for "Пароль" confirms.
    const CommandRun run = Vardex("cert import " + ShellQuote(p12));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Файл PKCS#12 не содержит закрытого ключа"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Пароль"), std::string::npos) << run.output;
}

TEST_F(CertCommands, ImportsPkcs12IntoTheComputerStore) {
    const test::GostCert& ip = TestCerts().ip512;
    const std::string p12 = dir.file("ip.p12");
    std::string output;
    // Both bag encryption and the MAC use GOST algorithms, and the password is Cyrillic. Import
    // must therefore take a non-ASCII password from the file, with its newline dropped.
    ASSERT_EQ(test::RunOpenSsl("pkcs12 -export -keypbe gost89 -certpbe gost89 -macalg "
                               "md_gost12_256 -passout pass:секрет -in " +
                                   ShellQuote(ip.certPath) + " -inkey " + ShellQuote(ip.keyPath) +
                                   " -out " + ShellQuote(p12),
                               &output),
              0)
        << output;
    const std::string passwordFile = dir.write("password", "секрет\n");
    // --machine sends the import to the computer store, and the listing checks that store.
    CommandRun run = Vardex("cert import " + ShellQuote(p12) + " --machine --password-file " +
                            ShellQuote(passwordFile));
    EXPECT_EQ(run.status, 0) << run.output;
    run = Vardex("cert list --machine");
    EXPECT_NE(run.output.find(ip.serialHex), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Закрытый ключ: есть"), std::string::npos);
}

TEST_F(CertCommands, ExportRequestWritesAVerifiablePairAndNeverHalfReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(SignWith(TestCerts().org256));

    // The relative request.txt resolves inside dir because Vardex changes into it first. The
    // signature is written beside it, with .p7s added to the name.
    CommandRun run = Vardex("export-request request.txt");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string request = dir.file("request.txt");
    bool ok = false;
    const std::string verify = test::OpenSslVerifyDetached(request, request + ".p7s", ok);
    EXPECT_TRUE(ok) << verify;
    // Checks the digest algorithm identifier recorded in the detached signature, as well as the
    // signature itself.
    EXPECT_EQ(test::OpenSslSignerDigest(request + ".p7s"), "1.2.643.7.1.1.2.2");
    // The request is stored as Windows-1251 with CRLF line ends, so it is converted to UTF-8
    // before the search.
    const std::string document = Cp1251ToUtf8(ReadFileData(request));
    EXPECT_NE(document.find("<operatorName>ООО \"Ромашка, Лютик\"</operatorName>\r\n"
                            "<inn>7712345678</inn>\r\n<ogrn>1027700132195</ogrn>\r\n"
                            "<email>noc@romashka.ru</email>\r\n</request>"),
              std::string::npos)
        << document;

    // Without a terminal to ask, existing files stay as they are...
    const std::string oldRequest = ReadFileData(request);
    const std::string oldSignature = ReadFileData(request + ".p7s");
    // With no terminal to confirm, the second export fails and both files stay byte for byte as
    // before.
    run = Vardex("export-request request.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFileData(request), oldRequest);
    EXPECT_EQ(ReadFileData(request + ".p7s"), oldSignature);
    // ...unless --force says to replace them.
    run = Vardex("export-request request.txt --force");
    // With --force, the pair is rewritten and must verify again.
    EXPECT_EQ(run.status, 0) << run.output;
    test::OpenSslVerifyDetached(request, request + ".p7s", ok);
    EXPECT_TRUE(ok);
}

// Provider type 2 needs no serial: the Verba-OW library's own certificate signs. The
// libraries are the stand-ins of the test tree, found through VERBADIR.
TEST_F(CertCommands, ExportRequestSignsThroughTheVerbaLibrariesOfVerbadir) {
    // MakeVerbaDirectory prepares the certificate directory, and env passes its path to every run
    // below. The first export fails because VERBADIR is not yet set.
    const std::string directory = dir.file("verba-certs");
    test::MakeVerbaDirectory(directory, TestCerts().org256);
    const std::string env = "VARDEX_VERBA_STANDIN_DIR=" + ShellQuote(directory);
    ASSERT_EQ(Vardex("config set SKZI_TYPE 2").status, 0);

    CommandRun run = Vardex("export-request request.txt", env);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Не установлено СКЗИ Верба OW !"), std::string::npos) << run.output;

    // VERBADIR is set to the library folder given at build time, after which the type 2 export
    // signs and verifies.
    ASSERT_EQ(Vardex("config set VERBADIR " + ShellQuote(VARDEX_VERBA_STANDIN_LIBS)).status, 0);
    run = Vardex("export-request request.txt", env);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string request = dir.file("request.txt");
    bool ok = false;
    const std::string verify = test::OpenSslVerifyDetached(request, request + ".p7s", ok);
    EXPECT_TRUE(ok) << verify;
    EXPECT_NE(Cp1251ToUtf8(ReadFileData(request))
                  .find("<operatorName>ООО \"Ромашка, Лютик\"</operatorName>"),
              std::string::npos);

    // The vendor's library signs by itself: the program's OpenSSL without its GOST engine
    // keeps a type 2 export from nothing.
    const std::string noEngine = " OPENSSL_ENGINES=" + ShellQuote(dir.file("no-engines"));
    // OPENSSL_ENGINES names a folder that was never created, so OpenSSL loads no engine. Type 2
    // still exports; switched back to type 1, the same export fails the GOST self-check.
    run = Vardex("export-request request.txt --force", env + noEngine);
    EXPECT_EQ(run.status, 0) << run.output;
    test::OpenSslVerifyDetached(request, request + ".p7s", ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(Vardex("config set SKZI_TYPE 1").status, 0);
    run = Vardex("export-request request.txt --force", env + noEngine);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Самопроверка подписи ГОСТ не пройдена"), std::string::npos)
        << run.output;
}

TEST_F(CertCommands, CertificateDatesOfAnyYearAreShownAndChecked) {
    // This certificate's validity runs from year 1 to year 9999. TZ=UTC0 makes the printed times
    // exact, and the export must not call the certificate expired.
    ASSERT_NO_FATAL_FAILURE(SignWith(TestCerts().farDates));
    CommandRun run = Vardex("cert list", "TZ=UTC0");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("  Действителен: с 01.01.0001 00:00:00 по 31.12.9999 23:59:59\n"),
              std::string::npos)
        << run.output;

    run = Vardex("export-request request.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Истек срок"), std::string::npos) << run.output;
}

TEST_F(CertCommands, ExportRequestReportsTheIdentityErrors) {
    // With no settings at all, the first error is the missing provider type, and no request file
    // is left behind.
    CommandRun run = Vardex("export-request request.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Не указан тип СКЗИ !"), std::string::npos) << run.output;
    EXPECT_FALSE(FileSizeOf(dir.file("request.txt")));
}

TEST_F(CertCommands, UserStoreNeedsAHomeFolder) {
    const test::GostCert& org = TestCerts().org256;
    for (const std::string& command :
         {std::string("cert list"),
          "cert import " + ShellQuote(org.certPath) + " --key " + ShellQuote(org.keyPath)}) {
        // With both HOME and XDG_DATA_HOME empty, the user store has no location, so listing and
        // import are both refused.
        const CommandRun run = Vardex(command, "XDG_DATA_HOME= HOME=");
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_NE(run.output.find("не задана переменная окружения HOME или XDG_DATA_HOME"),
                  std::string::npos)
            << run.output;
    }
}

TEST_F(CertCommands, MissingGostEngineIsReportedOnceAndClearly) {
    // The engine folder does not exist. The self-check message must appear once (searched again
    // from just after its first match), together with the package to install.
    const CommandRun run = Vardex("cert list", "OPENSSL_ENGINES=" + ShellQuote(dir.file("none")));
    EXPECT_EQ(run.status, 1);
    const std::string message = "Самопроверка подписи ГОСТ не пройдена";
    const auto first = run.output.find(message);
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(message, first + 1), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("libengine-gost-openssl"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vardex
