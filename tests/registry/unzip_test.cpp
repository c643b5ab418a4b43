#include "registry/unzip.h"

#include "common/files.h"
#include "support/temp_dir.h"
#include "zip_fixture.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using test::ZipEntry;

std::string ZipBytes(const test::TempDir& dir, const std::vector<ZipEntry>& entries) {
    const std::string path = dir.file("a.zip");
    test::WriteZip(path, entries);
    return ReadFileData(path);
}

TEST(UnZip, ListsFilesWithTheirStoredPathsAndFindsThemByExactName) {
    test::TempDir dir;
    TUnZip zip;
    zip.OpenData(ZipBytes(dir, {{"dump.xml", "<reg/>"},
                                {"dump.xml.sig", "signature"},
                                {"docs/", ""},
                                {"docs/readme.txt", "inside a folder"}}));
    EXPECT_EQ(zip.Names(),
              (std::vector<std::string>{"dump.xml", "dump.xml.sig", "docs/readme.txt"}));
    EXPECT_EQ(zip.FileByName("dump.xml"), "<reg/>");
    EXPECT_EQ(zip.FileByName("DUMP.XML"), "");
    EXPECT_EQ(zip.FileByName("readme.txt"), "");
    EXPECT_EQ(zip.FileByName("docs/readme.txt"), "inside a folder");
    EXPECT_EQ(zip.FileByIndex(1), "signature");
    EXPECT_EQ(zip.FileByIndex(3), "");
    EXPECT_EQ(zip.FileByIndex(-1), "");

    // A second opening replaces what the first one held.
    zip.OpenData(ZipBytes(dir, {{"other.txt", "x"}}));
    EXPECT_EQ(zip.Names(), std::vector<std::string>{"other.txt"});
    EXPECT_EQ(zip.FileByName("dump.xml"), "");
}

TEST(UnZip, KeepsAnEntryWhoseChecksumDoesNotMatch) {
    test::TempDir dir;
    std::string bytes = ZipBytes(dir, {{"dump.xml", "registry content here", true}});
    const size_t at = bytes.find("registry content here");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'R';
    TUnZip zip;
    zip.OpenData(bytes);
    EXPECT_EQ(zip.FileByName("dump.xml"), "Registry content here");
}

TEST(UnZip, RefusesDataThatIsNoArchive) {
    for (const std::string& data :
         {std::string(), std::string("PK"), std::string("not a zip file")}) {
        TUnZip zip;
        EXPECT_THROW(zip.OpenData(data), ZipError) << data;
    }
}

TEST(UnZip, RecognisesZipDataByItsFirstTwoLetters) {
    const std::pair<std::string, bool> cases[] = {
        {"", false}, {"P", false}, {"PK", true}, {"PK\x03\x04 whatever", true}, {"pk", false}};
    for (const auto& [data, expected] : cases) {
        EXPECT_EQ(TUnZip::IsZipData(data), expected) << data;
    }
}

TEST(CheckZipFile, AcceptsAnArchiveAndRefusesTruncatedOrForeignData) {
    test::TempDir dir;
    const std::string good = dir.file("good.zip");
    test::WriteZip(good, {{"dump.xml", std::string(5000, 'x')}});
    EXPECT_NO_THROW(CheckZipFile(good));

    const std::string bytes = ReadFileData(good);
    const std::string cut = dir.write("cut.zip", bytes.substr(0, bytes.size() - 10));
    EXPECT_THROW(CheckZipFile(cut), ZipError);
    EXPECT_THROW(CheckZipFile(dir.write("empty.zip", "")), ZipError);
    EXPECT_THROW(CheckZipFile(dir.write("text.zip", "PK but not really")), ZipError);
}

}  // namespace
}  // namespace vardex
