/*
 * Tests reading and writing the settings file through SettingsStore. LoadSettings adds the
 * REQUERYCNT and JOTTINGCHECK defaults and takes the work log path from FILELOG without touching
 * the file; a save adds COUNTP, keeps every line of the file in order and writes mode 0600, or
 * 0660 and the folder's group in the system folder. Saves write through links to their targets,
 * fail on broken links, oversized and non-regular files are refused, SaveSettingsValues merges
 * with what changed on disk since loading, and concurrent UpdateSettingsFile calls lose nothing.
 * The fixture restores the global work log path because loads change it.
 */
#include "settings/settings_file.h"

#include "common/files.h"
#include "log/work_log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace vardex {
namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    // A load that reads FILELOG changes a process-wide path; resetting it here keeps that from
    // reaching later tests.
    ~SettingsFileTest() override { SetWorkLogPath("vardex.log"); }
    std::string ini() const { return m_dir.file("vardex.ini"); }
    test::TempDir m_dir;
};

// Keys are matched without regard to case: "periodicity1" in the file answers "PERIODICITY1". The
// load defaults are in the store but not in the file; the save appends them, then COUNTP, after
// the existing lines, which stay as written.
TEST_F(SettingsFileTest, LoadAddsLoadDefaultsAndSaveAddsCountP) {
    m_dir.write("vardex.ini", "periodicity1=0\r\nFILELOG=/var/log/vardex.log\r\n");
    SettingsStore store;
    EXPECT_TRUE(LoadSettings(store, ini()));
    EXPECT_EQ(store.get("PERIODICITY1"), "0");
    EXPECT_EQ(store.get("REQUERYCNT"), "5");
    EXPECT_EQ(store.get("JOTTINGCHECK"), "1");
    EXPECT_EQ(store.get("COUNTP"), "");
    EXPECT_EQ(WorkLogPath(), "/var/log/vardex.log");
    EXPECT_EQ(ReadFileData(ini()), "periodicity1=0\r\nFILELOG=/var/log/vardex.log\r\n");

    SaveSettings(store, ini());
    EXPECT_EQ(ReadFileData(ini()),
              "periodicity1=0\r\nFILELOG=/var/log/vardex.log\r\nREQUERYCNT=5\r\nJOTTINGCHECK=1\r\n"
              "COUNTP=5\r\n");
}

// Defaults fill only absent keys; stored zeros stay zeros.
TEST_F(SettingsFileTest, ExistingValuesAreNotReplacedByDefaults) {
    m_dir.write("vardex.ini", "REQUERYCNT=0\r\nJOTTINGCHECK=0\r\nCOUNTP=0\r\n");
    SettingsStore store;
    LoadSettings(store, ini());
    SaveSettings(store, ini());
    EXPECT_EQ(ReadFileData(ini()), "REQUERYCNT=0\r\nJOTTINGCHECK=0\r\nCOUNTP=0\r\n");
}

TEST_F(SettingsFileTest, EmptyFileLogTurnsTheWorkLogOff) {
    m_dir.write("vardex.ini", "FILELOG=\r\n");
    SettingsStore store;
    LoadSettings(store, ini());
    EXPECT_EQ(WorkLogPath(), "");
}

// A missing file makes LoadSettings return false; the store keeps what it had and still gains the
// defaults, and the log path stays as set.
TEST_F(SettingsFileTest, MissingFileKeepsTheStoreAndTheLogPath) {
    SetWorkLogPath("before.log");
    SettingsStore store;
    store.parse("EMAIL=a@b.ru\r\n");
    EXPECT_FALSE(LoadSettings(store, ini()));
    EXPECT_EQ(store.get("EMAIL"), "a@b.ru");
    EXPECT_EQ(store.get("REQUERYCNT"), "5");
    EXPECT_EQ(WorkLogPath(), "before.log");
}

// The save narrows 0644 to 0600, which matters for a file holding SMTPPassword; a key set to the
// empty string loses its line.
TEST_F(SettingsFileTest, SaveWritesMode0600AndRemovedKeysDisappear) {
    m_dir.write("vardex.ini", "SMTPPassword=XX\r\nEMAIL=a@b.ru\r\n");
    chmod(ini().c_str(), 0644);
    SettingsStore store;
    LoadSettings(store, ini());
    store.set("EMAIL", "");
    SaveSettings(store, ini());
    struct stat st {};
    ASSERT_EQ(stat(ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFileData(ini()).find("EMAIL"), std::string::npos);
}

// A directory with content where the file should be makes the save throw; the store keeps its
// values and the directory is left as it was.
TEST_F(SettingsFileTest, FailedSaveThrowsAndKeepsTheStore) {
    std::filesystem::create_directories(m_dir.file("vardex.ini/occupied"));
    SettingsStore store;
    store.set("EMAIL", "a@b.ru");
    EXPECT_THROW(SaveSettings(store, ini()), FileError);
    EXPECT_EQ(store.get("EMAIL"), "a@b.ru");
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("vardex.ini/occupied")));
}

