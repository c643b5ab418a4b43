/*
 * Tests ExportRegistryArchive, which reads the dump.xml of a registry ZIP and writes it as an
 * .xlsx workbook and a CSV table. The tests build archives in a TempDir with WriteDumpArchive or
 * WriteZip and run the export with callbacks for the entry-count question, progress and stopping.
 * They then check the result fields, the CSV bytes and, through ReadXlsx, the workbook's cells,
 * defined names and column widths. Further cases cover the layout chosen by format version,
 * refusals that leave no file, values longer than a cell, the memory of a child process and
 * archives that unpack like a ZIP bomb.
 */
#include "table/registry_export.h"

#include "common/files.h"
#include "common/text.h"
#include "registry/dump_fixture.h"
#include "registry/cell_limits.h"
#include "registry/dump_inflation.h"
#include "registry/registry_archive.h"
#include "table/table_export.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "registry/zip_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace vardex {
namespace {

using test::DumpXml;
using test::WriteDumpArchive;

// The CSV starts with the UTF-8 byte-order mark, so every expected table begins with it.
const char* const kBom = "\xEF\xBB\xBF";
// The title rows of the two layouts as they appear in the CSV: separated by semicolons and ending
// in CRLF. The full layout has 22 columns, A to V, and the short one has 8, A to H.
const char* const kFullTitles =
    "ID;INCLUDETIME;URGENCYTYPE;ENTRYTIPE;BLOCKTYPE;HASH;CONTENT_TS;ADATE;NUMBER;ORG;URL;URL_TS;"
    "DOMAIN;DOMAIN_TS;IP;IP_TS;IPSUBNET;IPSUBNET_TS;IPV6;IPV6_TS;IPV6SUBNET;IPV6SUBNET_TS\r\n";
const char* const kShortTitles = "ID;INCLUDETIME;ADATE;NUMBER;ORG;URL;DOMAIN;IP\r\n";

// Column letters of the full layout, A to V.
std::string Column(size_t index) {
    // One letter only, so it covers indexes 0 to 25; index 21 gives V.
    return std::string(1, char('A' + index));
}

std::string Entries(int count) {
    std::string body;
    for (int i = 1; i <= count; ++i) {
        body += "<content id=\"" + std::to_string(i) + "\"><url>http://e" + std::to_string(i) +
                ".ru/</url></content>\n";
    }
    return body;
}

class RegistryExportTest : public ::testing::Test {
protected:
    // Both outputs go in the test's folder; the tests that expect no file left check the folder
    // listing against these names.
    RegistryExportTargets bothTargets() const {
        return {m_dir.file("registry.xlsx"), m_dir.file("registry.csv")};
    }

