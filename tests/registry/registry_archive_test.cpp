/*
 * Tests how RegistryArchive reads a dump.xml held in a ZIP: the visitor-driven readDump,
 * summarize, the refusal of an encrypted entry, and a second reader that is handed the same
 * unpacked bytes. The archives are built in a TempDir by fixtures. HeaderAndCount records the
 * header and counts the entries for most of the checks. The large test runs each reading path
 * twice, once with the side reader draining its source and once without. It checks that a draining
 * reader sees the whole dump, or only a leading part of a broken one.
 */
#include "registry/registry_archive.h"

#include "dump_fixture.h"
#include "support/temp_dir.h"
#include "zip_fixture.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// Keeps the last header it was given and counts entries; returning true from entry lets the
// reading go on to the next one.
class HeaderAndCount : public DumpVisitor {
public:
    void header(const DumpHeader& h) override { seen = h; }
    bool entry(const DumpEntry&) override {
        ++entries;
        return true;
    }
    DumpHeader seen;
    int entries = 0;
};

TEST(RegistryArchive, ReadsAnEmptyRegistryShorterThanTheDeclarationWindow) {
    test::TempDir dir;
    const std::string dump =
        test::DumpXmlCp1251(R"(formatVersion="2.4" updateTime="2026-12-12T10:00:00+03:00")", "");
    // Keeping the whole dump under 256 bytes makes the file shorter than the window the
    // declaration is looked for in, which is the case this test is about.
    ASSERT_LT(dump.size(), 256u);
    const RegistryArchive archive(test::WriteDumpArchive(dir.file("R_1.zip"), dump));

    HeaderAndCount visitor;
    EXPECT_TRUE(archive.readDump(visitor));
    EXPECT_EQ(visitor.seen.formatVersion, "2.4");
    EXPECT_EQ(visitor.entries, 0);
    const auto summary = archive.summarize();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->entries, 0u);
    EXPECT_EQ(summary->header.updateTime, "2026-12-12T10:00:00+03:00");
}

TEST(RegistryArchive, AnEncryptedDumpIsAnErrorThatSaysSo) {
    test::TempDir dir;
    const std::string path = dir.file("R_1.zip");
    test::WriteZip(path, {{"dump.xml", test::DumpXml(R"(formatVersion="2.4")", "")}}, "secret");
    const RegistryArchive archive(path);
    HeaderAndCount visitor;
    // Both readDump and summarize are tried in turn; each must throw a DumpError whose text
    // carries the expected wording, and a normal return from either counts as a failure.
    for (const auto& read : {std::function<void()>([&] { archive.readDump(visitor); }),
                             std::function<void()>([&] { archive.summarize(); })}) {
        try {
            read();
            ADD_FAILURE() << "an encrypted dump.xml was read";
        } catch (const DumpError& e) {
            EXPECT_NE(std::string(e.what()).find("зашифрован, без пароля его не прочитать"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Appends what the source gives to `into`; false when it failed before its end.
bool DrainInto(const DumpSource& source, std::string& into) {
    // Pulls 4096-byte pieces until the source returns 0; a DumpError part-way returns false, and
    // the bytes appended before it stay in `into`.
    char buffer[4096];
    try {
        while (const size_t n = source(buffer, sizeof buffer)) {
            into.append(buffer, n);
        }
        return true;
    } catch (const DumpError&) {
        return false;
    }
}

// The signature's check reads the dump's bytes from the reading's own unpacking: it must
// get every byte whoever of the two ends first, the reading must end whatever the check
// does, and a reading that fails must not leave the check hashing the rest.
TEST(RegistryArchive, AReaderBesideGetsTheDumpsBytesAsTheReadingUnpacksThem) {
    test::TempDir dir;
    std::string body;
    // Each line is 56 bytes plus twice the id's digit count, so the five-digit ids alone give
    // about 6 MB, enough to pass the 6 << 20 bound asserted below.
    for (int id = 1; id <= 100000; ++id) {
        body += "<content id=\"" + std::to_string(id) + "\"><domain>name-" + std::to_string(id) +
                ".example</domain></content>\n";
    }
    const std::string dump = test::DumpXml(R"(formatVersion="2.4")", body);
    ASSERT_GT(dump.size(), size_t(6) << 20);  // more than the blocks kept ahead
    const RegistryArchive archive(test::WriteDumpArchive(dir.file("R_1.zip"), dump));
    // Malformed at its first entry, and twice as long as the blocks kept ahead.
    const std::string brokenDump =
        test::DumpXml(R"(formatVersion="2.4")", "<content id=\"0\"><<\n" + body + body);
    const RegistryArchive broken(test::WriteDumpArchive(dir.file("R_2.zip"), brokenDump));

    // Returns false from entry once `last` entries have been counted, which ends readDump early;
    // with 1 << 30 it never stops the reading.
    struct StopAt : HeaderAndCount {
        explicit StopAt(int last) : last(last) {}
        bool entry(const DumpEntry& e) override {
            return HeaderAndCount::entry(e) && entries < last;
        }
        int last;
    };
    // With besideReads false, the side reader returns without touching its source, so the reading
    // must finish without anyone draining the side.
    for (const bool besideReads : {true, false}) {
        std::string beside;
        bool besideReadToTheEnd = false;
        // Called once per reading; `beside` is cleared first so each check sees only that
        // reading's bytes, and the flag is true only after a drain that hit no DumpError.
        const DumpBytesReader reader = [&](const DumpSource& bytes) {
            beside.clear();
            besideReadToTheEnd = besideReads && DrainInto(bytes, beside);
        };
        StopAt whole(1 << 30);
        EXPECT_TRUE(archive.readDump(whole, reader));
        EXPECT_EQ(whole.entries, 100000);
        // When it drains, the side reader must receive the dump byte for byte.
        EXPECT_EQ(besideReadToTheEnd && beside == dump, besideReads);

        StopAt first(1);
        // Stopping after one entry makes readDump return false, yet the side reader must still get
        // every byte of the dump.
        EXPECT_FALSE(archive.readDump(first, reader));
        EXPECT_EQ(first.entries, 1);
        EXPECT_EQ(besideReadToTheEnd && beside == dump, besideReads);

        StopAt any(1 << 30);
        EXPECT_THROW(broken.readDump(any, reader), DumpError);
        // On the broken dump, the side reader's source fails, so the flag stays false. What the
        // reader did get is an exact prefix of that dump, shorter than half of it.
        EXPECT_FALSE(besideReadToTheEnd);
        EXPECT_LT(beside.size(), brokenDump.size() / 2);
        EXPECT_EQ(beside, brokenDump.substr(0, beside.size()));

        // summarize takes the same side reader, here with its first argument defaulted, and must
        // count all 100000 entries.
        const auto summary = archive.summarize({}, reader);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->entries, 100000u);
        EXPECT_EQ(besideReadToTheEnd && beside == dump, besideReads);
    }
}

}  // namespace
}  // namespace vardex
