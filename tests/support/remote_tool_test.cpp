/*
 * Checks how FindRemoteTool picks the remote-assistance command, and how RemoteAssistanceNotice is
 * wrapped and worded.
 */
#include "support/remote_tool.h"

#include "common/files.h"
#include "common/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vardex {
namespace {

using Command = std::vector<std::string>;

// The order is checked step by step. With no setting and no installed tool there is no command.
// The RemoteControl file counts only once it is executable. After that, each REMOTETOOL setting
// wins over the installed tool and is split into words.
TEST(RemoteTool, TheSettingComesFirstThenTheInstalledToolThenNothing) {
    test::TempDir dir;
    SettingsStore settings;
    EXPECT_FALSE(FindRemoteTool(settings, dir.path()));

    EnsureFolder(dir.file("RemoteControl"));
    dir.write("RemoteControl/RemoteControl", "#!/bin/sh\n");
    EXPECT_FALSE(FindRemoteTool(settings, dir.path())) << "not executable";
    ::chmod(dir.file("RemoteControl/RemoteControl").c_str(), 0755);
    EXPECT_EQ(FindRemoteTool(settings, dir.path()),
              Command{dir.file("RemoteControl/RemoteControl")});

    // Each setting is split like a shell command line: quotes and backslashes group words and are
    // dropped. A semicolon stays inside its word, as in "x;", so it does not separate commands.
    const struct {
        const char* setting;
        Command command;
    } cases[] = {
        {"rustdesk", {"rustdesk"}},
        {"  /opt/tool/run --id 5 ", {"/opt/tool/run", "--id", "5"}},
        {"\"/opt/my tool/run\" 'a b' c\\ d", {"/opt/my tool/run", "a b", "c d"}},
        {"x; rm -rf /", {"x;", "rm", "-rf", "/"}},
    };
    for (const auto& c : cases) {
        settings.set("REMOTETOOL", c.setting);
        EXPECT_EQ(FindRemoteTool(settings, dir.path()), c.command) << c.setting;
    }
}

TEST(RemoteTool, TheNoticeIsWrappedAndPromisesNoDownload) {
    const std::string notice = RemoteAssistanceNotice();
    std::string lines = notice;
    std::erase(lines, '\r');
    // CR is removed first, so each line is measured in UTF-8 characters without its CRLF ending.
    for (const std::string& line : Split(lines, '\n')) {
        EXPECT_LE(Utf8Length(line), 60u) << line;
    }
    EXPECT_EQ(notice.find("загружена с Интернета"), std::string::npos);
    EXPECT_NE(notice.find("\r\n\r\nРекомендуем отказаться"), std::string::npos);
}

}  // namespace
}  // namespace vardex
