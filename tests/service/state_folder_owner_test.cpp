#include "service/state_folder_owner.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace vardex {
namespace {

// Root starting the loop in a terminal beside the service would hold a lock of its own
// and fetch a second time; only the state folder's owner runs the loop there.
TEST(StateFolderOwner, OnlyTheOwnerOfTheSystemStateFolderRunsTheLoop) {
    test::TempDir dir;
    const std::string own = dir.file("own/");
    const std::string others = dir.file("others/");
    std::filesystem::create_directory(own);
    std::filesystem::create_directory(others);
    constexpr uid_t kNobody = 65534;
    if (::chown(others.c_str(), kNobody, kNobody) != 0) {
        GTEST_SKIP() << "a folder of another user needs root";
    }
    const auto refusal = [](const std::string& state, bool system) {
        return LoopRefusalForStateFolder({"/usr/bin/", "/etc/vardex/", state, system});
    };
    EXPECT_EQ(refusal(own, true), std::nullopt);
    EXPECT_EQ(refusal(others, false), std::nullopt) << "a portable install";
    EXPECT_EQ(refusal(dir.file("missing/"), true), std::nullopt);
    const auto refused = refusal(others, true);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "Папка состояния " + others +
                            " принадлежит пользователю nobody: расписание на этом компьютере "
                            "выполняет служба (systemctl start SrvVardex); чтобы запустить его в "
                            "терминале, остановите службу и выполните sudo -u nobody vardex");
}

// Root's fetch on a packaged system runs as the service's user; nothing changes for anybody
// else or anywhere else.
TEST(StateFolderOwner, RootsFetchRunsAsTheOwnerOfTheSystemStateFolder) {
    test::TempDir dir;
    const std::string rootsOwn = dir.file("root/");
    const std::string services = dir.file("service/");
    std::filesystem::create_directory(rootsOwn);
    std::filesystem::create_directory(services);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() != 0 || ::chown(services.c_str(), kNobody, kNobody) != 0) {
        GTEST_SKIP() << "a folder of another user needs root";
    }
    const struct {
        std::string state;
        bool system;
        uid_t caller;
        std::optional<uid_t> user;
    } cases[] = {
        {services, true, 0, kNobody},
        {services, true, 1000, std::nullopt},  // not root: runs as itself
        {services, false, 0, std::nullopt},    // a portable install
        {rootsOwn, true, 0, std::nullopt},     // the state is root's own
        {dir.file("missing/"), true, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceUserForRoot({"/usr/bin/", "/etc/vardex/", c.state, c.system}, c.caller),
                  c.user)
            << c.state << " " << c.system << " " << c.caller;
    }
}

}  // namespace
}  // namespace vardex
