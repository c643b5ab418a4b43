/*
 * Tests ServiceWritableFolders, which lists the folders the service must be allowed to write. The
 * list starts with the machine store from VARDEX_MACHINE_STORE, or "/etc/vardex/certs" when that
 * is unset, then takes folders from the log, archive and metrics settings in that order.
 */
#include "service/service_folders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(ServiceFolders, TakesTheStoreTheLogFolderTheArchiveFoldersAndTheMetricsFolder) {
    // The log and metrics files give their parent folder. Archive folders are kept as written,
    // trailing slash included. A relative value names nothing and is left out.
    const struct {
        std::optional<std::string> machineStore;
        std::vector<std::pair<std::string, std::string>> settings;
        std::vector<std::string> folders;
    } cases[] = {
        {std::nullopt, {}, {"/etc/vardex/certs"}},
        {"/srv/certs",
         {{"FILELOG", "/var/log/vardex/vardex.log"},
          {"REESTRDIR1", "/srv/Реестр"},
          {"REESTRDIR3", "/srv/r3/"},
          {"METRICSFILE", "/var/lib/node-exporter/vardex.prom"}},
         {"/srv/certs", "/var/log/vardex", "/srv/Реестр", "/srv/r3/", "/var/lib/node-exporter"}},
        // Relative to whatever folder the service starts in: nothing to name.
        {"/srv/certs", {{"FILELOG", "vardex.log"}, {"REESTRDIR2", "reestr"}}, {"/srv/certs"}},
        {"/srv/certs",
         {{"FILELOG", "logs/vardex.log"}, {"METRICSFILE", "vardex.prom"}},
         {"/srv/certs"}},
    };
    for (const auto& c : cases) {
        // Set or unset for this case only and restored when the iteration ends.
        test::ScopedEnv store("VARDEX_MACHINE_STORE", c.machineStore);
        // A fresh settings store for each case, so no key carries over.
        SettingsStore settings;
        for (const auto& [key, value] : c.settings) {
            settings.set(key, value);
        }
        EXPECT_EQ(ServiceWritableFolders(settings), c.folders)
            << testing::PrintToString(c.settings);
    }
}

}  // namespace
}  // namespace vardex
