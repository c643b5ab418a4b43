/*
 * Uploads one local file to the FTP server named in the settings through a CurlSession. The file
 * is opened and sized first, so a missing or unreadable file fails before the settings are checked
 * and before any connection. Then the settings are read and checked, the session is configured and
 * performed once, and a non-empty failure text from perform becomes an exception.
 */
#include "delivery/ftp_upload.h"

#include "common/files.h"
#include "delivery/delivery_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vardex {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file for binary reading and reports its size through `size`. fopen can succeed on a
// directory on some systems, so fstat turns that case into EISDIR. errno is saved right after
// fopen because the later calls may change it.
File OpenLocalFile(const std::string& path, curl_off_t& size) {
    File file(std::fopen(path.c_str(), "rb"));
    int error = errno;
    struct stat info {};
    if (file && ::fstat(::fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
        file.reset();
        error = EISDIR;
    }
    if (!file) {
        throw FileError("Не удалось открыть файл " + path + ": " + std::strerror(error));
    }
    size = info.st_size;
    return file;
}

// A folder holding CR or LF would end the CWD command line early and send the rest as a command of
// its own, so every byte below 0x20 and DEL is refused.
bool HasControlCharacters(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

// Only these replies to CWD mean the server changed to the folder; libcurl on its own
// would take any reply below 400.
bool IsAcceptedCwdReply(std::string_view reply) {
    return reply.starts_with("200") || reply.starts_with("250") || reply.starts_with("257");
}

}  // namespace

bool UploadFileByFtp(const SettingsStore& settings, const std::string& path) {
    return UploadFileByFtp(settings, path, {});
}

bool UploadFileByFtp(const SettingsStore& settings, const std::string& path,
                     const CurlTimeouts& timeouts) {
    curl_off_t size = 0;
    File file = OpenLocalFile(path, size);
    const std::string name = FileNameOf(path);

    const FtpSettings ftp = ReadFtpSettings(settings);
    if (ftp.host.empty()) {
        throw std::runtime_error("Не указан сервер FTP (параметр FTPSERVER)");
    }
    if (HasControlCharacters(ftp.folder)) {
        throw std::runtime_error("Неверная папка на сервере FTP (параметр FTPDIR)");
    }

    CurlSession session(timeouts);
    // The URL path is only "/" plus the bare file name. With the NOCWD method set below, libcurl
    // stores exactly that name in whatever folder the quoted CWD moved to.
    session.set(CURLOPT_URL, BuildUrl("ftp", ftp.host, ftp.port, "/" + name).c_str());
    session.set(CURLOPT_PROTOCOLS_STR, "ftp");
    session.set(CURLOPT_USERNAME, ftp.user.c_str());
    session.set(CURLOPT_PASSWORD, ftp.password.c_str());
    // Binary transfer, so the bytes arrive unchanged; "-" for FTPPORT asks libcurl for an active
    // data connection on its default address.
    session.set(CURLOPT_TRANSFERTEXT, 0L);
    session.set(CURLOPT_FTPPORT, "-");
    // The folder is changed to exactly as configured by a command of its own; the file
    // is then stored by its bare name.
    session.set(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    CurlList commands;
    if (!ftp.folder.empty()) {
        commands.append("CWD " + ftp.folder);
        session.set(CURLOPT_QUOTE, commands.get());
        // Quote commands run after login and before the transfer. The check lets any other command
        // pass and judges a CWD by its reply code alone: "250 Directory changed" passes, while a
        // 350 reply makes it return false.
        session.setReplyCheck([](std::string_view command, std::string_view reply) {
            return !command.starts_with("CWD ") || IsAcceptedCwdReply(reply);
        });
    }
    session.set(CURLOPT_UPLOAD, 1L);
    session.set(CURLOPT_READDATA, file.get());
    session.set(CURLOPT_INFILESIZE_LARGE, size);
    // Closing the connection right after the transfer sends QUIT before we return.
    session.set(CURLOPT_FORBID_REUSE, 1L);

    const std::string failure = session.perform();
    if (!failure.empty()) {
        throw std::runtime_error("Не удалось отправить файл " + name + " по FTP на " + ftp.host +
                                 ":" + std::to_string(ftp.port) + ": " +
                                 WithoutSecret(failure, ftp.password));
    }
    return true;
}

}  // namespace vardex