    test::TempDir m_dir;
};

// Dump version 2.4 gives the full layout. The urgencyType and entryType codes become their texts,
// and a missing urgencyType gets the ordinary-urgency text. The id 0012 keeps its leading zeros
// and the IPv6 address stays as written.
TEST_F(RegistryExportTest, WritesTheFullLayoutOfACurrentDumpToXlsxAndCsv) {
    const std::string archive = WriteDumpArchive(
        m_dir.file("R_20261212100000.zip"),
        test::DumpXmlCp1251(
            "updateTime=\"2026-12-12T10:00:00+03:00\" formatVersion=\"2.4\"",
            "<content id=\"0012\" includeTime=\"2017-05-01T10:00:00\" entryType=\"1\""
            " blockType=\"default\" hash=\"AB\">"
            "<decision date=\"2017-04-28\" number=\"27-31\" org=\"Генпрокуратура\"/>"
            "<url ts=\"t1\"><![CDATA[http://пример.рф/\"q\"]]></url><url>http://b.ru/</url>"
            "<ipv6 ts=\"v1\">2a02:06b8:0000:0000:0000:0000:0000:0001</ipv6></content>\n"
            "<content id=\"13\" urgencyType=\"1\" entryType=\"5\"><ip>1.2.3.4</ip></content>\n"));
    std::vector<std::pair<std::uint64_t, std::string>> questions;
    RegistryExportCallbacks callbacks;
    // The question comes once with the entry count; returning true lets the export go on.
    callbacks.confirm = [&](std::uint64_t entries, const std::string& question) {
        questions.emplace_back(entries, question);
        return true;
    };
    const auto targets = bothTargets();
    const RegistryExportResult result = ExportRegistryArchive(archive, targets, callbacks);

    EXPECT_EQ(result.outcome, RegistryExportOutcome::Written);
    EXPECT_EQ(result.layout, RegistryLayout::Full);
    EXPECT_EQ(result.entries, 2u);
    EXPECT_EQ(result.header.updateTime, "2026-12-12T10:00:00+03:00");
    // The count in the question is the number of content elements, here 2.
    EXPECT_EQ(questions, (std::vector<std::pair<std::uint64_t, std::string>>{
                             {2, "В выбранном реестре записей: 2"}}));
    // Lists are joined with ';' and quoted in the CSV, and a quote inside a url is doubled. Each
    // url keeps its own slot in URL_TS, so the url with no ts leaves an empty item: "t1;".
    EXPECT_EQ(ReadFileData(targets.csvPath),
              std::string(kBom) + kFullTitles +
                  "0012;2017-05-01T10:00:00;обычная срочность (в течение суток);реестр ЕАИС;"
                  "default;AB;;2017-04-28;27-31;Генпрокуратура;"
                  "\"http://пример.рф/\"\"q\"\";http://b.ru/\";\"t1;\";;;;;;;"
                  "2a02:06b8:0000:0000:0000:0000:0000:0001;v1;;\r\n"
                  "13;;высокая срочность (незамедлительное реагирование);"
                  "реестр НАП, постоянная блокировка сайтов;;;;;;;;;;;1.2.3.4;;;;;;;\r\n");

    const test::XlsxContent book = test::ReadXlsx(targets.xlsxPath);
    const std::string sheet = book.sheets.at(0);
    // ZAG names the title cell and TELO the data block: rows 3 and 4 for two entries, across
    // columns A to V.
    EXPECT_EQ(book.names.at("ZAG"), "'" + sheet + "'!$A$1");
    EXPECT_EQ(book.names.at("TELO"), "'" + sheet + "'!$A$3:$V$4");
    // Row 1 holds the title with the update time, row 2 the column names, and the data starts at
    // row 3.
    EXPECT_EQ(book.text(sheet, "A1"), "Реестр от 2026-12-12T10:00:00+03:00");
    const auto columns = ColumnsOf(RegistryLayout::Full);
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(book.text(sheet, Column(i) + "2"), columns[i].name);
    }
    EXPECT_EQ(book.text(sheet, "A3"), "0012");
    // A4 holds 13; it must stay a text cell rather than become a number.
    EXPECT_EQ(book.cells.at(sheet).at("A4").type, "s") << "ids stay text";
    EXPECT_EQ(book.text(sheet, "C3"), "обычная срочность (в течение суток)");
    // In the workbook, lists are joined with ';' but without the CSV quoting.
    EXPECT_EQ(book.text(sheet, "K3"), "http://пример.рф/\"q\";http://b.ru/");
    EXPECT_EQ(book.text(sheet, "L3"), "t1;");
    EXPECT_EQ(book.text(sheet, "S3"), "2a02:06b8:0000:0000:0000:0000:0000:0001");
    EXPECT_EQ(book.text(sheet, "O4"), "1.2.3.4");
    // The column widths of the values, no wider than a screen shows.
    EXPECT_NEAR(book.widths.at(sheet).at("A"), 10, 1);
    EXPECT_NEAR(book.widths.at(sheet).at("F"), 64, 1);
    EXPECT_NEAR(book.widths.at(sheet).at("K"), 100, 1);
}

