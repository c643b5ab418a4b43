/*
 * Checks that a CycleRecord written with WriteCycleRecord and read back with ReadCycleRecord keeps
 * every figure, that ParseCycleRecord keeps the lines it understands from a damaged text and
 * passes over the rest, and that a missing file reads as an empty record while a FIFO is refused
 * with FileError. FormatCycleRecord serves as the whole-record comparison, and direct checks cover
 * the values where one formatted text could hide a difference, such as an empty optional against a
 * zero.
 */
#include "monitor/cycle_record.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vardex {
namespace {

TEST(CycleRecord, SurvivesItsFileWithEveryFigure) {
    test::TempDir dir;
    CycleRecord record;
    record.refusedSubmissions = 7;
    record.certNotAfter = 1'900'000'000;
    record.staleNoticeTime = 1'800'000'200;
    record.staleNoticeHours = 36;
    SlotCycles& first = record.slot(1);
    first.lastArchiveTime = 1'800'000'000;
    first.lastArchivePath = "/srv/реестр/R_20270115120300.zip";
    first.lastArchiveSize = 5'000'000'000ULL;  // beyond 32 bits
    first.lastArchiveEntries = 0;              // counted, and empty: not the same as unknown
    first.lastAttemptTime = 1'800'000'100;
    first.lastResult = CycleResult::Saved;
    first.lastCyclePolls = 3;
    first.lastArchiveSigned = false;
    first.signatureProblem = "подпись не соответствует реестру";
    first.volumeProblem = "в реестре нет ни одной записи\nи вторая строка";
    SlotCycles& third = record.slot(3);
    third.lastResult = CycleResult::GivenUp;
    third.givenUpCycles = 4;
    third.lastCyclePolls = 5;

    const std::string path = dir.file("vardex.cycles");
    WriteCycleRecord(record, path);
    const CycleRecord read = ReadCycleRecord(path);

    EXPECT_EQ(FormatCycleRecord(read), FormatCycleRecord(record));
    EXPECT_EQ(read.slot(1).lastArchiveSize, 5'000'000'000ULL);
    EXPECT_EQ(read.slot(1).lastArchiveEntries, 0u);
    // Slot 2 was never touched, so its entry count stays an empty optional, unlike slot 1's
    // counted zero.
    EXPECT_FALSE(read.slot(2).lastArchiveEntries.has_value());
    // keyNotAfter was never set, so it comes back absent rather than as a zero time.
    EXPECT_FALSE(read.keyNotAfter.has_value());
    EXPECT_EQ(read.staleNoticeTime, 1'800'000'200);
    EXPECT_EQ(read.staleNoticeHours, 36);
    EXPECT_EQ(read.slot(3).lastResult, CycleResult::GivenUp);
    EXPECT_EQ(read.slot(3).givenUpCycles, 4);
    EXPECT_EQ(read.slot(1).lastArchiveSigned, false);
    EXPECT_EQ(read.slot(1).signatureProblem, "подпись не соответствует реестру");
    // The newline written into volumeProblem reads back as a single space.
    EXPECT_EQ(read.slot(1).volumeProblem, "в реестре нет ни одной записи и вторая строка");
}

TEST(CycleRecord, ReadsWhatItCanOfAForeignOrDamagedFile) {
    const CycleRecord record = ParseCycleRecord(
        "refused_submissions=x\n"
        "slot1.last_archive_size=-5\n"
        "slot1.last_cycle_polls=2\n"
        "slot2.last_result=exploded\n"
        "slot4.given_up_cycles=9\n"
        "slot3.future_figure=1\n"
        "no equals sign\n"
        "slot3.given_up_cycles=2");
    // "x" is no number, so the count keeps its default 0. "-5" is refused for the size, so that
    // optional stays empty. The unknown result "exploded" leaves None. The slot 3 line after the
    // unknown key and the line without '=' is still read, so one bad line does not end the
    // reading.
    EXPECT_EQ(record.refusedSubmissions, 0u);
    EXPECT_FALSE(record.slot(1).lastArchiveSize.has_value());
    EXPECT_EQ(record.slot(1).lastCyclePolls, 2);
    EXPECT_EQ(record.slot(2).lastResult, CycleResult::None);
    EXPECT_EQ(record.slot(3).givenUpCycles, 2);
}

TEST(CycleRecord, NoFileIsAnEmptyRecordAndAFifoIsRefusedWithoutWaiting) {
    test::TempDir dir;
    EXPECT_EQ(FormatCycleRecord(ReadCycleRecord(dir.file("vardex.cycles"))),
              FormatCycleRecord(CycleRecord{}));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, so this expectation would hang
    // rather than fail unless the reader refuses it without opening it to wait.
    EXPECT_THROW(ReadCycleRecord(fifo), FileError);
}

}  // namespace
}  // namespace vardex
