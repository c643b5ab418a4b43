/*
 * Checks the file helpers: whole-file reading with and without a size and type check, conditional
 * and atomic writing, an overwrite prompt that records an event, and folder and path utilities.
 * FileError messages name the path and the reason, and several cases match them by substring.
 */
#include "common/files.h"

#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

namespace vardex {
namespace {

using test::FileSizeLimit;

// Counts entries without recursion; directory_iterator skips "." and "..", so an empty folder
// gives 0.
size_t EntriesIn(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(Files, ReadReturnsBytesUnchangedAndMissingFileThrows) {
    test::TempDir dir;
    const std::string bytes("a\0b\r\n\xFF", 6);
    EXPECT_EQ(ReadFileData(dir.write("f", bytes)), bytes);
    EXPECT_THROW(ReadFileData(dir.file("missing")), FileError);
}

// The limit is inclusive: 1000 bytes read, 1001 fail. The sparse 300 MiB file is refused as too
// large though no data was written into it. A link to /dev/zero is refused like the device itself,
// so the type check follows links.
TEST(Files, ReadRegularFileRefusesWhatIsNotASmallRegularFile) {
    test::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = dir.file("sparse");
    std::filesystem::resize_file(dir.write("sparse", ""), 300 * 1024 * 1024);
    std::filesystem::create_symlink("/dev/zero", dir.file("zero-link"));
    const struct {
        std::string path;
        const char* error;  // nullptr: read whole
    } cases[] = {
        {dir.write("exact", std::string(1000, 'x')), nullptr},
        {dir.write("over", std::string(1001, 'x')), "слишком большой: больше 1000 байт"},
        {sparse, "слишком большой"},
        {"/dev/zero", "не является обычным файлом"},
        {dir.file("zero-link"), "не является обычным файлом"},
        {fifo, "не является обычным файлом"},
        {dir.path(), "не является обычным файлом"},
        {dir.file("missing"), "Не удалось открыть файл"},
    };
    for (const auto& c : cases) {
        try {
            const std::string bytes = ReadRegularFile(c.path, 1000);
            EXPECT_EQ(c.error, nullptr) << c.path;
            EXPECT_EQ(bytes.size(), 1000u);
        } catch (const FileError& e) {
            ASSERT_NE(c.error, nullptr) << c.path << ": " << e.what();
            const std::string message = e.what();
            // Every message must hold the path it was given as well as the reason.
            EXPECT_NE(message.find(c.path), std::string::npos) << message;
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        }
    }
}

TEST(Files, WriteFileDataOverwritesOnlyWhenAsked) {
    test::TempDir dir;
    const std::string path = dir.write("f", "old");
    WriteFileData("new", path, false);
    EXPECT_EQ(ReadFileData(path), "old");
    WriteFileData("new", path, true);
    EXPECT_EQ(ReadFileData(path), "new");
    WriteFileData("fresh", dir.file("g"), false);
    EXPECT_EQ(ReadFileData(dir.file("g")), "fresh");
}

// FileSizeLimit caps the file size at 1024 bytes for the scope, so the 100,000-byte write fails
// partway; the old contents must survive and the folder must hold only the original, so no
// temporary is left.
TEST(Files, FailedAtomicWriteLeavesOldFileWholeAndNoTemporaryBehind) {
    test::TempDir dir;
    const std::string path = dir.write("vardex.ini", "OLD=1\r\n");
    {
        FileSizeLimit limit(1024);
        EXPECT_THROW(WriteFileAtomically(path, std::string(100'000, 'x')), FileError);
    }
    EXPECT_EQ(ReadFileData(path), "OLD=1\r\n");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    // A target in a folder that does not exist throws rather than creating the folder.
    EXPECT_THROW(WriteFileAtomically(dir.file("no/such/folder"), "x"), FileError);
}

TEST(Files, AtomicWriteSetsTheRequestedMode) {
    test::TempDir dir;
    const std::string path = dir.file("secret");
    WriteFileAtomically(path, "x", 0600);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The prompt runs only when the file exists. A false answer leaves it unchanged and writes no
// error.log; a true answer overwrites it and appends an [EVENT] record.
TEST(Files, SaveFileAskedAsksBeforeOverwritingAndRecordsTheOverwrite) {
    test::TempDir dir;
    test::ScopedEnv home("VARDEX_HOME", dir.path());
    const std::string path = dir.write("request.xml", "old");
    std::string question;

    EXPECT_FALSE(SaveFileAsked("new", path, [&](const std::string& q) {
        question = q;
        return false;
    }));
    EXPECT_EQ(question, "Файл с именем " + path + " уже существует.\r\nПерезаписать?");
    EXPECT_EQ(ReadFileData(path), "old");
    EXPECT_FALSE(std::filesystem::exists(dir.file("error.log")));

    EXPECT_TRUE(SaveFileAsked("new", path, [](const std::string&) { return true; }));
    EXPECT_EQ(ReadFileData(path), "new");
    EXPECT_NE(ReadFileData(dir.file("error.log")).find("[EVENT]"), std::string::npos);

    bool asked = false;
    EXPECT_TRUE(SaveFileAsked("x", dir.file("fresh"), [&](const std::string&) {
        asked = true;
        return false;
    }));
    EXPECT_FALSE(asked);
}

// An empty path yields "/", and a separator is added only when it is missing.
TEST(Files, TrailingSeparator) {
    EXPECT_EQ(WithTrailingSeparator(""), "/");
    EXPECT_EQ(WithTrailingSeparator("/var/lib"), "/var/lib/");
    EXPECT_EQ(WithTrailingSeparator("/var/lib/"), "/var/lib/");
}

// With TMPDIR unset, TempFolder falls back to "/tmp/"; either way the result ends in a separator.
TEST(Files, TempFolderFollowsTmpdir) {
    {
        test::ScopedEnv tmp("TMPDIR", "/var/tmp");
        EXPECT_EQ(TempFolder(), "/var/tmp/");
    }
    test::ScopedEnv tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(TempFolder(), "/tmp/");
}

// Accepts a path with or without a trailing separator, returns true for a folder that already
// exists, false when a parent is a regular file, and throws on an empty path.
TEST(Files, EnsureFolderCreatesEveryMissingParent) {
    test::TempDir dir;
    const std::string deep = dir.file("a/b/c");
    EXPECT_TRUE(EnsureFolder(deep + "/"));
    EXPECT_TRUE(FolderExists(deep));
    EXPECT_TRUE(EnsureFolder(deep));
    EXPECT_FALSE(EnsureFolder(dir.write("file", "x") + "/sub"));
    try {
        EnsureFolder("");
        ADD_FAILURE() << "an empty path must throw";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Не могу создать папку");
    }
}

// A missing file or empty path gives 0 rather than throwing, so 0 alone does not tell an empty
// file from an absent one.
TEST(Files, FileSizeAndFolderTests) {
    test::TempDir dir;
    EXPECT_EQ(FileSizeOf(dir.write("f", "12345")), 5u);
    EXPECT_EQ(FileSizeOf(dir.file("missing")), 0u);
    EXPECT_EQ(FileSizeOf(""), 0u);
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_FALSE(FolderExists(dir.file("f")));
    EXPECT_FALSE(FolderExists(""));
}

// FolderOf gives "/" for a file at the root and "." for a bare name, never an empty string.
TEST(Files, PathParts) {
    EXPECT_EQ(FileNameOf("/srv/reestr/R_20240101120000.zip"), "R_20240101120000.zip");
    EXPECT_EQ(FileNameOf("plain"), "plain");
    EXPECT_EQ(FolderOf("/srv/reestr/R_1.zip"), "/srv/reestr");
    EXPECT_EQ(FolderOf("/R_1.zip"), "/");
    EXPECT_EQ(FolderOf("R_1.zip"), ".");
}

}  // namespace
}  // namespace vardex
