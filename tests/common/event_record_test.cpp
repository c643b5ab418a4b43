/*
 * Checks that WriteEventRecord appends lines to error.log under VARDEX_HOME, each stamped with a
 * two-digit year and milliseconds, tagged [EVENT], in Windows-1251 with CRLF endings, and that a
 * folder it cannot write is ignored.
 */
#include "common/event_record.h"

#include "common/date_time.h"
#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(EventRecord, AppendsStampedLinesWithLineBreaksAsBel) {
    test::TempDir home;
    test::ScopedEnv env("VARDEX_HOME", home.path());
    test::ScopedClock clock(MakeLocal(2024, 3, 5, 7, 8, 9) + std::chrono::milliseconds(42));

    WriteEventRecord("Файл /tmp/x перезаписан");
    WriteEventRecord("первая\r\nвторая\nтретья");

    // Inside a message both "\r\n" and "\n" become a single BEL byte, so each record stays on one
    // line.
    EXPECT_EQ(ReadFileData(home.file("error.log")),
              "05.03.24 07:08:09:042 [EVENT] \xD4\xE0\xE9\xEB /tmp/x "
              "\xEF\xE5\xF0\xE5\xE7\xE0\xEF\xE8\xF1\xE0\xED\r\n"
              "05.03.24 07:08:09:042 [EVENT] \xEF\xE5\xF0\xE2\xE0\xFF\a\xE2\xF2\xEE\xF0\xE0\xFF\a"
              "\xF2\xF0\xE5\xF2\xFC\xFF\r\n");
}

TEST(EventRecord, UnwritableFolderIsIgnored) {
    test::ScopedEnv env("VARDEX_HOME", "/nonexistent/vardex");
    EXPECT_NO_THROW(WriteEventRecord("text"));
}

}  // namespace
}  // namespace vardex
