#pragma once

#include "common/clock.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vardex::test {

// A fresh folder under TMPDIR, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes bytes to path()/name and returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
};

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Runs the scope in the given time zone (a TZ value such as "MSK-3").
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnv> m_env;
};

// Makes `now` the present moment of the process for the scope.
class ScopedClock {
public:
    explicit ScopedClock(LocalTime now);
    ~ScopedClock();
    ManualClock& clock() { return *m_clock; }

private:
    std::shared_ptr<ManualClock> m_clock;
};

// The names of everything in a folder, hidden files included, sorted; empty when the
// folder does not exist.
std::vector<std::string> NamesInFolder(const std::string& folder);

// Sets a file's last-write time to a local moment.
void SetLastWriteTime(const std::string& path, LocalTime moment);

}  // namespace vardex::test
