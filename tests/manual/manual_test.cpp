#include "manual/manual.h"

#include "common/files.h"
#include "gost_fixture.h"
#include "manual/command_summaries.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// A command's name as the page writes it: a minus is escaped.
std::string Roff(std::string_view name) {
    std::string text;
    for (const char c : name) {
        text += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return text;
}

// Every command and every key the program knows is in the page, and troff reads the page
// without a single warning.
TEST(ManualPage, NamesEveryCommandAndKeyAndIsCleanMarkup) {
    const std::string page = ManualPage();
    for (const CommandSummary& command : CommandSummaries()) {
        EXPECT_NE(page.find(".B vardex " + Roff(command.name)), std::string::npos) << command.name;
        EXPECT_FALSE(command.summary.empty()) << command.name;
    }
    for (const keys::KeyInfo& info : keys::AllKeys()) {
        EXPECT_NE(page.find(".B " + std::string(info.name) + "\n"), std::string::npos) << info.name;
    }
    test::TempDir dir;
    WriteFileData(page, dir.file("vardex.1"), true);
    std::string warnings;
    EXPECT_EQ(
        test::RunShell("groff -man -Tutf8 -ww -z " + dir.file("vardex.1") + " 2>&1", &warnings), 0);
    EXPECT_EQ(warnings, "");
}

// Tab completes commands, their words and options, and the keys of config get/set/unset.
TEST(BashCompletion, CompletesCommandsOptionsAndKeys) {
    test::TempDir dir;
    WriteFileData(BashCompletion(), dir.file("vardex"), true);
    const struct {
        std::string words;
        std::string expected;
    } cases[] = {
        {"vardex fe", "fetch"},
        {"vardex fetch --", "--poll-interval --slot"},
        {"vardex config l", "list"},
        {"vardex config set SMTPP", "SMTPPort SMTPPassword"},
        {"vardex config get ONS", "ONSAVE ONSAVETIMEOUT"},
        {"vardex show-dump a.zip --c", "--csv"},
        {"vardex lists a.zip --", "--allow-shrink --no-verify --out"},
    };
    for (const auto& c : cases) {
        WriteFileData("source " + dir.file("vardex") + "\nCOMP_WORDS=(" + c.words +
                          ")\nCOMP_CWORD=$((${#COMP_WORDS[@]}-1))\n_vardex\n"
                          "echo \"${COMPREPLY[*]}\"\n",
                      dir.file("complete.sh"), true);
        std::string output;
        EXPECT_EQ(test::RunShell("bash " + dir.file("complete.sh"), &output), 0) << c.words;
        EXPECT_EQ(output, c.expected + "\n") << c.words;
    }
}

}  // namespace
}  // namespace vardex
