/*
 * Tests that DumpUpdateTimeOf returns the updateTime value only when its closing quote falls
 * within the first 128 bytes. It also tests that ReadDumpUpdateTime reads the value from the
 * dump.xml entry of a zip, returning an empty string for any other file.
 */
#include "registry/dump_header.h"

#include "support/temp_dir.h"
#include "zip_fixture.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

TEST(DumpHeader, ReadsUpdateTimeOnlyWithinTheFirst128Bytes) {
    const std::string root = std::string(kDeclaration) + "<reg:register updateTime=\"";
    // The 1s are counted so that the closing quote is exactly byte 128.
    const std::string closedAt128 = root + std::string(128 - root.size() - 1, '1') + "\"";
    ASSERT_EQ(closedAt128.size(), 128u);
    const struct {
        std::string dump;
        std::string expected;
    } cases[] = {
        {root + "2026-12-12T10:00:00+03:00\" updateTimeUrgently=\"x\" formatVersion=\"2.4\">",
         "2026-12-12T10:00:00+03:00"},
        {closedAt128 + " more", std::string(128 - root.size() - 1, '1')},
        // The closing quote is the 129th byte.
        {root + std::string(128 - root.size(), '1') + "\"", ""},
        // The attribute begins after the window.
        {std::string(kDeclaration) + "<!--" + std::string(100, '-') +
             "--><reg:register updateTime=\"2026\">",
         ""},
        {"<reg:register formatVersion=\"2.4\">", ""},
        {"<reg:register updateTime=\"\">", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DumpUpdateTimeOf(c.dump), c.expected) << c.dump;
    }
}

TEST(DumpHeader, ReadsTheMarkerOfAnArchiveAndNothingOfAnythingElse) {
    test::TempDir dir;
    const std::string dump = std::string(kDeclaration) +
                             "<reg:register updateTime=\"2026-12-12T10:00:00+03:00\">" +
                             std::string(200000, ' ') + "</reg:register>";
    const std::string archive = dir.file("R_20261212100000.zip");
    test::WriteZip(archive, {{"dump.xml.sig", "sig"}, {"dump.xml", dump}});
    EXPECT_EQ(ReadDumpUpdateTime(archive), "2026-12-12T10:00:00+03:00");

    const std::string noDump = dir.file("nodump.zip");
    // Entry names match exactly: an upper-case name, or one inside a folder, is not the dump.
    test::WriteZip(noDump, {{"DUMP.XML", dump}, {"old/dump.xml", dump}});
    EXPECT_EQ(ReadDumpUpdateTime(noDump), "");
    EXPECT_EQ(ReadDumpUpdateTime(dir.file("missing.zip")), "");
    EXPECT_EQ(ReadDumpUpdateTime(dir.write("text.zip", "PK not an archive")), "");
    // A directory path also yields an empty string rather than an exception.
    EXPECT_EQ(ReadDumpUpdateTime(dir.path()), "");
}

}  // namespace
}  // namespace vardex
