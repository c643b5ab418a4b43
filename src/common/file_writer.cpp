/*
 * Buffers writes to a newly created or truncated file and turns each system-call failure into a
 * FileError naming the shown path. Buffered data reaches the disk only through close; the
 * destructor closes the descriptor without writing the buffer.
 */
#include "common/file_writer.h"

#include "common/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vardex {

FileWriter::FileWriter(const std::string& path, std::string shownPath, mode_t mode)
    : m_shownPath(std::move(shownPath)) {
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (m_fd < 0) {
        throw FileError("Не удалось создать файл " + m_shownPath + ": " + std::strerror(errno));
    }
    m_buffer.reserve(kBufferSize);
}

FileWriter::~FileWriter() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void FileWriter::flush() {
    if (!WriteAll(m_fd, m_buffer)) {
        fail(errno);
    }
    m_buffer.clear();
}

// The exchange leaves -1 in m_fd before the result of close is checked, so the destructor never
// closes the descriptor a second time.
void FileWriter::close() {
    flush();
    if (::fsync(m_fd) != 0) {
        fail(errno);
    }
    // A delayed write error (a full disk on a network file system) shows at close.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        fail(errno);
    }
}

void FileWriter::fail(int error) const {
    throw FileError("Не удалось записать файл " + m_shownPath + ": " + std::strerror(error));
}

}  // namespace vardex
