/*
 * Runs UploadFileByFtp against a local fake FTP server whose files live under a temporary root and
 * whose received commands go to a log. The tests check the stored bytes and the order of logged
 * commands. They cover a binary transfer in active mode, overwriting, empty files, unusual names
 * and the login folder. Folder and login failures, a missing local file and an unreachable host
 * must raise errors.
 */
#include "delivery/ftp_upload.h"

#include "common/files.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"
#include "support/fake_servers.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace vardex {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every byte value, with CR LF and lone LF among them, so that a text-mode transfer
// would show.
std::string BinaryBytes() {
    // The header bytes mix CR LF, lone LF, lone CR and 0x1a, so any line-ending or end-of-file
    // translation changes the uploaded file.
    std::string bytes = "PK\r\n\n\r\x1a";
    // 3000 bytes cycle through all 256 values more than eleven times.
    for (int i = 0; i < 3000; ++i) {
        bytes += char(i % 256);
    }
    return bytes;
}

class FtpUploadTest : public ::testing::Test {
protected:
    // The root directory is the fake server's file tree, so the target folder must exist before
    // any upload can land in it.
    FtpUploadTest() { std::filesystem::create_directories(root.path() + "/incoming/rkn"); }

    SettingsStore SettingsFor(const test::FakeFtpServer& server) {
        SettingsStore settings;
        settings.set(keys::FtpServer, "127.0.0.1");
        settings.set(keys::FtpPort, std::to_string(server.port()));
        settings.set(keys::FtpUserName, "rkn");
        settings.set(keys::FtpPassword, EncodeStoredPassword("Секрет-7"));
        settings.set(keys::FtpDir, "/incoming/rkn");
        return settings;
    }

    std::string Uploaded(const std::string& name) {
        return ReadFileData(root.path() + "/incoming/rkn/" + name);
    }

    // Local files to upload, kept apart from the server's tree so a read from root proves a
    // transfer happened.
    test::TempDir local;
    test::TempDir root;
    test::TempDir logs;
    // Members initialize in declaration order, so logs exists before this path is built from it.
    const std::string log = logs.file("commands.log");
};

TEST_F(FtpUploadTest, FileLandsUnderItsNameInTheFolderInBinary) {
    // The server accepts only this user and password, matching what SettingsFor stores.
    test::FakeFtpServer server(root.path(), log, "rkn", "Секрет-7");
    const std::string path = local.write("R_20240101120000.zip", BinaryBytes());
    EXPECT_TRUE(UploadFileByFtp(SettingsFor(server), path));
    EXPECT_EQ(Uploaded("R_20240101120000.zip"), BinaryBytes());

    const std::string commands = server.commands();
    EXPECT_THAT(commands, HasSubstr("USER rkn\n"));
    EXPECT_THAT(commands, HasSubstr("TYPE I\n"));
    EXPECT_THAT(commands, HasSubstr("CWD /incoming/rkn\n"));
    EXPECT_THAT(commands, HasSubstr("STOR R_20240101120000.zip\n"));
    // Data must flow over an active-mode connection that the client announces with EPRT or PORT;
    // passive commands must never be sent.
    EXPECT_THAT(commands, ::testing::ContainsRegex("(EPRT|PORT) "));
    EXPECT_THAT(commands, Not(HasSubstr("PASV")));
    EXPECT_THAT(commands, Not(HasSubstr("EPSV")));
    // find returns npos for a missing command, so each comparison also fails when the later
    // command is absent; login must finish before the folder change and the folder change before
    // the store.
    EXPECT_LT(commands.find("PASS"), commands.find("CWD"));
    EXPECT_LT(commands.find("CWD"), commands.find("STOR"));
    // The session must end with QUIT as the last logged command.
    EXPECT_TRUE(commands.ends_with("QUIT\n")) << commands;
}

TEST_F(FtpUploadTest, ASecondUploadReplacesTheFirstAndAnEmptyFileArrivesEmpty) {
    test::FakeFtpServer server(root.path(), log, "rkn", "Секрет-7");
    const std::string path = local.write("R_20240101120000.zip", BinaryBytes());
    ASSERT_TRUE(UploadFileByFtp(SettingsFor(server), path));
    // Same local path with shorter content; the remote copy must be replaced outright, not left
    // with the old tail.
    local.write("R_20240101120000.zip", "short");
    ASSERT_TRUE(UploadFileByFtp(SettingsFor(server), path));
    EXPECT_EQ(Uploaded("R_20240101120000.zip"), "short");

    // A zero-byte file must still create the remote file.
    ASSERT_TRUE(UploadFileByFtp(SettingsFor(server), local.write("empty.zip", "")));
    EXPECT_TRUE(std::filesystem::exists(root.path() + "/incoming/rkn/empty.zip"));
    EXPECT_EQ(Uploaded("empty.zip"), "");
}

