#pragma once

#include <stdexcept>
#include <string>

namespace vardex {

// A post to the registry service that failed: the connection, the time-out, an HTTP
// status outside 2xx. The message is the text for the log and the mails.
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const std::string& message, bool connectionReset = false,
                          int systemError = 0)
        : std::runtime_error(message),
          m_connectionReset(connectionReset),
          m_systemError(systemError) {}

    // The peer reset the connection; the client then opens a new one for the next post.
    bool connectionReset() const { return m_connectionReset; }
    // The operating system's error number behind the failure, 0 when there is none.
    int systemError() const { return m_systemError; }

private:
    bool m_connectionReset;
    int m_systemError;
};

// An element that a path names is not in the answer (or lies after the place where a
// malformed answer breaks off).
class MissingElementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vardex
