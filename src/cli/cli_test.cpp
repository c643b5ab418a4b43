/*
 * Implements the test command, which checks the mail and FTP delivery settings. It sends a short
 * notice naming the product, its version and the current time. test mail sends to the addresses
 * given on the command line, or else to the EMAIL setting. test ftp writes the notice into a fresh
 * temporary folder, uploads it, and removes the folder whatever the result. Failures print their
 * message and return kExitFailure; wrong arguments print the usage text and return kExitUsage.
 */
#include "cli/cli_commands.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/product.h"
#include "common/token.h"
#include "delivery/ftp_upload.h"
#include "delivery/mail_sender.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <exception>
#include <filesystem>
#include <ostream>

namespace vardex {
namespace {

constexpr const char* kTestUsage = "Использование: vardex test mail [АДРЕСА] | test ftp\n";
constexpr const char* kTestFileName = "vardex_test.txt";

std::string TestNoticeText() {
    return std::string("Это проверочное сообщение программы ") + kProductTitle + " (vardex " +
           VARDEX_VERSION + ").\r\nОтправлено " + FormatDisplayTime(Now()) + ".\r\n";
}

int TestMail(const std::string* recipientsArgument, Console& console) {
    SettingsStore settings;
    LoadSettings(settings);
    // A given argument wins even when it is empty; the empty check below then refuses it.
    const std::string recipients =
        recipientsArgument ? *recipientsArgument : settings.get(keys::Email);
    if (recipients.empty()) {
        console.err << "Не указан адрес получателя: ни в команде, ни в параметре EMAIL\n";
        return kExitFailure;
    }
    std::string error;
    if (!SendMailMessage(settings, recipients, "Проверка настроек почты", TestNoticeText(), {},
                         error)) {
        console.err << error << "\n";
        return kExitFailure;
    }
    console.out << "Письмо отправлено\n";
    return kExitOk;
}

int TestFtp(Console& console) {
    SettingsStore settings;
    LoadSettings(settings);
    // A folder of its own, so that the test file never replaces a file of the user's.
    const std::string folder = TempFolder() + "vardex-" + NewToken();
    std::string error;
    try {
        EnsureFolder(folder);
        const std::string path = folder + "/" + kTestFileName;
        WriteFileData(TestNoticeText(), path, true);
        UploadFileByFtp(settings, path);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Removal comes after the catch, so the folder goes even when the upload failed. Its own
    // errors are ignored so that they cannot replace the upload's message.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!error.empty()) {
        console.err << error << "\n";
        return kExitFailure;
    }
    console.out << "Файл " << kTestFileName << " отправлен по FTP\n";
    return kExitOk;
}

}  // namespace

int RunTestCommand(const CommandArgs& args, Console& console) {
    // mail accepts zero or one address word; ftp accepts no further words.
    if (!args.empty() && args[0] == "mail" && args.size() <= 2) {
        return TestMail(args.size() == 2 ? &args[1] : nullptr, console);
    }
    if (args.size() == 1 && args[0] == "ftp") {
        return TestFtp(console);
    }
    console.err << kTestUsage;
    return kExitUsage;
}

}  // namespace vardex