TEST_F(FtpUploadTest, NamesThatNeedEscapingAndTheLoginFolder) {
    test::FakeFtpServer server(root.path(), log, "rkn", "Секрет-7");
    SettingsStore settings = SettingsFor(server);
    // An empty folder setting means no CWD, so the file is stored in the folder the login lands
    // in, here the server root.
    settings.set(keys::FtpDir, "");
    // Spaces, '#', '%', ';' and non-ASCII letters must pass through the STOR argument unchanged.
    const std::string name = "Реестр #1 100% ;a.zip";
    ASSERT_TRUE(UploadFileByFtp(settings, local.write(name, "data")));
    EXPECT_EQ(ReadFileData(root.path() + "/" + name), "data");
    EXPECT_THAT(server.commands(), Not(HasSubstr("CWD")));
    EXPECT_THAT(server.commands(), HasSubstr("STOR " + name + "\n"));
}

TEST_F(FtpUploadTest, FolderFailuresStoreNothingAndCarryTheReply) {
    // The two extra arguments make the server answer a CWD to /odd with a 350 reply, which is not
    // a completion code and must be treated as failure.
    test::FakeFtpServer server(root.path(), log, "rkn", "Секрет-7", "/odd", "350 Need more.");
    const std::string path = local.write("R_20240101120000.zip", "data");
    const std::pair<std::string, std::string> cases[] = {
        {"/missing", "550 "},
        {"/odd", "350 Need more."},
    };
    for (const auto& [folder, reply] : cases) {
        SettingsStore settings = SettingsFor(server);
        settings.set(keys::FtpDir, folder);
        try {
            // Success would fall through to ADD_FAILURE; the return value is not needed.
            UploadFileByFtp(settings, path);
            ADD_FAILURE() << folder << " did not fail";
        } catch (const std::runtime_error& e) {
            // The error text must quote the server's reply: a 550 for the missing folder, the full
            // 350 line for /odd.
            EXPECT_THAT(e.what(), HasSubstr(reply)) << folder;
        }
    }
    // The failure for /missing came from the server, since the command reached it, yet no STOR
    // followed either folder.
    EXPECT_THAT(server.commands(), HasSubstr("CWD /missing\n"));
    EXPECT_THAT(server.commands(), Not(HasSubstr("STOR")));
}

TEST_F(FtpUploadTest, LoginFailuresCarryTheReplyButNotThePassword) {
    // The server expects a different password, so the upload's login is rejected with 530.
    test::FakeFtpServer server(root.path(), log, "rkn", "другой");
    const std::string path = local.write("R_20240101120000.zip", "data");
    try {
        UploadFileByFtp(SettingsFor(server), path);
        ADD_FAILURE() << "login did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("530"));
        // The error may quote the reply but must never contain the password that was sent.
        EXPECT_THAT(e.what(), Not(HasSubstr("Секрет-7")));
    }
    // A stored password that does not verify is sent empty.
    SettingsStore settings = SettingsFor(server);
    // A value not produced by EncodeStoredPassword.
    settings.set(keys::FtpPassword, "испорчено");
    EXPECT_THROW(UploadFileByFtp(settings, path), std::runtime_error);
    // The password argument is empty, leaving only the space after PASS.
    EXPECT_THAT(server.commands(), HasSubstr("PASS \n"));
    EXPECT_THAT(server.commands(), Not(HasSubstr("STOR")));
}

TEST_F(FtpUploadTest, AMissingLocalFileFailsBeforeAnyConnection) {
    test::FakeFtpServer server(root.path(), log, "rkn", "Секрет-7");
    // Both a missing file and a directory path must raise FileError.
    EXPECT_THROW(UploadFileByFtp(SettingsFor(server), local.file("missing.zip")), FileError);
    EXPECT_THROW(UploadFileByFtp(SettingsFor(server), local.path()), FileError);
    // No command reached the server, so the local file is checked before connecting.
    EXPECT_EQ(server.commands(), "");
}

TEST_F(FtpUploadTest, AnUnreachableServerFails) {
    int port;
    {
        // The server lives only inside this block, so its port is closed by the time the upload
        // tries it.
        test::FakeFtpServer gone(root.path(), log, "rkn", "Секрет-7");
        port = gone.port();
    }
    SettingsStore settings;
    settings.set(keys::FtpServer, "127.0.0.1");
    settings.set(keys::FtpPort, std::to_string(port));
    const std::string path = local.write("R_20240101120000.zip", "data");
    EXPECT_THROW(UploadFileByFtp(settings, path), std::runtime_error);
    // An empty host name must also fail with runtime_error rather than connect anywhere.
    settings.set(keys::FtpServer, "");
    EXPECT_THROW(UploadFileByFtp(settings, path), std::runtime_error);
}

}  // namespace
}  // namespace vardex
