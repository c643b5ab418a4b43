/*
 * Test helpers that hold a piece of process state for a scope and then put it back: a temporary
 * folder, an environment variable, the TZ zone and the process clock. Folder listing and file-time
 * setting are also here. Each class makes or saves its state in the constructor and undoes it in
 * the destructor, so nested scopes unwind in reverse order. ScopedTimeZone builds on ScopedEnv and
 * calls tzset after each change so the C library sees the new TZ.
 */
#include "support/temp_dir.h"

#include "common/date_time.h"
#include "common/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vardex::test {

TempDir::TempDir() {
    // The pattern is appended straight to TempFolder() with no separator added.
    std::string pattern = TempFolder() + "vardex-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // A failure is recorded as a test failure, not thrown, so the test goes on.
    if (!::mkdtemp(buffer.data())) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    }
    m_path = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner rights are added back first, so a folder whose rights a test removed can still be
    // emptied. Errors are ignored, so the destructor never throws.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return m_path + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    // The temporary stream closes at the end of the statement, so the file is complete when its
    // path is returned; a failed open is not reported.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The old value is saved before the change, so the destructor can restore it, or unset the
// variable when it had none.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) {
        m_old = old;
    }
    if (value) {
        ::setenv(m_name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_old) {
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz) {
    // emplace here and reset in the destructor tie the ScopedEnv to this scope, with tzset run
    // after the change in both directions.
    m_env.emplace("TZ", tz);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    m_env.reset();
    tzset();
}

ScopedClock::ScopedClock(LocalTime now) : m_clock(std::make_shared<ManualClock>(now)) {
    // Every Clock::instance user in the process sees this manual clock until the destructor calls
    // setInstance(nullptr).
    Clock::setInstance(m_clock);
}

ScopedClock::~ScopedClock() {
    Clock::setInstance(nullptr);
}

std::vector<std::string> NamesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload keeps a missing folder from throwing; the loop then runs zero times.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void SetLastWriteTime(const std::string& path, LocalTime moment) {
    // In seconds, not nanoseconds: a time past 2262 is a case to test.
    struct timespec times[2];
    // Whole seconds come from LocalToUnixSeconds and the milliseconds are added as nanoseconds: a
    // moment at 250 ms gets tv_nsec 250000000. Both the access time and the modification time get
    // the same value.
    times[0].tv_sec = times[1].tv_sec = time_t(LocalToUnixSeconds(moment));
    times[0].tv_nsec = times[1].tv_nsec = long(SplitLocal(moment).millisecond) * 1'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace vardex::test
