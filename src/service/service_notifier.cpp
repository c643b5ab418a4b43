/*
 * Sends state lines to systemd through sd_notify, or through the Send function given for tests.
 * Each public call builds one message.
 */
#include "service/service_notifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <ctime>
#include <utility>

namespace vardex {
namespace {

void SendToSystemd(const std::string& state) {
    // The 0 leaves NOTIFY_SOCKET in the environment, so later calls can still reach systemd.
    sd_notify(0, state.c_str());
}

long long MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds in microseconds; for example, 2 s and 500000000 ns give 2500000.
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

ServiceNotifier::ServiceNotifier() : m_send(SendToSystemd) {}

ServiceNotifier::ServiceNotifier(Send send) : m_send(std::move(send)) {}

void ServiceNotifier::ready() {
    m_send("READY=1");
}

void ServiceNotifier::status(const std::string& text) {
    std::string line = text;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    m_send("STATUS=" + line);
}

void ServiceNotifier::stopping() {
    m_send("STOPPING=1");
}

void ServiceNotifier::reloading() {
    // Newer systemd wants the moment of the reload beside it.
    m_send("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(MonotonicMicroseconds()));
}

}  // namespace vardex
