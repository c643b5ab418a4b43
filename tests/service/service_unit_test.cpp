/*
 * Tests ServiceUnitText, which writes the systemd unit file for the program's service from the
 * executable path, a description and the folders it writes to, and UnitExecPath, which escapes a
 * path for ExecStart. The tests check the exact text, quoting and percent doubling, refusal of
 * unusable paths by throwing UnitPathError, and normalizing and de-duplicating of writable
 * folders. They also check that PrivateTmp or ProtectHome is dropped when it would hide a written
 * folder. When systemd-analyze is installed, they run it on written units.
 */
#include "service/service_unit.h"
#include "common/files.h"
#include "service/command_runner.h"
#include "service/service_identity.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <sstream>

namespace vardex {
namespace {

// Returns, in order, the rest of each line that starts with the prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line.substr(prefix.size()));
        }
    }
    return lines;
}

TEST(ServiceUnit, RunsTheExecutableAsARestartedNotifyServiceWithItsFoldersWritable) {
    // The executable's own folder is always the first writable path. Each path is quoted and
    // prefixed with "-", which tells systemd to ignore a folder that does not exist.
    EXPECT_EQ(ServiceUnitText("/opt/vardex/vardex", kServiceDisplayName,
                              {"/etc/vardex/certs", "/var/log/vardex", "/srv/reestr"}),
              "[Unit]\n"
              "Description=Обмен данными с Роскомнадзором по запрещенным сайтам\n"
              "After=network-online.target\n"
              "Wants=network-online.target\n"
              "StartLimitIntervalSec=0\n"
              "\n"
              "[Service]\n"
              "Type=notify\n"
              "ExecStart=/opt/vardex/vardex\n"
              "Restart=on-failure\n"
              "RestartSec=5min\n"
              "NotifyAccess=main\n"
              "RuntimeDirectory=vardex\n"
              "RuntimeDirectoryMode=0700\n"
              "NoNewPrivileges=yes\n"
              "ProtectSystem=full\n"
              "ReadWritePaths=\"-/opt/vardex\"\n"
              "ReadWritePaths=\"-/etc/vardex/certs\"\n"
              "ReadWritePaths=\"-/var/log/vardex\"\n"
              "ReadWritePaths=\"-/srv/reestr\"\n"
              "PrivateTmp=yes\n"
              "ProtectHome=read-only\n"
              "\n"
              "[Install]\n"
              "WantedBy=multi-user.target\n");
}

TEST(ServiceUnit, WritesPathsAsSystemdReadsThem) {
    // A space makes the whole path double-quoted, and each "%" is doubled because systemd expands
    // % specifiers.
    const struct {
        std::string exe;
        std::string execStart;
    } cases[] = {
        {"/opt/vardex/vardex", "/opt/vardex/vardex"},
        {"/opt/Обмен данными/vardex", "\"/opt/Обмен данными/vardex\""},
        {"/opt/100%/vardex", "/opt/100%%/vardex"},
        {"/opt/a b/%n/vardex", "\"/opt/a b/%%n/vardex\""},
        {"/opt/$HOME;x/vardex", "/opt/$HOME;x/vardex"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnitExecPath(c.exe), c.execStart) << c.exe;
        EXPECT_EQ(LinesStartingWith(ServiceUnitText(c.exe, "d", {}), "ExecStart="),
                  std::vector<std::string>{c.execStart})
            << c.exe;
    }
    // The folder loses its trailing slash, has its "%" doubled and is quoted because of the space.
    EXPECT_EQ(LinesStartingWith(ServiceUnitText("/opt/v/vardex", "d", {"/srv/100% архив/"}),
                                "ReadWritePaths="),
              (std::vector<std::string>{"\"-/opt/v\"", "\"-/srv/100%% архив\""}));
}

TEST(ServiceUnit, RefusesPathsThatWouldChangeTheUnit) {
    // Bytes that are not UTF-8 (a name made in Windows-1251, an overlong "/", a cut
    // sequence) make systemd refuse the whole unit.
    for (const std::string bad : {"vardex", "", "/opt/a\"b/vardex", "/opt/a'b/vardex",
                                  "/opt/a\\b/vardex", "/opt/x\nExecStartPre=/bin/rm/vardex",
                                  "/opt/a\tb/vardex", "/opt/\xce\xe1\xec\xe5\xed/vardex",
                                  "/opt/a\xc0\xaf"
                                  "b/vardex",
                                  "/opt/\xd0/vardex", "/opt/\xed\xa0\x80/vardex"}) {
        EXPECT_THROW(ServiceUnitText(bad, "d", {}), UnitPathError) << bad;
        // The empty string is skipped for folders, because an empty folder is ignored rather than
        // refused, as a later test shows.
        if (!bad.empty()) {
            EXPECT_THROW(ServiceUnitText("/opt/v/vardex", "d", {bad}), UnitPathError) << bad;
        }
    }
    try {
        ServiceUnitText("/opt/\xce\xe1\xec\xe5\xed/vardex", "d", {});
        ADD_FAILURE() << "a path in Windows-1251 was taken";
    } catch (const UnitPathError& e) {
        // The message starts with the path, with each of the five non-UTF-8 bytes shown as '?',
        // and it names UTF-8.
        EXPECT_EQ(std::string(e.what()).rfind("Путь /opt/" + std::string(5, '?') + "/vardex ", 0),
                  0u)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
    }
}

