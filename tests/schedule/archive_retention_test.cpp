/*
 * Tests PurgeOldArchives and FindNewestArchive on a temporary folder of files with archive-like
 * names and chosen modification times. The fixture's archive() writes a tiny file and sets its
 * write time relative to a fixed m_now, and exists() checks a name. The cases cover the age
 * boundary, the case-insensitive name pattern, the untouched non-files, the newest archive that is
 * always kept, negative periods, a missing folder and the year-2000 floor for the newest archive.
 */
#include "schedule/archive_retention.h"

#include "common/date_time.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vardex {
namespace {

using namespace std::chrono;

class ArchiveRetentionTest : public ::testing::Test {
protected:
    std::string archive(const std::string& name, LocalTime written) {
        // The content is just two letters; these tests turn on each file's name and write time.
        const std::string path = m_dir.write(name, "PK");
        test::SetLastWriteTime(path, written);
        return path;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(m_dir.file(name)); }

    test::TempDir m_dir;
    const LocalTime m_now = MakeLocal(2026, 12, 11, 10, 0);
};

TEST_F(ArchiveRetentionTest, DeletesOnlyArchivesOlderThanThePeriod) {
    // One second more than a day is old enough to delete, while exactly one day is kept, so only
    // files strictly older than the period go.
    archive("R_20261210095959.zip", m_now - days{1} - seconds{1});
    archive("R_20261210100000.zip", m_now - days{1});
    archive("R_20261211000000.zip", m_now - hours{10});
    // A write time in the future is never old enough.
    archive("R_future.zip", m_now + days{3});

    PurgeOldArchives(m_dir.path(), 1, m_now);

    EXPECT_FALSE(exists("R_20261210095959.zip"));
    EXPECT_TRUE(exists("R_20261210100000.zip"));
    EXPECT_TRUE(exists("R_20261211000000.zip"));
    EXPECT_TRUE(exists("R_future.zip"));
}

TEST_F(ArchiveRetentionTest, NameMatchesWithoutRegardToCaseAndNothingElseIsTouched) {
    const LocalTime old = m_now - days{400};
    // Names of the R_*.zip form in any letter case are purged; the names in the next loop do not
    // fit the pattern and must stay.
    for (const char* name : {"R_1.zip", "r_2.ZIP", "R_.Zip"}) {
        archive(name, old);
    }
    for (const char* name : {"dump.xml", "a.zip", "R_1.zip.part", "xR_1.zip", "R1.zip"}) {
        archive(name, old);
    }
    // Without this newer file, one of the three old ones would be kept as the newest archive.
    archive("R_newest.zip", m_now - hours{1});  // kept as the newest, see below
    // A directory and a symlink with matching names must be left alone.
    std::filesystem::create_directory(m_dir.file("R_folder.zip"));
    std::filesystem::create_symlink(m_dir.file("dump.xml"), m_dir.file("R_link.zip"));

    // A trailing slash on the folder is accepted, and period 0 removes every matching old file
    // except the newest.
    PurgeOldArchives(m_dir.path() + "/", 0, m_now);

    for (const char* name : {"R_1.zip", "r_2.ZIP", "R_.Zip"}) {
        EXPECT_FALSE(exists(name)) << name;
    }
    for (const char* name : {"dump.xml", "a.zip", "R_1.zip.part", "xR_1.zip", "R1.zip",
                             "R_folder.zip", "R_link.zip"}) {
        EXPECT_TRUE(exists(name)) << name;
    }
}

TEST_F(ArchiveRetentionTest, TheNewestArchiveStaysAndANegativePeriodDeletesNothing) {
    archive("R_older.zip", m_now - days{30});
    archive("R_newest.zip", m_now - days{20});
    // Negative periods delete nothing, even though R_older is 30 days old.
    for (const int days : {-1, -1000}) {
        PurgeOldArchives(m_dir.path(), days, m_now);
        EXPECT_TRUE(exists("R_older.zip")) << days;
    }
    PurgeOldArchives(m_dir.path(), 1, m_now);
    EXPECT_FALSE(exists("R_older.zip"));
    EXPECT_TRUE(exists("R_newest.zip"));
    // With period 0, R_newest is the only archive left and is still kept.
    PurgeOldArchives(m_dir.path(), 0, m_now);
    EXPECT_TRUE(exists("R_newest.zip"));
}

TEST_F(ArchiveRetentionTest, MissingFolderIsQuietlyIgnored) {
    EXPECT_NO_THROW(PurgeOldArchives(m_dir.file("missing"), 1, m_now));
    EXPECT_EQ(FindNewestArchive(m_dir.file("missing")), "");
}

TEST_F(ArchiveRetentionTest, NewestArchiveIsTheLatestWrittenAfter2000) {
    EXPECT_EQ(FindNewestArchive(m_dir.path()), "");
    // A file written in 1999 does not count, so there is still no newest archive.
    archive("R_1999.zip", MakeLocal(1999, 12, 31));
    EXPECT_EQ(FindNewestArchive(m_dir.path()), "");

    archive("R_a.zip", m_now - days{2});
    archive("r_b.ZIP", m_now - days{1});
    archive("R_c.zip", m_now - days{3});
    // dump.zip is the latest written but does not fit the pattern, so the answer is r_b.ZIP, one
    // day old, with its name returned as stored.
    archive("dump.zip", m_now);
    EXPECT_EQ(FindNewestArchive(m_dir.path()), "r_b.ZIP");
    EXPECT_EQ(FindNewestArchive(m_dir.path() + "/"), "r_b.ZIP");
}

TEST(ArchiveName, Pattern) {
    EXPECT_TRUE(IsArchiveName("R_20240101120000.zip"));
    EXPECT_TRUE(IsArchiveName("r_x.ZIP"));
    // The extension must be the whole ".zip", and the prefix needs its underscore.
    EXPECT_FALSE(IsArchiveName("R_.zi"));
    EXPECT_FALSE(IsArchiveName("R.zip"));
}

}  // namespace
}  // namespace vardex