// The file may be kept elsewhere, under configuration management, with vardex.ini a
// link to it: a save must change that file, and the link must stay.
TEST_F(SettingsFileTest, SaveThroughALinkWritesItsTargetAndKeepsTheLink) {
    // A relative link resolves from the link's own folder. A chain goes through conf/middle.ini. A
    // dangling link gets its target created. In every case the link's text is unchanged, the
    // target is a regular file at 0600 with the new value, and the directory count proves no
    // temporary file is left beside the target.
    const std::string conf = m_dir.file("conf");
    const struct {
        const char* what;
        std::string link;    // what vardex.ini points to
        std::string middle;  // when set, conf/middle.ini points to this
        std::string target;  // the file that must receive the settings
        bool targetExists;
    } cases[] = {
        {"absolute", conf + "/real.ini", "", conf + "/real.ini", true},
        {"relative", "conf/real.ini", "", conf + "/real.ini", true},
        {"chain", conf + "/middle.ini", "real.ini", conf + "/real.ini", true},
        {"dangling", conf + "/new.ini", "", conf + "/new.ini", false},
        {"dangling chain", "conf/middle.ini", "new.ini", conf + "/new.ini", false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(conf);
        std::filesystem::remove(ini());
        std::filesystem::create_directory(conf);
        // Only existing targets are prepared; chmod to 0644 makes the 0600 after the save visible.
        if (c.targetExists) {
            m_dir.write("conf/real.ini", "EMAIL=old@b.ru\r\n");
            chmod(c.target.c_str(), 0644);
        }
        if (!c.middle.empty()) {
            std::filesystem::create_symlink(c.middle, conf + "/middle.ini");
        }
        std::filesystem::create_symlink(c.link, ini());

        SettingsStore store;
        LoadSettings(store, ini());
        EXPECT_EQ(store.get("EMAIL"), c.targetExists ? "old@b.ru" : "") << c.what;
        store.set("EMAIL", "new@b.ru");
        SaveSettings(store, ini());

        EXPECT_TRUE(std::filesystem::is_symlink(ini())) << c.what;
        EXPECT_EQ(std::filesystem::read_symlink(ini()), c.link) << c.what;
        ASSERT_TRUE(std::filesystem::is_regular_file(c.target)) << c.what;
        EXPECT_NE(ReadFileData(c.target).find("EMAIL=new@b.ru\r\n"), std::string::npos) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(c.target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
        // Nothing but the target (and the middle link) is left beside the target.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(conf),
                                std::filesystem::directory_iterator()),
                  c.middle.empty() ? 1 : 2)
            << c.what;
    }
}

// A link into a missing folder and a link to itself both make the save throw, and the link still
// reads as before.
TEST_F(SettingsFileTest, SaveThroughABrokenLinkFailsAndLeavesTheLink) {
    const struct {
        const char* what;
        std::string link;
    } cases[] = {
        {"target folder missing", m_dir.file("nowhere/vardex.ini")},
        {"loop", m_dir.file("vardex.ini")},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(ini());
        std::filesystem::create_symlink(c.link, ini());
        SettingsStore store;
        store.set("EMAIL", "a@b.ru");
        EXPECT_THROW(SaveSettings(store, ini()), FileError) << c.what;
        EXPECT_EQ(std::filesystem::read_symlink(ini()), c.link) << c.what;
    }
}

// The length 9 keeps the NUL inside the value, since a plain literal would end there. The file
// also has a line ended by a lone CR, a 1 MiB value, an LF-only ending, a line without '=' and a
// last line without any ending. All come back in order with CRLF endings; new keys follow, with
// EMAIL before COUNTP because COUNTP is added by the save.
TEST_F(SettingsFileTest, OddFileLoadsAndSavesBackWithEveryLine) {
    const std::string odd = std::string("NUL=a\0b\r\n", 9) +
                            "BAD=\x98\xFF\rLONG=" + std::string(1 << 20, 'z') +
                            "\nno equals sign\r\nLAST=x";
    m_dir.write("vardex.ini", odd);
    SettingsStore store;
    LoadSettings(store, ini());
    store.set("EMAIL", "noc@operator.ru");
    SaveSettings(store, ini());
    const std::string saved = ReadFileData(ini());
    const std::string expected = std::string("NUL=a\0b\r\n", 9) +
                                 "BAD=\x98\xFF\r\nLONG=" + std::string(1 << 20, 'z') +
                                 "\r\nno equals sign\r\nLAST=x\r\nREQUERYCNT=5\r\n"
                                 "JOTTINGCHECK=1\r\nEMAIL=noc@operator.ru\r\nCOUNTP=5\r\n";
    EXPECT_EQ(saved, expected);
}

// A file one byte over 4 MiB is refused with its path in the message and the store untouched; a
// FIFO is refused too, as it is not a regular file.
TEST_F(SettingsFileTest, OnlyARegularFileOfAFewMegabytesIsRead) {
    std::filesystem::resize_file(m_dir.write("vardex.ini", "EMAIL=a@b.ru\r\n"),
                                 4 * 1024 * 1024 + 1);
    SettingsStore store;
    store.set("EMAIL", "old@b.ru");
    try {
        LoadSettings(store, ini());
        FAIL() << "a 4 MiB settings file was read";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(ini()), std::string::npos) << e.what();
    }
    EXPECT_EQ(store.get("EMAIL"), "old@b.ru");

    std::filesystem::remove(ini());
    ASSERT_EQ(::mkfifo(ini().c_str(), 0600), 0);
    EXPECT_THROW(LoadSettings(store, ini()), FileError);
}

