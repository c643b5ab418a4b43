#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
