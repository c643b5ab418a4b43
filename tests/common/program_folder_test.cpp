#include "common/program_folder.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// A portable install keeps everything beside the executable (or in VARDEX_HOME); one in
// a system folder follows the file-system hierarchy unless VARDEX_HOME says otherwise.
TEST(ProgramFolders, FollowTheInstallUnlessVardexHomeIsSet) {
    const struct {
        std::string executable;
        std::optional<std::string> home;
        ProgramFolders expected;
    } cases[] = {
        {"/opt/vardex/vardex",
         std::nullopt,
         {"/opt/vardex/", "/opt/vardex/", "/opt/vardex/", false}},
        {"/usr/bin/vardex", std::nullopt, {"/usr/bin/", "/etc/vardex/", "/var/lib/vardex/", true}},
        {"/usr/local/bin/vardex",
         std::nullopt,
         {"/usr/local/bin/", "/etc/vardex/", "/var/lib/vardex/", true}},
        {"/usr/bin/vardex",
         std::string("/srv/vardex"),
         {"/srv/vardex/", "/srv/vardex/", "/srv/vardex/", false}},
        {"/opt/vardex/vardex",
         std::string(""),
         {"/opt/vardex/", "/opt/vardex/", "/opt/vardex/", false}},
        // Only the folders themselves count, not their subfolders.
        {"/usr/bin/vardex-1/vardex",
         std::nullopt,
         {"/usr/bin/vardex-1/", "/usr/bin/vardex-1/", "/usr/bin/vardex-1/", false}},
    };
    for (const auto& c : cases) {
        const ProgramFolders folders = FoldersFor(c.executable, c.home);
        EXPECT_EQ(folders.program, c.expected.program) << c.executable;
        EXPECT_EQ(folders.settings, c.expected.settings) << c.executable;
        EXPECT_EQ(folders.state, c.expected.state) << c.executable;
        EXPECT_EQ(folders.system, c.expected.system) << c.executable;
    }
}

}  // namespace
}  // namespace vardex