// Format 1.0 and a root with no formatVersion both give the short layout. The confirm callback
// fails the test if it is called, so no question may be asked for these dumps.
TEST_F(RegistryExportTest, OlderAndUnmarkedDumpsGetTheShortLayoutWithoutAQuestion) {
    for (const char* root : {"formatVersion=\"1.0\" updateTime=\"u\"", "updateTime=\"u\""}) {
        const std::string archive = WriteDumpArchive(
            m_dir.file("old.zip"),
            DumpXml(root,
                    "<content id=\"1\" includeTime=\"i\" urgencyType=\"1\" hash=\"H\">"
                    "<decision date=\"d\" number=\"n\" org=\"o\"/><url ts=\"t\">u1</url>"
                    "<url>u2</url><domain>d1</domain><ip>1.1.1.1</ip><ip>2.2.2.2</ip>"
                    "<ipSubnet>3.3.3.0/24</ipSubnet><ipv6>::1</ipv6></content>\n"));
        RegistryExportCallbacks callbacks;
        callbacks.confirm = [](std::uint64_t, const std::string&) -> bool {
            ADD_FAILURE() << "asked";
            return false;
        };
        const auto targets = bothTargets();
        EXPECT_EQ(ExportRegistryArchive(archive, targets, callbacks).layout, RegistryLayout::Short);
        // The short row leaves out urgency, hash, time stamps, the subnet and the IPv6 address,
        // even though the entry has them.
        EXPECT_EQ(
            ReadFileData(targets.csvPath),
            std::string(kBom) + kShortTitles + "1;i;d;n;o;\"u1;u2\";d1;\"1.1.1.1;2.2.2.2\"\r\n")
            << root;
    }
}

// 300 entries of version 2.1. The question gets 300, a decline returns Declined, and a stop
// returns Stopped.
TEST_F(RegistryExportTest, ADeclinedQuestionOrAStopLeavesNoFile) {
    const std::string archive = WriteDumpArchive(
        m_dir.file("r.zip"), DumpXml("formatVersion=\"2.1\" updateTime=\"u\"", Entries(300)));
    const auto targets = bothTargets();
    // The older table must come through both runs untouched.
    std::string older = m_dir.write("registry.csv", "an older table");

    RegistryExportCallbacks declining;
    declining.confirm = [](std::uint64_t entries, const std::string&) {
        EXPECT_EQ(entries, 300u);
        return false;
    };
    EXPECT_EQ(ExportRegistryArchive(archive, targets, declining).outcome,
              RegistryExportOutcome::Declined);

    int rows = 0;
    RegistryExportCallbacks stopping;
    // The stop request answers true from its 151st call on.
    stopping.stopRequested = [&] { return ++rows > 150; };
    EXPECT_EQ(ExportRegistryArchive(archive, targets, stopping).outcome,
              RegistryExportOutcome::Stopped);
    // Only the archive and the older CSV remain: no workbook and no leftover file of either run.
    EXPECT_EQ(test::NamesInFolder(m_dir.path()),
              (std::vector<std::string>{"r.zip", "registry.csv"}));
    EXPECT_EQ(ReadFileData(older), "an older table");
}

// 250 entries, written to CSV only. The fill stage reports at entries 1, 101, 201 and the last,
// 250, always against a maximum of 500, twice the entry count. The final report of all has its
// position equal to its maximum.
TEST_F(RegistryExportTest, ReportsProgressEveryHundredEntriesAndAtTheLast) {
    const std::string archive = WriteDumpArchive(
        m_dir.file("r.zip"), DumpXml("formatVersion=\"2.3\" updateTime=\"u\"", Entries(250)));
    std::vector<RegistryProgress> reports;
    RegistryExportCallbacks callbacks;
    callbacks.progress = [&](const RegistryProgress& progress) { reports.push_back(progress); };
    // An empty path is passed as the workbook target.
    ExportRegistryArchive(archive, {"", m_dir.file("r.csv")}, callbacks);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> filling;
    for (const RegistryProgress& report : reports) {
        EXPECT_EQ(report.title, "Подождите, выполняется визуализация реестра...");
        if (report.stage == "Выгрузка реестра в буфер") {
            filling.emplace_back(report.position, report.maximum);
        }
    }
    EXPECT_EQ(filling, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                           {1, 500}, {101, 500}, {201, 500}, {250, 500}}));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().position, reports.back().maximum);
}

