#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vardex {

// A new file written through a buffer of its own, for output of many short pieces (lines
// of a list): one system call a buffer, not one a line.
class FileWriter {
public:
    // Creates the file, or empties an existing one. Errors name `shownPath`, the name the
    // user knows the file by. Throws FileError.
    FileWriter(const std::string& path, std::string shownPath, mode_t mode = 0644);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Throws FileError.
    void write(std::string_view bytes) {
        if (m_buffer.size() + bytes.size() > kBufferSize) {
            flush();
        }
        m_buffer.append(bytes);
    }
    // Writes the rest, flushes the file to disk and closes it. Throws FileError.
    void close();

private:
    static constexpr size_t kBufferSize = size_t(1) << 20;
    void flush();
    [[noreturn]] void fail(int error) const;

    std::string m_shownPath;
    std::string m_buffer;
    int m_fd = -1;
};

}  // namespace vardex
