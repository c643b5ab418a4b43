/*
 * Checks the download limits: how the archive-size cap and the free-space margin are read from
 * settings in megabytes, how large a result answer may be for a given cap, and how IncomingArchive
 * enforces both while Base64 text is appended. IncomingArchive takes the limits at construction
 * and asks the freeSpace callback about its folder before writing and again during appends. It
 * throws DownloadLimitError when either limit is crossed and leaves no partial file. It also
 * refuses any folder that resolves into the machine certificate store.
 */
#include "exchange/download_limits.h"

#include "common/files.h"
#include "exchange/archive_file.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vardex {
namespace {

// Every size below is a count of these units, so setting values and byte counts compare directly.
constexpr std::uint64_t MB = DownloadLimits::kMegabyte;

TEST(DownloadLimits, AreReadInMegabytesAndFallBackToTheDefaultsWhenUnreadable) {
    // Per the rows: blank text gives the defaults, surrounding spaces are trimmed, and zero is
    // taken as a margin but not as a cap. 16777216 is the largest margin accepted, while 16777217
    // falls back like any unreadable text.
    const struct {
        std::string maxArchiveSize;
        std::string minFreeSpace;
        std::uint64_t maxArchiveBytes;
        std::uint64_t minFreeBytes;
    } cases[] = {
        {"", "", 4096 * MB, 512 * MB},
        {"1", "0", 1 * MB, 0},
        {" 20000 ", "16777216", 20000 * MB, 16777216 * MB},
        // No archive can be allowed none at all, nor any negative size.
        {"0", "-1", 4096 * MB, 512 * MB},
        {"4 ГБ", "16777217", 4096 * MB, 512 * MB},
    };
    for (const auto& c : cases) {
        // A fresh store per row keeps one row's values from reaching the next.
        SettingsStore settings;
        settings.set(keys::MaxArchiveSize, c.maxArchiveSize);
        settings.set(keys::MinFreeSpace, c.minFreeSpace);
        const DownloadLimits limits = ReadDownloadLimits(settings);
        EXPECT_EQ(limits.maxArchiveBytes, c.maxArchiveBytes) << c.maxArchiveSize;
        EXPECT_EQ(limits.minFreeBytes, c.minFreeBytes) << c.minFreeSpace;
    }
}

TEST(DownloadLimits, TheLargestAnswerHoldsTheLargestArchiveWithLineBreaks) {
    DownloadLimits limits;
    // A 3 MB cap means 4 MB of Base64, in 4 MB / 64 = 65536 lines whose CR LF pairs add 131072
    // bytes, which is 4 MB / 32; the upper bound is only a loose ceiling.
    limits.maxArchiveBytes = 3 * MB;
    // 4 MB of Base64 with CR LF after every 64 characters is 4.125 MB.
    EXPECT_GT(LargestResultAnswer(limits), 4 * MB + 4 * MB / 32);
    EXPECT_LT(LargestResultAnswer(limits), 4 * MB + 64 * MB);
}

// 3 MB of zero bytes as Base64.
std::string ZerosAsBase64(std::uint64_t megabytes) {
    // Four Base64 characters carry three bytes and 'A' stands for six zero bits, so megabytes * MB
    // / 3 * 4 characters decode to that many megabytes of zeros; the division is exact here
    // because only 3 and 48 are passed.
    return std::string(megabytes * MB / 3 * 4, 'A');
}

TEST(IncomingArchiveLimits, TheDiskFillingDuringTheDownloadStopsItAndLeavesNoFile) {
    test::TempDir dir;
    std::vector<std::string> asked;
    std::uint64_t free = 1024 * MB;
    DownloadLimits limits;
    limits.minFreeBytes = 512 * MB;
    // The callback records every folder it is asked about and reports whatever free holds at that
    // moment, so the test can shrink the disk mid-download.
    limits.freeSpace = [&](const std::string& folder) {
        asked.push_back(folder);
        return free;
    };
    {
        IncomingArchive archive(dir.path(), limits);
        ASSERT_EQ(asked, std::vector<std::string>{dir.path()});  // before the first byte
        archive.append(ZerosAsBase64(48));
        ASSERT_GT(asked.size(), 1u);  // asked again while writing
        // 511 MB is one below the 512 MB margin, so a check during the following appends must
        // throw.
        free = 511 * MB;
        try {
            for (int i = 0; i < 64; ++i) {
                archive.append(ZerosAsBase64(3));
            }
            FAIL() << "the download went on with the disk short of space";
        } catch (const DownloadLimitError& e) {
            // The message names the folder, the free space, the margin and the setting behind it.
            EXPECT_EQ(std::string(e.what()),
                      "На диске папки " + dir.path() +
                          " свободно 511 МБ, меньше запаса 512 МБ (MINFREESPACE), загрузка "
                          "архива прервана");
        }
    }
    // Leaving the block destroys the failed archive, and no file of it may remain.
    EXPECT_EQ(test::NamesInFolder(dir.path()), std::vector<std::string>{});

    free = 100 * MB;
    // With 100 MB free the constructor itself refuses, before any file is made.
    EXPECT_THROW(IncomingArchive(dir.path(), limits), DownloadLimitError);
    EXPECT_EQ(test::NamesInFolder(dir.path()), std::vector<std::string>{});

    limits.minFreeBytes = 0;  // no margin: the disk is never asked
    asked.clear();
    IncomingArchive unchecked(dir.path(), limits);
    unchecked.append(ZerosAsBase64(48));
    EXPECT_EQ(asked, std::vector<std::string>{});
}

TEST(IncomingArchiveLimits, AnArchiveOfExactlyTheLimitIsTakenAndOneByteMoreIsNot) {
    test::TempDir dir;
    DownloadLimits limits;
    limits.maxArchiveBytes = 3 * MB;
    limits.minFreeBytes = 0;
    {
        IncomingArchive archive(dir.path(), limits);
        archive.append(ZerosAsBase64(3));
        // size() counts decoded bytes: the 4 MB of text give exactly 3 MB, equal to the cap, which
        // is still accepted.
        EXPECT_EQ(archive.size(), 3 * MB);
        // "AAAA" decodes to 3 more bytes and takes the total past the cap.
        EXPECT_THROW(archive.append("AAAA"), DownloadLimitError);
    }
    EXPECT_EQ(test::NamesInFolder(dir.path()), std::vector<std::string>{});
}

// Whoever may change the slot folders must not make the service write archives beside the
// operator's keys: neither into the store nor into a folder under it, however named.
TEST(IncomingArchiveFolder, NeverInsideTheCertificateStore) {
    test::TempDir dir;
    const std::string store = dir.file("certs");
    std::filesystem::create_directory(store);
    std::filesystem::create_directory_symlink(store, dir.file("alias"));
    // The store is named with a trailing slash, so the comparison must not depend on how the path
    // is spelled.
    test::ScopedEnv machineStore("VARDEX_MACHINE_STORE", store + "/");
    // Each spelling reaches the store: the path itself, with a slash, a folder below it that does
    // not exist yet, a symlinked alias and a detour through "..".
    for (const std::string& folder : {store, store + "/", store + "/sub/new", dir.file("alias/x"),
                                      dir.file("certs/../certs")}) {
        EXPECT_THROW(IncomingArchive archive(folder), FileError) << folder;
    }
    EXPECT_EQ(test::NamesInFolder(store), std::vector<std::string>{});
    // A sibling whose name only begins with the store's name is accepted, so whole path components
    // are compared, not text prefixes.
    IncomingArchive beside(dir.file("certs-archives"));
}

}  // namespace
}  // namespace vardex
