#pragma once

#include <chrono>
#include <string>

namespace vardex {

// How long an update of the settings waits for another one before it gives up.
inline constexpr std::chrono::seconds kSettingsLockWait{10};

// An exclusive flock on the folder of the settings file, which every update takes, so that
// the window, the schedule and `vardex config` do not undo each other's changes. flock
// locks belong to the open file description, so two threads of one process exclude each
// other as two processes do. Whoever may read the folder may lock it, and in the shared
// system folder that is every member of the group: past the wait the lock throws FileError
// naming the process that holds it, rather than leaving root's or the service's save
// hanging.
class SettingsFolderLock {
public:
    explicit SettingsFolderLock(const std::string& folder,
                                std::chrono::milliseconds wait = kSettingsLockWait);
    ~SettingsFolderLock();
    SettingsFolderLock(const SettingsFolderLock&) = delete;
    SettingsFolderLock& operator=(const SettingsFolderLock&) = delete;

private:
    int m_fd;
};

// "PID 1234 (flock) пользователя alice" for the process holding a flock on the open file,
// from /proc/locks; empty when it cannot be told.
std::string FlockHolder(int fd);

}  // namespace vardex
