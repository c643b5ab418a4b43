/*
 * Tests settings kept in a shared system folder laid out like /etc/vardex. Keys that act, from
 * RootOnlyKeys, are taken from root.ini only when it is root's own regular file that nobody else
 * may write, and never from the shared vardex.ini; group members may change the other keys in
 * place but are refused those. Links placed by anyone but root are followed neither to load nor to
 * save, the folder lock fails after its wait and names the holder, and VerbaFolderProblem judges a
 * folder by its path and the ownership and rights along it. The fixture makes a temporary folder
 * the system one in SetUp and restores it and the work log path in TearDown.
 */
#include "settings/root_settings.h"

#include "common/files.h"
#include "common/program_folder.h"
#include "log/work_log.h"
#include "settings/settings_file.h"
#include "settings/settings_lock.h"
#include "support/as_user.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vardex {
namespace {

using test::kOtherGroup;
using test::kOtherUser;

// What every save adds to a file without them.
const std::string kDefaultsSaved = "REQUERYCNT=5\r\nJOTTINGCHECK=1\r\nCOUNTP=5\r\n";

// A folder of the test laid out as /etc/vardex is: root's, the group's to write, sticky;
// the group is nogroup and its member is nobody.
class SharedSettingsFolderTest : public ::testing::Test {
protected:
    // Skipped rather than failed where the layout cannot be built: it needs root, another user and
    // a chown to nogroup.
    void SetUp() override {
        if (!test::CanSwitchUsers()) {
            GTEST_SKIP() << "the shared folder needs root to lay out and another user to try";
        }
        if (::chown(m_dir.path().c_str(), 0, kOtherGroup) != 0) {
            GTEST_SKIP() << "root may not give the folder to nogroup here: "
                         << std::strerror(errno);
        }
        // 03770 is setgid and sticky plus rwx for owner and group; the sticky bit keeps a member
        // from removing or renaming root's files, so she cannot replace vardex.ini by renaming a
        // new file over it.
        ASSERT_EQ(::chmod(m_dir.path().c_str(), 03770), 0);
        // TearDown puts back kSystemSettingsFolder and the work log path, which a load of FILELOG
        // may change.
        SetSystemSettingsFolderForTests(m_dir.path());
    }
    void TearDown() override {
        SetSystemSettingsFolderForTests(kSystemSettingsFolder);
        SetWorkLogPath("vardex.log");
    }
    std::string ini() const { return m_dir.file("vardex.ini"); }
    std::string rootIni() const { return m_dir.file("root.ini"); }
    // A settings file as the package leaves it: root's, the group's to change.
    void writeShared(const std::string& name, const std::string& text, mode_t mode = 0660) {
        m_dir.write(name, text);
        ASSERT_EQ(::chown(m_dir.file(name).c_str(), 0, kOtherGroup), 0);
        ASSERT_EQ(::chmod(m_dir.file(name).c_str(), mode), 0);
    }
    // Loads path into a fresh store and returns one key, so no state carries over between checks.
    static std::string Loaded(const std::string& key, const std::string& path) {
        SettingsStore store;
        LoadSettings(store, path);
        return store.get(key);
    }

