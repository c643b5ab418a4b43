/*
 * Tests ExportRequest, which writes a request document and a detached signature file beside it.
 * Before replacing either existing file it asks through a callback. The fixture signs with a test
 * certificate chosen by serial. Its ask callback records each question and answers from the queued
 * answers. The tests show all questions come before any write, so one refusal leaves both files as
 * they were.
 */
#include "exchange/manual_export.h"

#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/files.h"
#include "crypto/cert_store.h"
#include "crypto/crypt_error.h"
#include "gost_fixture.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using test::TestCerts;

class ManualExport : public testing::Test {
protected:
    test::TempStores stores;
    const test::TempDir& dir = stores.dir();
    test::ScopedEnv programFolder{"VARDEX_HOME", dir.path()};
    test::ScopedClock clock{MakeLocal(2027, 1, 15, 12, 0, 0)};
    OperatorIdentity identity;
    std::vector<std::string> questions;
    std::vector<bool> answers;

    // Answers are taken in order from the front of the queue; once it is empty, every question
    // gets yes.
    OverwriteQuestion ask = [this](const std::string& question) {
        questions.push_back(question);
        const bool answer = answers.empty() ? true : answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        return answer;
    };

    // SkziType "1" and the serial select the test certificate, and ReadOperatorIdentity fills
    // identity from it for each test.
    void SetUp() override {
        stores.addUser(TestCerts().ip512);
        SettingsStore settings;
        settings.set(keys::SkziType, "1");
        settings.set(keys::CertSn, TestCerts().ip512.serialHex);
        ReadOperatorIdentity(settings, RunMode::Application, identity);
    }
};

TEST_F(ManualExport, WritesTheRequestAndASignatureThatOpensslVerifies) {
    const std::string request = dir.file("request.txt");
    ASSERT_TRUE(ExportRequest(identity, request, Now(), ask));
    // Nothing existed, so nothing was asked.
    EXPECT_TRUE(questions.empty());
    const std::string document = Cp1251ToUtf8(ReadFileData(request));
    EXPECT_NE(document.find("<requestTime>2027-01-15T12:00:00</requestTime>"), std::string::npos);
    EXPECT_NE(document.find("<email>ivanov@example.ru</email>"), std::string::npos);
    bool ok = false;
    // The signature lies beside the request with ".p7s" appended and must verify with OpenSSL as a
    // detached signature over the file's bytes.
    const std::string output = test::OpenSslVerifyDetached(request, request + ".p7s", ok);
    EXPECT_TRUE(ok) << output;
    EXPECT_EQ(test::OpenSslSignerDigest(request + ".p7s"), "1.2.643.7.1.1.2.3");
}

TEST_F(ManualExport, AsksForEveryExistingFileAndReplacesBothOnYes) {
    const std::string request = dir.write("request.txt", "old request");
    dir.write("request.txt.p7s", "old signature");
    ASSERT_TRUE(ExportRequest(identity, request, Now(), ask));
    ASSERT_EQ(questions.size(), 2u);
    // The request's question comes first, then the signature's, each with CR LF before the closing
    // question.
    EXPECT_EQ(questions[0], "Файл с именем " + request + " уже существует.\r\nПерезаписать?");
    EXPECT_EQ(questions[1], "Файл с именем " + request + ".p7s уже существует.\r\nПерезаписать?");
    bool ok = false;
    test::OpenSslVerifyDetached(request, request + ".p7s", ok);
    EXPECT_TRUE(ok);
    // Each replacement is noted in error.log in the program folder.
    EXPECT_NE(Cp1251ToUtf8(ReadFileData(dir.file("error.log"))).find(request + " перезаписан"),
              std::string::npos);
}

// Writing the new request beside the old signature left a pair that does not verify.
TEST_F(ManualExport, OneNoLeavesBothFilesAsTheyWere) {
    const std::string request = dir.write("request.txt", "old request");
    dir.write("request.txt.p7s", "old signature");
    // Yes for the request, no for the signature: both files stay untouched, so nothing is written
    // until every answer is in.
    answers = {true, false};
    EXPECT_FALSE(ExportRequest(identity, request, Now(), ask));
    EXPECT_EQ(ReadFileData(request), "old request");
    EXPECT_EQ(ReadFileData(request + ".p7s"), "old signature");

    const std::string other = dir.file("other.txt");
    dir.write("other.txt.p7s", "old signature");
    answers = {false};
    // Only the signature exists, so one question is asked, and its refusal keeps the request from
    // being created as well.
    EXPECT_FALSE(ExportRequest(identity, other, Now(), ask));
    EXPECT_FALSE(FileSizeOf(other));
    EXPECT_EQ(ReadFileData(other + ".p7s"), "old signature");
}

TEST_F(ManualExport, FailureToWriteTheSignatureKeepsTheOldRequest) {
    const std::string request = dir.write("request.txt", "old request");
    // A folder with a file inside stands where the signature must go, so writing the signature
    // fails with FileError.
    EnsureFolder(request + ".p7s");  // a folder where the signature file should go
    dir.write("request.txt.p7s/x", "");
    EXPECT_THROW(ExportRequest(identity, request, Now(), ask), FileError);
    // The old request survives the failed signature write.
    EXPECT_EQ(ReadFileData(request), "old request");
}

TEST_F(ManualExport, NeedsACertificateManager) {
    OperatorIdentity empty;
    // An identity never filled from a certificate store throws before any file is made.
    EXPECT_THROW(ExportRequest(empty, dir.file("r.txt"), Now(), ask), VCERT_Error);
    EXPECT_FALSE(FileSizeOf(dir.file("r.txt")));
}

}  // namespace
}  // namespace vardex