// "ReadWritePaths=-/" would let the service write anywhere.
TEST(ServiceUnit, RefusesTheRootAsAWritableFolder) {
    // The root is refused however it is spelled: "/", "//", "/srv/..", "/.", or an executable
    // whose own folder is the root, including through "..".
    const struct {
        std::string exe;
        std::vector<std::string> folders;
    } cases[] = {
        {"/opt/v/vardex", {"/"}},
        {"/opt/v/vardex", {"/srv/a", "//"}},
        {"/opt/v/vardex", {"/srv/.."}},
        {"/opt/v/vardex", {"/."}},
        {"/vardex", {}},
        {"/opt/../vardex", {}},
    };
    for (const auto& c : cases) {
        try {
            ServiceUnitText(c.exe, "d", c.folders);
            ADD_FAILURE() << c.exe << " " << testing::PrintToString(c.folders);
        } catch (const UnitPathError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Корневую папку / нельзя", 0), 0u) << e.what();
        }
    }
    // "/srv/a/.." resolves to "/srv", which is allowed.
    EXPECT_EQ(
        LinesStartingWith(ServiceUnitText("/opt/v/vardex", "d", {"/srv/a/.."}), "ReadWritePaths="),
        (std::vector<std::string>{"\"-/opt/v\"", "\"-/srv\""}));
}

TEST(ServiceUnit, NamesEachWritableFolderOnceInItsPlainForm) {
    // "" is skipped. "/opt/v/" repeats the executable's folder, and "/srv/a//" and "/srv/./x/../a"
    // both reduce to "/srv/a". Each folder appears once, in order of first appearance.
    EXPECT_EQ(LinesStartingWith(
                  ServiceUnitText("/opt/v/vardex", "d",
                                  {"/opt/v/", "", "/srv/a", "/srv/a//", "/srv/./x/../a", "/srv/b"}),
                  "ReadWritePaths="),
              (std::vector<std::string>{"\"-/opt/v\"", "\"-/srv/a\"", "\"-/srv/b\""}));
}

// The private /tmp and the read-only home folders must not hide or lock a folder the
// program writes to.
TEST(ServiceUnit, KeepsTmpAndHomeOpenWhenTheProgramWritesThere) {
    // Folders under /tmp or /var/tmp, after resolving "..", drop PrivateTmp; "/tmpfiles" is not
    // under /tmp. Folders under /home, /root or /run/user drop ProtectHome; "/homework" does not.
    const struct {
        std::string exe;
        std::vector<std::string> folders;
        bool privateTmp;
        bool protectHome;
    } cases[] = {
        {"/opt/v/vardex", {"/srv/a"}, true, true},
        {"/opt/v/vardex", {"/tmp/archives"}, false, true},
        {"/opt/v/vardex", {"/var/tmp"}, false, true},
        {"/tmp/v/vardex", {}, false, true},
        {"/opt/v/vardex", {"/tmpfiles/a"}, true, true},
        {"/opt/v/vardex", {"/srv/../tmp/a"}, false, true},
        {"/opt/v/vardex", {"/home/noc/reestr"}, true, false},
        {"/home/noc/vardex/vardex", {}, true, false},
        {"/opt/v/vardex", {"/root/reestr"}, true, false},
        {"/opt/v/vardex", {"/run/user/1000/x"}, true, false},
        {"/opt/v/vardex", {"/homework"}, true, true},
        {"/opt/v/vardex", {"/srv/../home/noc"}, true, false},
    };
    for (const auto& c : cases) {
        const std::string unit = ServiceUnitText(c.exe, "d", c.folders);
        EXPECT_EQ(LinesStartingWith(unit, "PrivateTmp=").size(), c.privateTmp ? 1u : 0u)
            << c.exe << " " << testing::PrintToString(c.folders);
        EXPECT_EQ(LinesStartingWith(unit, "ProtectHome=").size(), c.protectHome ? 1u : 0u)
            << c.exe << " " << testing::PrintToString(c.folders);
    }
}

// systemd's own parser: every key known, every value readable, the executable found.
TEST(ServiceUnit, SystemdAcceptsTheWrittenUnit) {
    // Skips rather than fails on machines without the tool.
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    test::TempDir dir;
    // The folder name holds spaces, a percent sign before a letter, a "$" and a ";", so the
    // escaping is checked by systemd's own parser.
    const std::string oddFolder = dir.file("Обмен данными/100%n $x;y");
    std::filesystem::create_directories(oddFolder);
    // A real executable is copied in, because verify checks that the ExecStart program exists.
    std::filesystem::copy_file("/bin/true", oddFolder + "/true");

    for (const std::string& exe : {std::string("/bin/true"), oddFolder + "/true"}) {
        // The unit file is named after the service, as systemd expects.
        const std::string unit = dir.file(std::string(kServiceName) + ".service");
        WriteFileAtomically(unit, ServiceUnitText(exe, kServiceDisplayName,
                                                  {"/etc/vardex/certs", oddFolder, "/srv/a b"}));
        const CommandResult result =
            ProcessCommandRunner().run({"/usr/bin/systemd-analyze", "verify", unit});
        EXPECT_EQ(result.exitCode, 0) << exe << "\n" << result.output;
        // Any mention of the service name in the output is treated as a complaint about the unit.
        EXPECT_EQ(result.output.find(kServiceName), std::string::npos) << exe << "\n"
                                                                       << result.output;
    }
}

}  // namespace
}  // namespace vardex