    test::TempDir m_dir;
    // Holds files outside the shared folder: link targets and a portable install's vardex.ini.
    test::TempDir m_elsewhere;
};

// ONSAVE and FILELOG in vardex.ini are ignored in every case. ONSAVE is read from root.ini only
// when that file is root's with mode 0644; group-writable, another user's, or a link (even to a
// file root wrote) yields no ONSAVE and a problem from RootSettingsProblem. EMAIL always comes
// from vardex.ini.
TEST_F(SharedSettingsFolderTest, KeysThatActCountOnlyFromRootsOwnFile) {
    writeShared("vardex.ini", "ONSAVE=/home/alice/run\r\nFILELOG=/etc/shadow\r\nEMAIL=a@b.ru\r\n");
    const std::string rootText = "ONSAVE=/usr/local/sbin/onsave\r\nEMAIL=root@b.ru\r\n";
    const std::string rootsFile = m_elsewhere.write("root.ini", rootText);
    const struct {
        const char* what;
        std::function<void()> lay;
        std::string onSave;
        bool problem;
    } cases[] = {
        {"no root.ini", [] {}, "", false},
        {"root's 0644", [&] { writeShared("root.ini", rootText, 0644); }, "/usr/local/sbin/onsave",
         false},
        {"writable by the group", [&] { writeShared("root.ini", rootText, 0664); }, "", true},
        {"another user's",
         [&] {
             writeShared("root.ini", rootText, 0644);
             ASSERT_EQ(::chown(rootIni().c_str(), kOtherUser, kOtherGroup), 0);
         },
         "", true},
        {"a link to root's file", [&] { std::filesystem::create_symlink(rootsFile, rootIni()); },
         "", true},
    };
    for (const auto& c : cases) {
        // Removed first so each case lays root.ini out afresh; std::filesystem::remove just
        // returns false when there is nothing to remove.
        std::filesystem::remove(rootIni());
        c.lay();
        SettingsStore store;
        LoadSettings(store, ini());
        EXPECT_EQ(store.get("ONSAVE"), c.onSave) << c.what;
        EXPECT_EQ(store.get("FILELOG"), "") << c.what;
        EXPECT_EQ(store.get("EMAIL"), "a@b.ru") << c.what << ": other keys come from vardex.ini";
        // With FILELOG ignored, the work log path stays empty instead of taking the value in the
        // shared file.
        EXPECT_EQ(WorkLogPath(), "") << c.what;
        EXPECT_EQ(RootSettingsProblem(rootIni()).has_value(), c.problem) << c.what;
    }
    // The ignored root-only keys found in vardex.ini are reported together, here as "ONSAVE,
    // FILELOG".
    const auto ignored = IgnoredRootOnlyKeysProblem(ini());
    ASSERT_TRUE(ignored.has_value());
    EXPECT_NE(ignored->find("ONSAVE, FILELOG"), std::string::npos) << *ignored;

    // A portable install keeps every key in its own file.
    const std::string portable = m_elsewhere.write("vardex.ini", "ONSAVE=/opt/run\r\n");
    EXPECT_EQ(Loaded("ONSAVE", portable), "/opt/run");
    EXPECT_EQ(IgnoredRootOnlyKeysProblem(portable), std::nullopt);
}

// A member changes what she may, in place (she may not replace root's file in the sticky
// folder); a key that acts is refused with the command to use, and root's change of one
// goes to root.ini.
TEST_F(SharedSettingsFolderTest, AMemberChangesTheSettingsButNoKeyThatActs) {
    writeShared("vardex.ini", "EMAIL=a@b.ru\r\nONSAVE=/home/alice/old\r\n");
    writeShared("root.ini", "ONSAVE=/usr/local/sbin/onsave\r\n", 0644);
    // Runs the save as kOtherUser in kOtherGroup; a refusal comes back as text in place of "ok",
    // which is what the loop searches for the message.
    const auto save = [&](std::string_view key, std::string value) {
        return test::RunAsUser(kOtherUser, kOtherGroup, [&] {
            SettingsStore store;
            SaveSettingsValues(store, {{key, value}}, ini());
            return std::string("ok");
        });
    };
    EXPECT_EQ(save("EMAIL", "b@b.ru"), "ok");
    // Every root-only key is refused for the member, each with a message that names it.
    for (const std::string_view key : RootOnlyKeys()) {
        const std::string result = save(key, "/tmp/mine");
        EXPECT_NE(
            result.find("Параметр " + std::string(key) + " на этом компьютере задает только root"),
            std::string::npos)
            << result;
    }
    // Owner 0 and mode 0660 show the file was rewritten in place rather than replaced; its text
    // gains only the saved defaults, and root.ini is untouched.
    struct stat st {};
    ASSERT_EQ(::stat(ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "rewritten in place, still root's";
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(ReadFileData(ini()), "EMAIL=b@b.ru\r\nONSAVE=/home/alice/old\r\n" + kDefaultsSaved);
    EXPECT_EQ(ReadFileData(rootIni()), "ONSAVE=/usr/local/sbin/onsave\r\n");

    // Run as root: ONSAVE goes to root.ini, which keeps owner 0 and mode 0644, EMAIL goes to
    // vardex.ini, and vardex.ini's own ONSAVE line is dropped.
    SettingsStore store;
    SaveSettingsValues(store, {{"ONSAVE", "/usr/local/sbin/other"}, {"EMAIL", "c@b.ru"}}, ini());
    EXPECT_EQ(ReadFileData(rootIni()), "ONSAVE=/usr/local/sbin/other\r\n");
    ASSERT_EQ(::stat(rootIni().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadFileData(ini()), "EMAIL=c@b.ru\r\n" + kDefaultsSaved);
    EXPECT_EQ(Loaded("ONSAVE", ini()), "/usr/local/sbin/other");
}

// A link put in place of vardex.ini by anybody but root is never followed: not to read,
// not to write (where root would create or rewrite the file it names).
TEST_F(SharedSettingsFolderTest, OnlyRootsLinkIsFollowed) {
    // victim exists and dangling does not; the member may create a link in the group-writable
    // folder once vardex.ini is gone, but loading and saving through it throw FileError and leave
    // the link as it is.
    const std::string victim = m_elsewhere.write("victim", "secret\n");
    const std::string dangling = m_elsewhere.file("cron-job");
    for (const std::string& target : {victim, dangling}) {
        std::filesystem::remove(ini());
        EXPECT_EQ(test::RunAsUser(kOtherUser, kOtherGroup,
                                  [&] {
                                      std::filesystem::create_symlink(target, ini());
                                      return std::string("ok");
                                  }),
                  "ok");
        SettingsStore store;
        EXPECT_THROW(LoadSettings(store, ini()), FileError) << target;
        EXPECT_THROW(SaveSettingsValues(store, {{"ALIVE", "0"}}, ini()), FileError) << target;
        EXPECT_TRUE(std::filesystem::is_symlink(ini()));
    }
    // The link was not followed: the victim keeps its text and no file appeared at the dangling
    // target.
    EXPECT_EQ(ReadFileData(victim), "secret\n");
    EXPECT_FALSE(std::filesystem::exists(dangling));

    // Root's own link leads to root's file, for the load and the save alike.
    std::filesystem::remove(ini());
    const std::string real = m_elsewhere.write("real.ini", "EMAIL=a@b.ru\r\n");
    std::filesystem::create_symlink(real, ini());
    SettingsStore store;
    SaveSettingsValues(store, {{"EMAIL", "b@b.ru"}}, ini());
    EXPECT_EQ(Loaded("EMAIL", ini()), "b@b.ru");
    EXPECT_NE(ReadFileData(real).find("EMAIL=b@b.ru"), std::string::npos);
}

// Anyone who may read the folder may lock it: the save gives up and names the holder.
TEST_F(SharedSettingsFolderTest, AHeldLockFailsTheSaveInsteadOfWaiting) {
    // Another open description of the folder holds an exclusive flock; flock locks on separate
    // open descriptions conflict even within one process, so SettingsFolderLock waits its 200 ms
    // and throws, naming this process's PID.
    const int held = ::open(m_dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    try {
        SettingsFolderLock lock(m_dir.path(), std::chrono::milliseconds(200));
        ADD_FAILURE() << "the lock was taken twice";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("PID " + std::to_string(::getpid())),
                  std::string::npos)
            << e.what();
    }
    ::close(held);
    // Once the descriptor is closed the lock is free and this one succeeds; its destructor
    // releases it at the end of the test.
    SettingsFolderLock lock(m_dir.path(), std::chrono::milliseconds(200));
}

// The empty path and the relative path are judged for any user; the rest needs root. An absolute
// folder is accepted when it and the folders above it are root's at 0755, and rejected once the
// group may write it or a folder above belongs to another user. The parent is set to 0755 first so
// its rights cannot decide the result.
TEST(VerbaFolder, OnlyAnAbsoluteFolderThatOnlyRootCanChangeIsSafe) {
    test::TempDir dir;
    const std::string folder = dir.file("verba");
    std::filesystem::create_directory(folder);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(VerbaFolderProblem(""), std::nullopt);
    EXPECT_TRUE(VerbaFolderProblem("opt/verba").has_value());
    if (::geteuid() != 0) {
        GTEST_SKIP() << "root's folders need root";
    }
    EXPECT_EQ(VerbaFolderProblem(folder), std::nullopt);
    ::chmod(folder.c_str(), 0775);
    EXPECT_TRUE(VerbaFolderProblem(folder).has_value()) << "the group may write it";
    ::chmod(folder.c_str(), 0755);
    if (::chown(dir.path().c_str(), test::kOtherUser, test::kOtherGroup) != 0) {
        GTEST_SKIP() << "root may not give a folder to another user here: " << std::strerror(errno);
    }
    EXPECT_TRUE(VerbaFolderProblem(folder).has_value()) << "a folder above is another user's";
}

}  // namespace
}  // namespace vardex
