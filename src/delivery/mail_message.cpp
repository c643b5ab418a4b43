/*
 * Turns a MailMessage into the bytes of an SMTP DATA body, kept as an ordered list of pieces. Text
 * pieces are built whole in the constructor; attachment pieces are files read in chunks later.
 * read hands out the pending bytes and calls refill only when they are used up, so at most one
 * encoded chunk of a file is in memory at a time.
 */
#include "delivery/mail_message.h"

#include "common/base64.h"
#include "common/files.h"
#include "delivery/mail_headers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vardex {
namespace {

// 57 bytes make one Base64 line of 76 characters.
constexpr size_t kLineBytes = 57;
// 57 * 64 = 3648 bytes a read, encoding to 64 lines of 78 bytes each. Because the chunk is a
// multiple of 57, only a file's last chunk can end in a short padded line, so the chunks join into
// the encoding of the whole file.
constexpr size_t kChunkBytes = kLineBytes * 64;

std::string Base64Lines(std::string_view bytes) {
    std::string lines;
    for (size_t offset = 0; offset < bytes.size(); offset += kLineBytes) {
        lines += Base64Encode(bytes.substr(offset, kLineBytes));
        lines += "\r\n";
    }
    return lines;
}

// Bare CR, bare LF and CR LF each become one CR LF: "a\rb\n\r\nc" becomes "a\r\nb\r\n\r\nc".
std::string WithCrLf(std::string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (text[i] == '\n') {
            result += "\r\n";
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string HeaderSection(const MailMessage& message) {
    std::string headers = "Date: " + FormatMailDate(message.date) + "\r\n";
    headers += "From: " + FormatMailbox(message.fromName, message.fromAddress) + "\r\n";
    headers += "To: ";
    for (size_t i = 0; i < message.recipients.size(); ++i) {
        headers += (i ? ",\r\n " : "") + message.recipients[i];
    }
    headers += "\r\n";
    headers += "Subject: " + EncodeHeaderText(message.subject) + "\r\n";
    headers += "Message-ID: <" + message.messageId + ">\r\n";
    headers += "MIME-Version: 1.0\r\n";
    return headers;
}

constexpr const char* kTextHeaders =
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "Content-Transfer-Encoding: base64\r\n";

[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int error) {
    throw FileError(std::string(what) + " " + path + ": " + std::strerror(error));
}

}  // namespace

MailMessageStream::MailMessageStream(const MailMessage& message) {
    // The body is always Base64, so any UTF-8 text and any line length stay within 7-bit lines.
    // Without attachments the mail is one text/plain part. With them it is multipart/mixed: the
    // text first, then each attachment after its delimiter and headers, then the closing
    // delimiter.
    const std::string body = Base64Lines(WithCrLf(message.body));
    if (message.attachments.empty()) {
        addText(HeaderSection(message) + kTextHeaders + "\r\n" + body);
        return;
    }
    const std::string delimiter = "--" + message.boundary + "\r\n";
    addText(HeaderSection(message) + "Content-Type: multipart/mixed; boundary=\"" +
            message.boundary + "\"\r\n\r\n" + delimiter + kTextHeaders + "\r\n" + body);
    for (const std::string& path : message.attachments) {
        addText(delimiter + AttachmentHeaders(FileNameOf(path)) + "\r\n");
        Piece content;
        content.path = path;
        // When an open fails, the throw leaves the constructor and the vector closes the files
        // already opened.
        content.file.reset(std::fopen(path.c_str(), "rb"));
        if (!content.file) {
            ThrowFileError("Не удалось открыть вложение", path, errno);
        }
        m_pieces.push_back(std::move(content));
    }
    addText("--" + message.boundary + "--\r\n");
}

void MailMessageStream::addText(std::string text) {
    Piece piece;
    piece.text = std::move(text);
    m_pieces.push_back(std::move(piece));
}

bool MailMessageStream::refill() {
    while (m_next < m_pieces.size()) {
        Piece& piece = m_pieces[m_next];
        if (!piece.file) {
            m_pending = std::move(piece.text);
            ++m_next;
        } else {
            std::string chunk(kChunkBytes, '\0');
            size_t filled = 0;
            // fread may return fewer bytes than asked, so the loop reads until the chunk is full
            // or a read gives 0; ferror then tells end of file from an error. A chunk shorter than
            // 3648 bytes closes the file. An empty file, or the read after an exact final chunk,
            // gives no text, and the loop goes on to the next piece.
            while (filled < chunk.size()) {
                const size_t got =
                    std::fread(chunk.data() + filled, 1, chunk.size() - filled, piece.file.get());
                if (got == 0) {
                    break;
                }
                filled += got;
            }
            if (std::ferror(piece.file.get())) {
                ThrowFileError("Не удалось прочитать вложение", piece.path, errno);
            }
            chunk.resize(filled);
            m_pending = Base64Lines(chunk);
            if (filled < kChunkBytes) {
                piece.file.reset();
                ++m_next;
            }
        }
        m_pendingOffset = 0;
        if (!m_pending.empty()) {
            return true;
        }
    }
    return false;
}

size_t MailMessageStream::read(char* buffer, size_t size) {
    // Refills only once every pending byte is out; it returns 0 when every piece is spent.
    if (m_pendingOffset == m_pending.size() && !refill()) {
        return 0;
    }
    const size_t count = std::min(size, m_pending.size() - m_pendingOffset);
    std::memcpy(buffer, m_pending.data() + m_pendingOffset, count);
    m_pendingOffset += count;
    return count;
}

std::string MailMessageStream::readAll() {
    std::string all;
    char buffer[4096];
    while (const size_t count = read(buffer, sizeof buffer)) {
        all.append(buffer, count);
    }
    return all;
}

}  // namespace vardex