// running was loaded from the old text, and the file changed afterwards. SaveSettingsValues writes
// only the values it is given onto what the file holds now, so the newer EMAIL and FTPSERVER
// survive, and running gets the saved values and the COUNTP default.
TEST_F(SettingsFileTest, SavedValuesKeepWhatChangedInTheFileSinceTheStoreWasLoaded) {
    m_dir.write("vardex.ini", "EMAIL=old@example.ru\r\nLASTCODE=1\r\n");
    SettingsStore running;
    LoadSettings(running, ini());
    m_dir.write("vardex.ini", "EMAIL=new@example.ru\r\nLASTCODE=1\r\nFTPSERVER=ftp.example.ru\r\n");

    SaveSettingsValues(running, {{"LASTCODE", "abc"}, {"LASTDATE", "1700000000"}}, ini());

    EXPECT_EQ(running.get("LASTCODE"), "abc");
    SettingsStore saved;
    LoadSettings(saved, ini());
    EXPECT_EQ(saved.get("EMAIL"), "new@example.ru");
    EXPECT_EQ(saved.get("FTPSERVER"), "ftp.example.ru");
    EXPECT_EQ(saved.get("LASTCODE"), "abc");
    EXPECT_EQ(saved.get("LASTDATE"), "1700000000");
    // The default that the save filled in reaches the running copy too.
    EXPECT_EQ(saved.get("COUNTP"), "5");
    EXPECT_EQ(running.get("COUNTP"), "5");
}

// Each call loads, increments and saves; both counts reaching 100 shows the two threads'
// read-modify-write cycles never overlap.
TEST_F(SettingsFileTest, UpdatesFromTwoThreadsAtOnceLoseNothing) {
    m_dir.write("vardex.ini", "");
    constexpr int kRounds = 100;
    auto count = [&](const char* key) {
        for (int round = 1; round <= kRounds; ++round) {
            UpdateSettingsFile(
                [&](SettingsStore& store) {
                    // "0" + value makes the first round's empty value read as 0, and "0" + "42"
                    // still reads as 42.
                    store.set(key, std::to_string(std::stoi("0" + store.get(key)) + 1));
                },
                ini());
        }
    };
    std::thread first(count, "LASTCODE");
    std::thread second(count, "LASTDATE");
    first.join();
    second.join();
    SettingsStore saved;
    LoadSettings(saved, ini());
    EXPECT_EQ(saved.get("LASTCODE"), std::to_string(kRounds));
    EXPECT_EQ(saved.get("LASTDATE"), std::to_string(kRounds));
}

// In the system folder the administrators' group keeps its right to change the settings
// across saves; a file of its own elsewhere stays the user's alone.
TEST_F(SettingsFileTest, ASaveInTheSystemFolderKeepsTheGroupAndItsRights) {
    // The trailing slash makes the temporary folder's path match the system-folder argument
    // exactly.
    const std::string system = m_dir.path() + "/";
    const gid_t group = 65534;  // nogroup: any group but the user's own
    // uid_t(-1) leaves the owner as it is and changes only the group.
    if (chown(m_dir.path().c_str(), uid_t(-1), group) != 0) {
        GTEST_SKIP() << "the folder cannot be given to nogroup here: " << std::strerror(errno);
    }
    // Inside the system folder the access is 0660 with the folder's group; under another folder it
    // is 0600 with no group.
    EXPECT_EQ(SettingsFileAccessFor(ini(), system).mode, 0660u);
    EXPECT_EQ(SettingsFileAccessFor(ini(), system).group, group);
    EXPECT_EQ(SettingsFileAccessFor(ini(), m_dir.path() + "/other/").mode, 0600u);
    EXPECT_EQ(SettingsFileAccessFor(ini(), m_dir.path() + "/other/").group, std::nullopt);

    m_dir.write("vardex.ini", "EMAIL=a@b.ru\r\n");
    ASSERT_EQ(chmod(ini().c_str(), 0664), 0);
    ASSERT_EQ(chown(ini().c_str(), uid_t(-1), group), 0);
    const SettingsFileAccess access = SettingsFileAccessFor(ini(), system);
    // A file at 0664 is given 0660: the others' read right is dropped, the group's rights kept.
    EXPECT_EQ(access.mode, 0660u);  // others lose what they had
    EXPECT_EQ(access.group, group);
}

TEST_F(SettingsFileTest, DefaultLocationIsTheProgramFolder) {
    // ScopedEnv sets VARDEX_HOME for this scope, and the settings file is looked for under it.
    test::ScopedEnv home("VARDEX_HOME", m_dir.path());
    EXPECT_EQ(SettingsFilePath(), m_dir.path() + "/vardex.ini");
}

}  // namespace
}  // namespace vardex
