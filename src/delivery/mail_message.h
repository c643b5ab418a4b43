#pragma once

#include "common/clock.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vardex {

// A notice as it is mailed; every text UTF-8.
struct MailMessage {
    std::string fromName;
    std::string fromAddress;
    std::vector<std::string> recipients;
    std::string subject;
    std::string body;  // lines end in CR LF on the way out, whatever they end in here
    std::vector<std::string> attachments;  // paths; each file goes under its own name
    LocalTime date;
    std::string messageId;  // without the angle brackets
    std::string boundary;
};

// The message in the form the SMTP DATA command carries (MIME, 7-bit, CR LF lines),
// produced piece by piece: an attachment is read from its file while it is sent and is
// never held in memory whole.
class MailMessageStream {
public:
    // Opens every attachment at once, so that one that cannot be read fails before any
    // connection is made. Throws FileError.
    explicit MailMessageStream(const MailMessage& message);
    MailMessageStream(const MailMessageStream&) = delete;
    MailMessageStream& operator=(const MailMessageStream&) = delete;

    // Up to `size` next bytes of the message; 0 at its end. Throws FileError when an
    // attachment cannot be read.
    size_t read(char* buffer, size_t size);
    std::string readAll();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    struct Piece {
        std::string text;
        std::unique_ptr<std::FILE, FileCloser> file;
        std::string path;
    };
    void addText(std::string text);
    bool refill();

    std::vector<Piece> m_pieces;
    size_t m_next = 0;
    std::string m_pending;
    size_t m_pendingOffset = 0;
};

}  // namespace vardex
