/*
 * Exercises ExportRequestTo, which writes a request document and a detached signature beside it,
 * named with .p7s appended, using the certificate named in a settings file. The fixture adds a
 * test certificate to a temporary user store and writes a vardex.ini naming its serial. Each test
 * queues button answers for the message boxes the export raises and records their texts in seen.
 * It then runs the export with no parent widget.
 */
#include "gui/request_export.h"

#include "common/files.h"
#include "gost_fixture.h"
#include "settings_window_fixture.h"
#include "support/temp_dir.h"
#include "widgets_test_app.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// The request and signature files of the window, with the certificate in the user's store.
class RequestExport : public testing::Test {
protected:
    RequestExport() {
        test::EnsureWidgetsApp();
        stores.addUser(test::TestCerts().org256);
        dir.write("vardex.ini", "SKZI_TYPE=1\r\nCERT_SN=" + test::TestCerts().org256.serialHex +
                                    "\r\nFILELOG=" + dir.file("vardex.log") + "\r\n");
    }

    void exportTo(const std::string& path, const QStringList& answers) {
        // The answers are queued before the call because the boxes are modal and the export blocks
        // inside them.
        test::AnswerMessageBoxes(answers, &seen);
        ExportRequestTo(nullptr, dir.file("vardex.ini"), path);
    }

    test::TempStores stores;
    // A reference into stores, so the settings file and the outputs share its temporary folder;
    // stores must be declared first for this to bind to a built object.
    const test::TempDir& dir = stores.dir();
    QStringList seen;
};

TEST_F(RequestExport, WritesBothFilesAndOffersTheirFolder) {
    const std::string request = dir.file("out/request.txt");
    EnsureFolder(dir.file("out"));
    // Нет declines opening the folder, so no file manager starts during the test.
    exportTo(request, {"Нет"});

    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith("Файлы запроса и электронной подписи выгружены!"));
    EXPECT_TRUE(seen[0].endsWith("Открыть папку " + QString::fromStdString(dir.file("out")) +
                                 "/ с выгруженными файлами?"))
        << seen[0].toStdString();
    const std::string document = ReadFileData(request);
    EXPECT_NE(document.find("<email>"), std::string::npos);
    bool verified = false;
    // Checks the .p7s against the request with OpenSSL, printing its output on failure.
    const std::string output = test::OpenSslVerifyDetached(request, request + ".p7s", verified);
    EXPECT_TRUE(verified) << output;
}

TEST_F(RequestExport, DecliningToReplaceAnOldSignatureKeepsBothOldFiles) {
    dir.write("request.txt", "old request");
    dir.write("request.txt.p7s", "old signature");
    // Да accepts replacing request.txt and Нет refuses replacing the signature; the export then
    // leaves the old request untouched as well, so the pair is never half new.
    exportTo(dir.file("request.txt"), {"Да", "Нет"});

    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].toStdString(),
              "Файл с именем " + dir.file("request.txt.p7s") + " уже существует.\nПерезаписать?");
    EXPECT_EQ(ReadFileData(dir.file("request.txt")), "old request");
    EXPECT_EQ(ReadFileData(dir.file("request.txt.p7s")), "old signature");
}

TEST_F(RequestExport, AnUnknownCertificateIsReportedAndNothingWritten) {
    // Replaces the fixture's settings with a serial that is not in the store.
    dir.write("vardex.ini", "SKZI_TYPE=1\r\nCERT_SN=0BADBADBAD\r\n");
    exportTo(dir.file("request.txt"), {"OK"});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].toStdString(), "Не найден сертификат с S/N 0BADBADBAD");
    EXPECT_FALSE(FileExists(dir.file("request.txt")));
}

}  // namespace
}  // namespace vardex
