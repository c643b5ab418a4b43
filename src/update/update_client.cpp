/*
 * Wraps a CurlSession for https GET requests to the update server, streaming each body to a
 * caller's sink through a static libcurl write callback. get installs the sink for the duration of
 * one perform call and carries any exception the sink throws back across libcurl. getText builds
 * on get to collect a bounded body.
 */
#include "update/update_client.h"

#include <stdexcept>

namespace vardex {

UpdateClient::UpdateClient(const ProxySettings& proxy, const std::string& caFile,
                           const CurlTimeouts& timeouts)
    : m_session(timeouts), m_proxy(proxy) {
    // This restricts the first request to https; LimitRedirects receives the same list for the
    // redirects that are followed.
    m_session.set(CURLOPT_PROTOCOLS_STR, "https");
    LimitRedirects(m_session, "https");
    m_session.set(CURLOPT_FOLLOWLOCATION, 1L);
    m_session.set(CURLOPT_MAXREDIRS, 5L);
    // With FAILONERROR, a status of 400 or more fails the transfer instead of the error page being
    // handed to the sink.
    m_session.set(CURLOPT_FAILONERROR, 1L);
    m_session.set(CURLOPT_WRITEFUNCTION, &UpdateClient::onBody);
    // onBody receives this object back as its self argument.
    m_session.set(CURLOPT_WRITEDATA, this);
    m_session.addCaFile(caFile);
    UseProxy(m_session, m_proxy);
}

size_t UpdateClient::onBody(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<UpdateClient*>(self);
    try {
        (*client->m_sink)(std::string_view(data, size * count));
    } catch (...) {
        client->m_sinkFailure = std::current_exception();
        // Returning fewer bytes than were received makes libcurl abort the transfer; the stored
        // exception is rethrown by get.
        return 0;
    }
    return size * count;
}

void UpdateClient::get(const std::string& address, const BodySink& sink) {
    m_session.set(CURLOPT_URL, address.c_str());
    m_sink = &sink;
    m_sinkFailure = nullptr;
    const std::string failure = m_session.perform();
    m_sink = nullptr;
    // The sink's exception is checked first, because an aborted write also makes perform report a
    // failure, and the sink's exception is the more specific one.
    if (m_sinkFailure) {
        std::rethrow_exception(m_sinkFailure);
    }
    if (!failure.empty()) {
        // The proxy password is stripped from libcurl's message before the message goes into the
        // exception.
        throw std::runtime_error(WithoutSecret(failure, m_proxy.password));
    }
}

std::string UpdateClient::getText(const std::string& address, size_t limit) {
    std::string body;
    get(address, [&body, limit](std::string_view piece) {
        // With a limit of 4096 and 4000 bytes already held, a 200-byte piece throws, and no
        // partial body is returned.
        if (body.size() + piece.size() > limit) {
            throw std::runtime_error("Ответ сервера обновлений слишком велик (больше " +
                                     std::to_string(limit) + " байт)");
        }
        body.append(piece);
    });
    return body;
}

}  // namespace vardex
