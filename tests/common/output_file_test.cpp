#include "common/output_file.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vardex {
namespace {

// Root writing a CSV into /tmp must not follow a link another user put there in advance
// (as the kernel's protected_symlinks would not): the file it names stays as it was. The
// caller's own link, and any link outside a shared folder, is followed as before.
TEST(OutputFile, FollowsNoLinkOfAnotherUserInASharedFolder) {
    test::TempDir dir;
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.write("victim", "root's own\n");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    std::filesystem::create_symlink(victim, shared + "/mine.csv");
    std::filesystem::create_symlink(victim, shared + "/theirs.csv");
    if (::geteuid() != 0 || ::lchown((shared + "/theirs.csv").c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "a link of another user needs root";
    }
    try {
        OutputFile out(shared + "/theirs.csv");
        ADD_FAILURE() << "followed another user's link";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("принадлежит другому пользователю"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFileData(victim), "root's own\n");

    OutputFile out(shared + "/mine.csv");
    out.write("a;b\n");
    out.commit();
    EXPECT_EQ(ReadFileData(victim), "a;b\n");
}

}  // namespace
}  // namespace vardex
