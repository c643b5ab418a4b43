#include "gost_fixture.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <memory>

namespace vardex::test {
namespace {

std::string ConfigPath() {
    return std::string(VARDEX_TEST_DATA_DIR) + "/gost_openssl.cnf";
}

GostCert Finish(const std::string& certPath, const std::string& keyPath) {
    GostCert cert{certPath, keyPath, {}, {}};
    std::string output;
    const std::string der = certPath + ".der";
    if (RunOpenSsl("x509 -in " + ShellQuote(certPath) + " -outform DER -out " + ShellQuote(der),
                   &output) != 0) {
        ADD_FAILURE() << output;
        return {};
    }
    cert.der = ReadFileData(der);
    RunOpenSsl("x509 -in " + ShellQuote(certPath) + " -noout -serial", &output);
    // "serial=0A1B..." as openssl prints it, without a leading zero byte.
    const auto equals = output.find('=');
    cert.serialHex = equals == std::string::npos ? "" : output.substr(equals + 1);
    while (!cert.serialHex.empty() &&
           (cert.serialHex.back() == '\n' || cert.serialHex.back() == '\r')) {
        cert.serialHex.pop_back();
    }
    // The encoding of a positive serial whose top bit is set starts with a zero byte.
    if (!cert.serialHex.empty() &&
        std::string("89ABCDEF").find(cert.serialHex[0]) != std::string::npos) {
        cert.serialHex = "00" + cert.serialHex;
    }
    return cert;
}

GostCert MakeSelfSigned(const std::string& folder, const std::string& name,
                        const std::string& algorithm, const std::string& subject,
                        const std::string& extensions, const std::string& extra = {}) {
    const std::string cert = folder + "/" + name + ".crt";
    const std::string key = folder + "/" + name + ".key";
    std::string output;
    const int status = RunOpenSsl(
        "req -x509 -newkey " + algorithm + " -pkeyopt paramset:A -nodes -days 3650 -utf8 -subj " +
            ShellQuote(subject) + " -extensions " + extensions + " -keyout " + ShellQuote(key) +
            " -out " + ShellQuote(cert) + " " + extra,
        &output);
    if (status != 0) {
        return {};
    }
    return Finish(cert, key);
}

// Signed by openssl ca, which, unlike req, takes the validity as two dates.
GostCert MakeDated(const std::string& folder, const std::string& name, const std::string& subject,
                   const std::string& start, const std::string& end) {
    const std::string caDir = folder + "/ca_" + name;
    EnsureFolder(caDir);
    WriteFileData("", caDir + "/index.txt", true);
    WriteFileData("01\n", caDir + "/serial", true);
    const std::string key = folder + "/" + name + ".key";
    const std::string csr = folder + "/" + name + ".csr";
    const std::string cert = folder + "/" + name + ".crt";
    std::string output;
    const std::string env = "VARDEX_TEST_CA_DIR=" + ShellQuote(caDir) + " ";
    if (RunOpenSsl("req -new -newkey gost2012_256 -pkeyopt paramset:A -nodes -utf8 -subj " +
                       ShellQuote(subject) + " -keyout " + ShellQuote(key) + " -out " +
                       ShellQuote(csr),
                   &output) != 0 ||
        RunOpenSsl("ca -batch -selfsign -utf8 -notext -keyfile " + ShellQuote(key) + " -in " +
                       ShellQuote(csr) + " -out " + ShellQuote(cert) + " -startdate " + start +
                       " -enddate " + end,
                   &output, env) != 0) {
        ADD_FAILURE() << output;
        return {};
    }
    return Finish(cert, key);
}

GostCerts MakeCerts() {
    static TempDir dir;
    GostCerts certs;
    certs.folder = dir.path();
    certs.org256 = MakeSelfSigned(
        dir.path(), "org256", "gost2012_256",
        "/CN=Тестовый оператор/O=ООО \"Ромашка, Лютик\"/L=Москва/C=RU"
        "/1.2.643.100.4=7712345678/1.2.643.3.131.1.1=007712345678/1.2.643.100.1=1027700132195"
        "/emailAddress=noc@romashka.ru",
        "user_cert_key_period");
    certs.ip512 = MakeSelfSigned(dir.path(), "ip512", "gost2012_512",
                                 "/CN=Иванов Иван Иванович/SN=Иванов/GN=Иван Иванович"
                                 "/1.2.643.3.131.1.1=771234567890/1.2.643.100.5=304770000123456"
                                 "/1.2.643.100.3=11223344595/emailAddress=ivanov@example.ru",
                                 "user_cert");
    certs.gost2001 = MakeSelfSigned(dir.path(), "gost2001", "gost2001",
                                    "/CN=Старый ключ/O=АО Связь/1.2.643.3.131.1.1=005001234567"
                                    "/1.2.643.100.1=1025000000017",
                                    "user_cert", "-set_serial 0x00A1B2C3");
    certs.expired = MakeDated(dir.path(), "expired", "/CN=Просроченный/O=ООО Старое",
                              "20200101000000Z", "20210101000000Z");
    certs.farDates = MakeDated(dir.path(), "far", "/CN=Вечный/O=ООО Долгое", "00010101000000Z",
                               "99991231235959Z");
    certs.registry2015 = MakeDated(dir.path(), "registry2015",
                                   "/CN=Единая информационная система Роскомнадзора"
                                   "/O=Роскомнадзор/1.2.643.100.1=1087746736296"
                                   "/1.2.643.3.131.1.1=007705846236",
                                   "20150101000000Z", "20160101000000Z");
    return certs;
}

}  // namespace

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

int RunShell(const std::string& command, std::string* output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    std::string text;
    std::array<char, 4096> buffer;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        text.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    if (output) {
        *output = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunOpenSsl(const std::string& arguments, std::string* output, const std::string& env) {
    // The configuration names the CA folder of the expired certificate; every command
    // must give it a value.
    return RunShell("OPENSSL_CONF=" + ShellQuote(ConfigPath()) + " VARDEX_TEST_CA_DIR=. " + env +
                        "openssl " + arguments + " 2>&1",
                    output);
}

const GostCerts& TestCerts() {
    static const GostCerts certs = MakeCerts();
    return certs;
}

TempStores::TempStores()
    : m_dataHome("XDG_DATA_HOME", m_dir.file("data")),
      m_machine("VARDEX_MACHINE_STORE", m_dir.file("machine")) {}

std::string TempStores::userStore() const {
    return m_dir.file("data/vardex/certs");
}

std::string TempStores::machineStore() const {
    return m_dir.file("machine");
}

namespace {

void CopyIntoStore(const std::string& folder, const GostCert& cert) {
    EnsureFolder(folder);
    const std::string name = FileNameOf(cert.certPath);
    WriteFileAtomically(folder + "/" + name, ReadFileData(cert.certPath));
    WriteFileAtomically(folder + "/" + name + ".key", ReadFileData(cert.keyPath), 0600);
}

}  // namespace

void TempStores::addUser(const GostCert& cert) const {
    CopyIntoStore(userStore(), cert);
}

void TempStores::addMachine(const GostCert& cert) const {
    CopyIntoStore(machineStore(), cert);
}

std::string OpenSslVerifyDetached(const std::string& contentPath, const std::string& signaturePath,
                                  bool& ok) {
    std::string output;
    ok =
        RunOpenSsl("cms -verify -binary -inform DER -noverify -content " + ShellQuote(contentPath) +
                       " -in " + ShellQuote(signaturePath) + " -out /dev/null",
                   &output) == 0;
    return output;
}

std::string OpenSslSignerDigest(const std::string& signaturePath) {
    std::string output;
    RunOpenSsl("cms -cmsout -print -inform DER -noout -in " + ShellQuote(signaturePath), &output);
    // "digestAlgorithm:" then "algorithm: GOST R 34.11-2012 with 256 bit hash (1.2.643...)"
    const auto signer = output.find("signerInfos:");
    const auto digest = output.find("digestAlgorithm:", signer == std::string::npos ? 0 : signer);
    const auto open = output.find('(', digest);
    const auto close = output.find(')', open);
    if (signer == std::string::npos || digest == std::string::npos || close == std::string::npos) {
        return {};
    }
    return output.substr(open + 1, close - open - 1);
}

void MakeVerbaDirectory(const std::string& folder, const GostCert& own) {
    const auto add = [&](const std::string& name, const GostCert& cert, bool withKey) {
        const std::string entry = folder + "/" + name;
        EnsureFolder(entry);
        WriteFileData(ReadFileData(cert.certPath), entry + "/cert.pem", true);
        if (withKey) {
            WriteFileData(ReadFileData(cert.keyPath), entry + "/key.pem", true);
        }
    };
    EnsureFolder(folder);
    add("a-issuer", TestCerts().ip512, false);
    add("own-key-01", own, true);
}

}  // namespace vardex::test