// Each failure throws DumpError with a message naming the file in quotes. A file that starts with
// PK but is no ZIP, and an empty file, both give the same not-a-ZIP message.
TEST_F(RegistryExportTest, FailsWithAReasonForAMissingFileOrOneThatIsNoArchive) {
    const std::string missing = m_dir.file("R_1.zip");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {missing, "Файл \"" + missing + "\" не найден"},
        {m_dir.write("text.zip", "PK, but not an archive"),
         "Файл \"" + m_dir.file("text.zip") + "\" не является ZIP-архивом"},
        {m_dir.write("empty.zip", ""),
         "Файл \"" + m_dir.file("empty.zip") + "\" не является ZIP-архивом"},
    };
    for (const auto& c : cases) {
        try {
            ExportRegistryArchive(c.path, bothTargets(), {});
            ADD_FAILURE() << c.path;
        } catch (const DumpError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // An archive whose dump.xml is malformed XML, with an unclosed url element, also throws
    // DumpError.
    WriteDumpArchive(m_dir.file("broken.zip"),
                     DumpXml("formatVersion=\"2.4\"", "<content id=\"1\"><url></content>"));
    EXPECT_THROW(ExportRegistryArchive(m_dir.file("broken.zip"), bothTargets(), {}), DumpError);
    // After all four failures only the inputs the test wrote remain: no table was made, and the
    // missing R_1.zip was never created.
    EXPECT_EQ(test::NamesInFolder(m_dir.path()),
              (std::vector<std::string>{"broken.zip", "empty.zip", "text.zip"}));
}

// An entry named DUMP.XML is not taken as dump.xml, so the archive counts as holding no dump. The
// result is Written with the short layout, zero entries and only the title rows.
TEST_F(RegistryExportTest, AnArchiveWithoutDumpXmlGivesAnEmptyTable) {
    const std::string archive = m_dir.file("r.zip");
    test::WriteZip(archive, {{"DUMP.XML", DumpXml("formatVersion=\"2.4\"", Entries(2))}});
    const auto targets = bothTargets();
    const RegistryExportResult result = ExportRegistryArchive(archive, targets, {});
    EXPECT_EQ(result.outcome, RegistryExportOutcome::Written);
    EXPECT_EQ(result.layout, RegistryLayout::Short);
    EXPECT_EQ(result.entries, 0u);
    EXPECT_EQ(ReadFileData(targets.csvPath), std::string(kBom) + kShortTitles);
    const test::XlsxContent book = test::ReadXlsx(targets.xlsxPath);
    const std::string sheet = book.sheets.at(0);
    // With no update time, the title is the prefix alone. H is the last short column, so I2 is
    // empty, and row 3 has no data.
    EXPECT_EQ(book.text(sheet, "A1"), "Реестр от ");
    EXPECT_EQ(book.text(sheet, "H2"), "IP");
    EXPECT_EQ(book.text(sheet, "I2"), "");
    EXPECT_EQ(book.text(sheet, "A3"), "");
}

// Values of real dumps run far beyond the columns' widths on screen; the files hold them
// whole. Only a value beyond what an .xlsx cell holds is cut there, with the mark, and
// counted; the CSV keeps it whole.
TEST_F(RegistryExportTest, KeepsLongValuesWholeAndCountsWhatACellCannotHold) {
    // One entry with 400 stamped IPs, a 40000-character url and long decision fields; of these,
    // only the url exceeds what an xlsx cell holds.
    const std::string stamp = "2015-02-12T12:00:00+03:00";
    const std::string number = "27/3-129-2014/Нд4939-14";
    const std::string org = "Московский городской суд (определение о предварительном обеспечении)";
    std::string ipElements;
    std::string ips;
    std::string stamps;
    for (int i = 0; i < 400; ++i) {
        const std::string ip = "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200);
        ipElements += "<ip ts=\"" + stamp + "\">" + ip + "</ip>";
        ips += (i > 0 ? ";" : "") + ip;
        stamps += (i > 0 ? ";" : "") + stamp;
    }
    const std::string url = "http://пример.рф/" + std::string(40000, 'q');
    const std::string archive = WriteDumpArchive(
        m_dir.file("r.zip"),
        test::DumpXmlCp1251("updateTime=\"2015-02-12T12:00:00.000+03:00\" formatVersion=\"2.2\"",
                            "<content id=\"7000001\" includeTime=\"2015-02-12T12:00:00\""
                            " entryType=\"4\" ts=\"" +
                                stamp + "\"><decision date=\"2014-12-01\" number=\"" + number +
                                "\" org=\"" + org + "\"/>" + ipElements + "<url><![CDATA[" + url +
                                "]]></url></content>\n"));
    const auto targets = bothTargets();
    const RegistryExportResult result = ExportRegistryArchive(archive, targets, {});
    // Only the url in K3 is cut in the workbook; the CSV cuts nothing.
    EXPECT_EQ(result.xlsxValuesCut, 1u);
    EXPECT_EQ(result.csvValuesCut, 0u);

    // The text that entryType 4 maps to, expected in column D.
    const std::string entryType = "реестр 97-ФЗ (организаторы распространения информации)";
    // The CSV holds the url whole, and the 400 addresses and their stamps as quoted ';' lists.
    EXPECT_TRUE(test::SameLongText(
        ReadFileData(targets.csvPath),
        std::string(kBom) + kFullTitles + "7000001;2015-02-12T12:00:00;" +
            "обычная срочность (в течение суток);" + entryType + ";;;" + stamp + ";2014-12-01;" +
            number + ";" + org + ";" + url + ";;;;\"" + ips + "\";\"" + stamps + "\";;;;;;\r\n"));

    const test::XlsxContent book = test::ReadXlsx(targets.xlsxPath);
    const std::string sheet = book.sheets.at(0);
    const std::pair<const char*, std::string> cells[] = {
        {"D3", entryType}, {"G3", stamp}, {"I3", number}, {"J3", org}, {"O3", ips}, {"P3", stamps},
    };
    for (const auto& [cell, value] : cells) {
        EXPECT_EQ(book.text(sheet, cell), value) << cell;
    }
    const std::string mark(kCutMark);
    // The cut cell is the url's first kLongestXlsxCell minus the mark's length in UTF-8
    // characters, followed by kCutMark. The cell with its mark is therefore exactly
    // kLongestXlsxCell characters long.
    EXPECT_TRUE(test::SameLongText(
        book.text(sheet, "K3"),
        std::string(Utf8Prefix(url, kLongestXlsxCell - Utf8Length(mark))) + mark));
}

TEST_F(RegistryExportTest, AnUpdateTimeLongerThanACellIsCutInTheTitle) {
    // A 40000-character update time makes the title in A1 too long. It is cut so that the prefix,
    // the kept characters and the mark together fill kLongestXlsxCell, and it counts as one cut
    // value.
    const std::string updateTime(40000, 't');
    const std::string archive = WriteDumpArchive(
        m_dir.file("r.zip"),
        DumpXml("formatVersion=\"2.4\" updateTime=\"" + updateTime + "\"", Entries(2)));
    const RegistryExportResult result =
        ExportRegistryArchive(archive, {m_dir.file("registry.xlsx"), {}}, {});
    ASSERT_EQ(result.outcome, RegistryExportOutcome::Written);
    EXPECT_EQ(result.xlsxValuesCut, 1u);
    const test::XlsxContent book = test::ReadXlsx(m_dir.file("registry.xlsx"));
    const std::string sheet = book.sheets.at(0);
    const std::string mark(kCutMark);
    EXPECT_TRUE(test::SameLongText(
        book.text(sheet, "A1"),
        "Реестр от " + updateTime.substr(0, kLongestXlsxCell - Utf8Length("Реестр от " + mark)) +
            mark));
    // The rows still follow the cut title: A4 holds the second entry's id.
    EXPECT_EQ(book.text(sheet, "A4"), "2");
}

// The resident memory of this process, in KiB.
long ResidentKib() {
    // Reads the number after the 6-character "VmRSS:" label, which std::stol takes past its spaces
    // up to " kB"; gives 0 when there is no such line.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// An entry that fills every list and every time-stamp column to the reader's bound takes
// twelve such texts at once. The view writes them without copying any of them: the whole
// export, in a child process, grows its resident memory by less than 160 MiB (copies of
// the texts took more than 300 MiB more).
TEST_F(RegistryExportTest, AnEntryWhoseEveryListReachesTheBoundFitsInBoundedMemory) {
    // Each value is a sixteenth of kLongestKeptValue, so 17 of them put each list past the bound.
    // Six tags, each with a value list and a stamp list, give twelve texts, matching the 12 cut
    // values the child expects in both files.
    const std::string half(kLongestKeptValue / 16, 'v');
    const std::string stamp(kLongestKeptValue / 16, '3');
    std::string body = "<content id=\"1\" entryType=\"1\">";
    for (const char* tag : {"url", "domain", "ip", "ipSubnet", "ipv6", "ipv6Subnet"}) {
        for (int i = 0; i < 17; ++i) {
            body += std::string("<") + tag + " ts=\"" + stamp + "\">" + half + "</" + tag + ">";
        }
    }
    body += "</content>";
    // Stored: packed, these repeated texts would be refused as a ZIP bomb.
    const std::string archive = m_dir.file("r.zip");
    test::WriteZip(archive, {{"dump.xml", DumpXml("formatVersion=\"2.4\"", body), true}});
    // The body is freed before the fork, so the child does not carry it in its resident memory.
    body.clear();
    body.shrink_to_fit();
    const auto targets = bothTargets();

    // Marked maybe_unused because it is read only when the address-sanitizer check below is
    // compiled.
    [[maybe_unused]] const long before = ResidentKib();
    // The export runs in a child, so the ru_maxrss that wait4 returns covers that run alone,
    // compared with the parent's resident size before.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const RegistryExportResult result = ExportRegistryArchive(archive, targets, {});
        // The exit code carries the check: 0 only when exactly twelve values were cut in both the
        // CSV and the workbook.
        _exit(result.csvValuesCut == 12 && result.xlsxValuesCut == 12 ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#ifndef __SANITIZE_ADDRESS__  // its quarantine keeps freed memory resident on purpose
    EXPECT_LT(usage.ru_maxrss - before, 160 * 1024)
        << "KiB beyond the " << before << " KiB at the start";
#endif
    const std::string csv = ReadFileData(targets.csvPath);
    // The CSV size lies between 12 and 13 times kLongestCsvCell: twelve texts cut at the limit,
    // plus the small rest of the table.
    EXPECT_GT(csv.size(), 12 * kLongestCsvCell);
    EXPECT_LT(csv.size(), 13 * kLongestCsvCell);
}

// A dump.xml that unpacks hundreds of times larger than it is packed is a ZIP bomb, not a
// registry: it is refused once past the first tens of megabytes, with its reason, and no
// table is left behind. A real dump's ratio, and any small dump, pass.
TEST_F(RegistryExportTest, ADumpThatUnpacksFarBeyondARegistryIsRefusedAsABomb) {
    // Spaces amounting to kDumpInflationFloor plus 8 MiB pack to almost nothing, so the unpacked
    // size passes the floor with a huge ratio.
    const std::string blanks(kDumpInflationFloor + (8 << 20), ' ');
    const std::string bomb = WriteDumpArchive(
        m_dir.file("bomb.zip"), DumpXml("formatVersion=\"2.4\"", Entries(3) + blanks));
    const auto targets = bothTargets();
    try {
        ExportRegistryArchive(bomb, targets, {});
        ADD_FAILURE() << "the bomb was read";
    } catch (const DumpError& e) {
        // The reason names the archive in quotes and says how dump.xml unpacks.
        EXPECT_NE(
            std::string(e.what()).find("bomb.zip\" отвергнут: dump.xml в нем распаковывается"),
            std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(FileExists(targets.xlsxPath));
    EXPECT_FALSE(FileExists(targets.csvPath));

    // Padded with 1 MiB of spaces, this small dump still passes however well it packs, and its
    // three entries are counted.
    const RegistryArchive small(
        WriteDumpArchive(m_dir.file("small.zip"),
                         DumpXml("formatVersion=\"2.4\"", Entries(3) + std::string(1 << 20, ' '))));
    EXPECT_EQ(small.summarize()->entries, 3u);

    // The cases mark both bounds. Exactly kDumpInflationFloor passes even from 1 byte packed,
    // while one byte more is refused. 300 MiB from 20 MiB is 15 times and passes. 300 MiB at
    // exactly 200 times passes, and at (300 MiB)/201 packed, just over 200 times, it is refused.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> passing = {
        {kDumpInflationFloor, 1}, {300u << 20, 20u << 20}, {300u << 20, (300u << 20) / 200}};
    for (const auto& [unpacked, packed] : passing) {
        EXPECT_FALSE(InflatedBeyondADump(unpacked, packed)) << unpacked << " of " << packed;
    }
    EXPECT_TRUE(InflatedBeyondADump(kDumpInflationFloor + 1, 1));
    EXPECT_TRUE(InflatedBeyondADump(300u << 20, (300u << 20) / 201));
}

}  // namespace
}  // namespace vardex
