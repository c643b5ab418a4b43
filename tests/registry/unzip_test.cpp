/*
 * Tests TUnZip, which opens ZIP bytes in memory, lists the stored file names and returns a file's
 * contents by exact name or by index. Also tests CheckZipFile, which checks an archive file on
 * disk. Archives are made by WriteZip through ZipBytes; some tests then edit the bytes to break a
 * checksum or to skew a local header's time. Each refusal throws ZipError, and its message must
 * contain the expected fragment.
 */
#include "registry/unzip.h"

#include "common/files.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"
#include "zip_fixture.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using test::ZipEntry;

// Each call rewrites the same a.zip in the folder, so the returned bytes are the only copy kept.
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
    // The folder entry "docs/" is left out of Names, so the indexes count files only: index 1 is
    // the signature and index 3 is past the end.
    EXPECT_EQ(zip.Names(),
              (std::vector<std::string>{"dump.xml", "dump.xml.sig", "docs/readme.txt"}));
    EXPECT_EQ(zip.FileByName("dump.xml"), "<reg/>");
    // Lookups use the full stored path and are case-sensitive; a miss gives an empty string, the
    // same as an empty file would.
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
    // Storing the entry uncompressed lets its text be found in the raw bytes and changed, leaving
    // the recorded CRC for the old text.
    std::string bytes = ZipBytes(dir, {{"dump.xml", "registry content here", true}});
    const size_t at = bytes.find("registry content here");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'R';
    TUnZip zip;
    zip.OpenData(bytes);
    // TUnZip returns the changed content instead of rejecting the entry over its checksum.
    EXPECT_EQ(zip.FileByName("dump.xml"), "Registry content here");
}

TEST(UnZip, RefusesDataThatIsNoArchive) {
    // Empty data, the bare "PK" prefix and plain text must all throw ZipError.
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

TEST(CheckZipFile, AcceptsWhatUnzipToolsReadWithADumpThatCanBeUnpacked) {
    test::TempDir dir;
    const std::string good = ZipBytes(dir, {{"dump.xml", std::string(5000, 'x')}});
    const std::string stored = ZipBytes(dir, {{"dump.xml", "<reg:register/>", true}});
    // The checksum shows only at the end of the file, which the check does not read.
    std::string badChecksum = ZipBytes(dir, {{"dump.xml", std::string(300, 'y'), true}});
    // Changes the first 'y' of the stored data, so the CRC recorded for the entry no longer
    // matches.
    badChecksum[badChecksum.find('y')] = 'z';
    const struct {
        const char* name;
        std::string bytes;
    } accepted[] = {
        {"plain", good},
        {"local header time differs from the directory's", test::WithSkewedLocalTime(good)},
        {"stored, local time differs", test::WithSkewedLocalTime(stored)},
        {"a checksum that does not match", badChecksum},
    };
    for (const auto& archive : accepted) {
        // Each case is written over accepted.zip and must pass without throwing.
        EXPECT_NO_THROW(CheckZipFile(dir.write("accepted.zip", archive.bytes))) << archive.name;
    }
}

TEST(CheckZipFile, RefusesWhatIsNoWholeArchiveOrHoldsNoReadableDump) {
    test::TempDir dir;
    const std::string good = ZipBytes(dir, {{"dump.xml", std::string(5000, 'x')}});
    const std::string encrypted = dir.file("encrypted.zip");
    test::WriteZip(encrypted, {{"dump.xml", "<r/>"}}, "secret");
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } refused[] = {
        {"cut short", good.substr(0, good.size() - 10), "поврежден"},
        {"empty file", "", "поврежден"},
        {"no archive", "PK but not really", "поврежден"},
        {"no files", test::EmptyZip(), "нет файла dump.xml"},
        {"signature only", ZipBytes(dir, {{"dump.xml.sig", "sig"}}), "нет файла dump.xml"},
        {"dump in a folder", ZipBytes(dir, {{"a/dump.xml", "<r/>"}}), "нет файла dump.xml"},
        {"encrypted dump", ReadFileData(encrypted), "зашифрован"},
        {"empty dump", ZipBytes(dir, {{"dump.xml", ""}}), "пуст"},
    };
    for (const auto& archive : refused) {
        try {
            // Each case is written over refused.zip; reaching the next line means it was wrongly
            // accepted.
            CheckZipFile(dir.write("refused.zip", archive.bytes));
            ADD_FAILURE() << archive.name << " accepted";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find(archive.reason), std::string::npos)
                << archive.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace vardex
