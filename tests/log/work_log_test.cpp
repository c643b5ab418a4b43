/*
 * Tests WriteWorkLog, which appends stamped Windows-1251 lines ending in CRLF to the file set by
 * SetWorkLogPath. It cuts overlong text, rotates the file into dated names at a size limit and
 * throws on no failure. The fixture points the process-wide log path into a temporary folder and
 * pins the clock, so every stamp reads 2024-03-05 07:08:09 and rotated files are named
 * vardex240305. Failures go to stderr, once per path.
 */
#include "log/work_log.h"

#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vardex {
namespace {

class WorkLogTest : public ::testing::Test {
protected:
    // The log path is global, so the destructor restores the default for the tests that follow.
    WorkLogTest() { SetWorkLogPath(m_dir.file("vardex.log")); }
    ~WorkLogTest() override { SetWorkLogPath("vardex.log"); }

    std::string log() const { return m_dir.file("vardex.log"); }
    std::string rotated(const std::string& suffix = "") const {
        return m_dir.file("vardex240305" + suffix + ".log");
    }

    test::TempDir m_dir;
    test::ScopedClock m_clock{MakeLocal(2024, 3, 5, 7, 8, 9)};
};

// The expected bytes are the Windows-1251 form of the first message; the ASCII text and the stamp
// stay unchanged.
TEST_F(WorkLogTest, LineIsStampedWindows1251WithCrLf) {
    WriteWorkLog("Запрос отправлен");
    WriteWorkLog("second");
    EXPECT_EQ(
        ReadFileData(log()),
        "2024-03-05 07:08:09 \xC7\xE0\xEF\xF0\xEE\xF1 \xEE\xF2\xEF\xF0\xE0\xE2\xEB\xE5\xED\r\n"
        "2024-03-05 07:08:09 second\r\n");
}

// Both a bare LF and a CRLF inside the text start a new line; only the first line is stamped, and
// each line ends in CRLF.
TEST_F(WorkLogTest, EmbeddedLineBreakGivesAnUndatedContinuationLine) {
    WriteWorkLog("first\nsecond\r\nthird");
    EXPECT_EQ(ReadFileData(log()), "2024-03-05 07:08:09 first\r\nsecond\r\nthird\r\n");
}

TEST_F(WorkLogTest, AnOverlongTextIsCutAtACharacterAndMarked) {
    // Three ASCII letters first, so that a cut by bytes would split a Russian letter.
    std::string russian;
    for (size_t i = 0; i < kWorkLogLineLimit; ++i) {
        russian += "я";
    }
    WriteWorkLog("abc" + russian);
    // The limit counts characters: abc plus limit-3 letters fill it, each letter is a single byte
    // in the file, and the mark follows the cut.
    EXPECT_EQ(ReadFileData(log()), "2024-03-05 07:08:09 abc" +
                                       std::string(kWorkLogLineLimit - 3, '\xFF') +
                                       Utf8ToCp1251(kShortenedMark) + "\r\n");

    // A text of exactly the limit stays whole.
    m_dir.write("vardex.log", "");
    WriteWorkLog(russian);
    EXPECT_EQ(ReadFileData(log()),
              "2024-03-05 07:08:09 " + std::string(kWorkLogLineLimit, '\xFF') + "\r\n");
}

// Rotation is decided from the size before writing: at limit-1 bytes the line is appended past the
// limit, while at exactly the limit the whole old file is moved aside first.
TEST_F(WorkLogTest, RotatesAtExactlyTheLimitAndNotBefore) {
    m_dir.write("vardex.log", std::string(kWorkLogRotationLimit - 1, 'x'));
    WriteWorkLog("below");
    EXPECT_FALSE(std::filesystem::exists(rotated()));
    EXPECT_GT(FileSizeOf(log()), kWorkLogRotationLimit);

    m_dir.write("vardex.log", std::string(kWorkLogRotationLimit, 'x'));
    WriteWorkLog("at the limit");
    EXPECT_EQ(FileSizeOf(rotated()), kWorkLogRotationLimit);
    EXPECT_EQ(ReadFileData(log()), "2024-03-05 07:08:09 at the limit\r\n");
}

// When a rotated name is taken, the next rotation uses _2 and then _3, so no earlier file is
// overwritten.
TEST_F(WorkLogTest, SecondRotationOnTheSameDayKeepsBothFiles) {
    m_dir.write("vardex.log", std::string(kWorkLogRotationLimit, 'a'));
    WriteWorkLog("one");
    m_dir.write("vardex.log", std::string(kWorkLogRotationLimit, 'b'));
    WriteWorkLog("two");
    m_dir.write("vardex.log", std::string(kWorkLogRotationLimit, 'c'));
    WriteWorkLog("three");

    EXPECT_EQ(ReadFileData(rotated()).front(), 'a');
    EXPECT_EQ(ReadFileData(rotated("_2")).front(), 'b');
    EXPECT_EQ(ReadFileData(rotated("_3")).front(), 'c');
    EXPECT_EQ(ReadFileData(log()), "2024-03-05 07:08:09 three\r\n");
}

// An empty path turns logging off. A folder as the path fails on stderr, which is captured here
// only to keep the test output quiet.
TEST_F(WorkLogTest, EmptyOrUnusablePathWritesNothingAndNeverThrows) {
    SetWorkLogPath("");
    EXPECT_NO_THROW(WriteWorkLog("dropped"));
    EXPECT_FALSE(std::filesystem::exists(log()));

    SetWorkLogPath(m_dir.path());  // a folder, not a file
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(WriteWorkLog("dropped"));
    testing::internal::GetCapturedStderr();
}

// Missing parent folders are created again on any write, not only on the first.
TEST_F(WorkLogTest, AFolderRemovedWhileRunningIsMadeAgain) {
    const std::string folder = m_dir.file("logs/vardex");
    SetWorkLogPath(folder + "/vardex.log");
    WriteWorkLog("first");
    std::filesystem::remove_all(m_dir.file("logs"));
    WriteWorkLog("second");
    EXPECT_EQ(ReadFileData(folder + "/vardex.log"), "2024-03-05 07:08:09 second\r\n");
}

TEST_F(WorkLogTest, WhatIsNotARegularFileIsRefusedAtOnceAndReportedOncePerLog) {
    const std::string fifo = m_dir.file("log.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a reader at the other end the FIFO would take the lines; it must not.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // /dev/full exists but is not a regular file, so it must be refused just as the FIFO is.
    for (const std::string& path : {fifo, std::string("/dev/full")}) {
        SetWorkLogPath(path);
        testing::internal::CaptureStderr();
        WriteWorkLog("dropped");  // a blocking open of the FIFO would never come back
        WriteWorkLog("dropped again");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("запись в лог " + path + " невозможна"), std::string::npos) << said;
        // find and rfind agree only when the two writes produced a single report.
        EXPECT_EQ(said.find("невозможна"), said.rfind("невозможна")) << said;
    }
    char byte;
    // Nothing reached the FIFO, so the non-blocking reader gets no byte.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
}

// Root's commands write the service's log too: a log root creates in the service's folder
// goes to the service's user, and a link that user put there is not followed by root.
TEST_F(WorkLogTest, RootLeavesTheServicesLogFolderToTheService) {
    const std::string folder = m_dir.file("service");
    std::filesystem::create_directory(folder);
    if (::geteuid() != 0 || ::chown(folder.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "a folder of another user needs root";
    }
    SetWorkLogPath(folder + "/vardex.log");
    WriteWorkLog("one");
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/vardex.log").c_str(), &st), 0);
    // A log that root creates inside the folder is handed to the folder's owner and group.
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);

    const std::string rootsFile = m_dir.write("roots", "root's own\n");
    std::filesystem::create_symlink(rootsFile, folder + "/linked.log");
    ASSERT_EQ(::lchown((folder + "/linked.log").c_str(), 65534, 65534), 0);
    SetWorkLogPath(folder + "/linked.log");
    WriteWorkLog("two");
    // The link belongs to the folder's user, so root does not follow it and its own file stays as
    // written.
    EXPECT_EQ(ReadFileData(rootsFile), "root's own\n");
}

}  // namespace
}  // namespace vardex
