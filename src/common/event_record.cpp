/*
 * Appends one event line to error.log in the state folder. The line holds a local time stamp with
 * milliseconds and the text with its line breaks flattened, converted to Windows-1251 and ended
 * with CRLF. Failures to open or write are dropped.
 */
#include "common/event_record.h"

#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/program_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vardex {

void WriteEventRecord(const std::string& text) {
    const DateParts p = SplitLocal(Now());
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d %02d:%02d:%02d:%03d", p.day, p.month,
                  p.year % 100, p.hour, p.minute, p.second, p.millisecond);
    std::string body;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CRLF pair becomes a single BEL, so one Windows line break is not turned into two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            body.push_back('\a');
            ++i;
        } else if (text[i] == '\n' || text[i] == '\r') {
            body.push_back('\a');
        } else {
            body.push_back(text[i]);
        }
    }
    const std::string line = Utf8ToCp1251(std::string(stamp) + " [EVENT] " + body) + "\r\n";
    const std::string path = StateFolder() + "error.log";
    // O_APPEND places each line at the current end of the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] const ssize_t ignored = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace vardex
