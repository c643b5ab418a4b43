#include "gost_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The executable itself, as an administrator runs it.
TEST(VardexBinary, PrintsItsVersion) {
    FILE* pipe = popen(VARDEX_BINARY " --version", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[128] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer, n), "vardex " VARDEX_VERSION "\n");
}

TEST(VardexBinary, SaveBeyondTheFileSizeLimitFailsCleanly) {
    vardex::test::TempDir dir;
    const std::string ini = dir.write("vardex.ini", "EMAIL=noc@x.ru\r\n");
    std::string output;
    const int status = vardex::test::RunShell(
        "ulimit -f 8 && VARDEX_HOME=" + vardex::test::ShellQuote(dir.path()) +
            " " VARDEX_BINARY " config set FILELOG /var/log/" + std::string(20000, 'x') + " 2>&1",
        &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("Не удалось записать файл " + ini), std::string::npos) << output;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "vardex.ini");
    }
}

}  // namespace
