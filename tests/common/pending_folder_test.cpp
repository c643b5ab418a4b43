#include "common/pending_folder.h"

#include "common/clock.h"
#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace vardex {
namespace {

using Names = std::vector<std::string>;

// The names an earlier run may have left in the folder.
const Names kOwn = {"a.txt", "b.txt", "new.txt", "old.txt", "old-only.txt", "domains.txt"};

void WriteInto(const PendingFolder& folder, const std::string& name, const std::string& bytes) {
    WriteFileAtomically(folder.fileToWrite(name), bytes);
}

TEST(PendingFolder, ReplacesAnOlderFolderWholeOrCreatesIt) {
    test::TempDir dir;
    const std::string path = dir.file("lists");
    for (const char* round : {"new", "replacing"}) {
        PendingFolder folder(path, kOwn);
        WriteInto(folder, "a.txt", round);
        // Until the commit the path shows what was there before.
        EXPECT_EQ(FileExists(path + "/a.txt"), std::string(round) != "new");
        folder.commit();
        EXPECT_EQ(ReadFileData(path + "/a.txt"), round);
    }
    // Nothing of the older folder or of the temporary one is left.
    WriteFileAtomically(path + "/old-only.txt", "x");
    {
        PendingFolder folder(path + "/", kOwn);
        WriteInto(folder, "b.txt", "b");
        folder.commit();
    }
    EXPECT_EQ(test::NamesInFolder(path), Names{"b.txt"});
    EXPECT_EQ(test::NamesInFolder(dir.path()), Names{"lists"});
}

TEST(PendingFolder, LeavesTheOlderFolderAsItWasWhenNotCommitted) {
    test::TempDir dir;
    const std::string path = dir.file("lists");
    std::filesystem::create_directory(path);
    WriteFileAtomically(path + "/a.txt", "old");
    {
        PendingFolder folder(path, kOwn);
        WriteInto(folder, "a.txt", "new");
    }
    EXPECT_EQ(test::NamesInFolder(dir.path()), Names{"lists"});
    EXPECT_EQ(test::NamesInFolder(path), Names{"a.txt"});
    EXPECT_EQ(ReadFileData(path + "/a.txt"), "old");
}

TEST(PendingFolder, ReplacesWhatALinkNamesAndKeepsTheLink) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    WriteFileAtomically(dir.file("real/old.txt"), "old");
    std::filesystem::create_directory_symlink("real", dir.file("link"));
    PendingFolder folder(dir.file("link"), kOwn);
    WriteInto(folder, "new.txt", "new");
    folder.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
    EXPECT_EQ(test::NamesInFolder(dir.file("real")), Names{"new.txt"});
    EXPECT_EQ(test::NamesInFolder(dir.path()), (Names{"link", "real"}));
}

TEST(PendingFolder, RefusesToReplaceAFileOrToWriteUnderOne) {
    test::TempDir dir;
    const std::string file = dir.write("lists", "not a folder");
    for (const std::string& path : {file, file + "/inner"}) {
        try {
            PendingFolder folder(path, kOwn);
            ADD_FAILURE() << path;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("Не удалось записать папку " + path),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(ReadFileData(file), "not a folder");
    EXPECT_EQ(test::NamesInFolder(dir.path()), Names{"lists"});
}

// What a killed run left beside the path goes with the next run; what a live run is
// writing, or anything else, stays.
TEST(PendingFolder, TheNextRunRemovesWhatAKilledRunLeftBehind) {
    test::TempDir dir;
    const LocalTime longAgo = Now() - std::chrono::minutes(2);
    const auto leftFolder = [&](const std::string& name, LocalTime changed) {
        std::filesystem::create_directory(dir.file(name));
        dir.write(name + "/domains.txt", "example.ru\n");
        test::SetLastWriteTime(dir.file(name), changed);
    };
    leftFolder("lists.tmp-Killed", longAgo);
    leftFolder("lists.tmp-JustMd", Now());     // created a moment ago, lock not yet taken
    leftFolder("lists.tmp-Living", longAgo);   // a run that is still writing
    leftFolder("lists.tmp-Longer1", longAgo);  // not a name of ours
    leftFolder("other.tmp-Killed", longAgo);   // another path's
    dir.write("lists.tmp-AFile0", "x");
    test::SetLastWriteTime(dir.file("lists.tmp-AFile0"), longAgo);
    const int living = ::open(dir.file("lists.tmp-Living").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(living, 0);
    ASSERT_EQ(::flock(living, LOCK_EX), 0);

    {
        PendingFolder folder(dir.file("lists"), kOwn);
        WriteInto(folder, "domains.txt", "example.org\n");
        folder.commit();
    }
    ::close(living);
    EXPECT_EQ(test::NamesInFolder(dir.path()),
              (Names{"lists", "lists.tmp-AFile0", "lists.tmp-JustMd", "lists.tmp-Living",
                     "lists.tmp-Longer1", "other.tmp-Killed"}));
}

// A folder that holds anything but an earlier run's files is the user's: replacing it would
// delete what is there (the archive the lists are made from, among others).
TEST(PendingFolder, RefusesAFolderThatHoldsAnythingElseAndLeavesItAlone) {
    test::TempDir dir;
    const std::string path = dir.file("lists");
    const struct {
        const char* what;
        std::function<void()> lay;
        std::string name;
    } cases[] = {
        {"an archive", [&] { dir.write("lists/R_20261213.zip", "PK"); }, "R_20261213.zip"},
        {"a folder", [&] { std::filesystem::create_directory(path + "/keep"); }, "keep"},
        {"a link with an own name",
         [&] { std::filesystem::create_symlink("/etc/passwd", path + "/a.txt"); }, "a.txt"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directory(path);
        dir.write("lists/domains.txt", "example.ru\n");
        c.lay();
        try {
            PendingFolder folder(path, kOwn);
            ADD_FAILURE() << c.what;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("содержит " + c.name), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(test::NamesInFolder(path).size(), 2u) << c.what;
        EXPECT_EQ(test::NamesInFolder(dir.path()), Names{"lists"}) << c.what;
    }
}

// Whatever the umask, others may read the new folder but never put anything in it.
TEST(PendingFolder, TheNewFolderIsClosedToOthersUnderAnyUmask) {
    test::TempDir dir;
    const mode_t old = ::umask(0);
    {
        PendingFolder folder(dir.file("lists"), kOwn);
        struct stat info {};
        ASSERT_EQ(::stat(FolderOf(folder.fileToWrite("a.txt")).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        folder.commit();
    }
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("lists").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// Another user's link in a sticky folder such as /tmp is not followed, as the kernel would
// not follow it: the folder it names is neither replaced nor written.
TEST(PendingFolder, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    test::TempDir dir;
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    std::filesystem::create_directory(dir.file("victim"));
    dir.write("victim/a.txt", "victim's");
    std::filesystem::create_directory_symlink(dir.file("victim"), shared + "/lists");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    if (::geteuid() != 0 || ::lchown((shared + "/lists").c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "a link of another user needs root";
    }
    EXPECT_THROW(PendingFolder(shared + "/lists", kOwn), FileError);
    EXPECT_EQ(ReadFileData(dir.file("victim/a.txt")), "victim's");
    EXPECT_TRUE(std::filesystem::is_symlink(shared + "/lists"));
}

}  // namespace
}  // namespace vardex
