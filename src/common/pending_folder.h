#pragma once

#include <string>
#include <vector>

namespace vardex {

// A folder of files written under a temporary name beside its path, which it gets only
// from commit(), once every file in it is on disk: readers of the path see the older
// folder whole or the new one whole, never a mix. A folder never committed is removed
// with everything in it; one that a killed run left behind is removed by the next run
// for the same path.
class PendingFolder {
public:
    // Creates PATH.tmp-XXXXXX beside the path (mode 0755, whatever the umask), and
    // missing parent folders. A symbolic link at the path is followed (as FollowLinks
    // does): its target is what gets replaced. Only an empty folder, or one that holds
    // nothing but regular files of the given names (what an earlier run wrote), is ever
    // replaced: anything else there (a folder of the user's own, an archive) is refused,
    // so that a mistyped path cannot delete it. Throws FileError naming the path when it
    // is refused, or something other than a folder stands there, or nothing can be created
    // beside it.
    PendingFolder(const std::string& path, std::vector<std::string> ownNames);
    ~PendingFolder();
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    // As the caller named it.
    const std::string& path() const { return m_path; }
    // Where the file of that name is to be written until the commit.
    std::string fileToWrite(const std::string& name) const { return m_tempPath + "/" + name; }
    // Flushes the folder, swaps it with an older folder at the path (or renames it there)
    // and removes the older one. The files must be flushed by their writers. Throws
    // FileError.
    void commit();

private:
    std::string m_path;
    std::string m_target;  // the path with links followed
    std::string m_tempPath;
    bool m_committed = false;
    int m_lockFd = -1;
};

}  // namespace vardex
