#pragma once

#include <functional>
#include <string>

namespace vardex {

// Tells systemd how the service is doing. Without NOTIFY_SOCKET (not started by
// systemd) every call does nothing.
class ServiceNotifier {
public:
    // Receives the state lines ("READY=1", "STATUS=...") as sd_notify would send them.
    using Send = std::function<void(const std::string& state)>;

    // Sends through sd_notify.
    ServiceNotifier();
    explicit ServiceNotifier(Send send);

    void ready();
    // UTF-8 text; line breaks become blanks, since they would end the field.
    void status(const std::string& text);
    void stopping();
    // The service reloads its settings; ready() tells that it is done.
    void reloading();

private:
    Send m_send;
};

}  // namespace vardex
