#include "registry/registry_archive.h"

#include "dump_fixture.h"
#include "support/temp_dir.h"
#include "zip_fixture.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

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

}  // namespace
}  // namespace vardex
