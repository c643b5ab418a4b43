#pragma once

#include "delivery/curl_session.h"
#include "settings/settings_store.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vardex {

struct ProxySettings {
    std::string host;  // empty: no proxy
    long port = 0;
    std::string user;
    std::string password;
};

// Reads PROXYSERVER, PROXYPORT, PROXYUSERNAME and PROXYPASSWORD (decoded). Throws
// std::invalid_argument when a proxy host is set and the port is not a number in 1..65535.
ProxySettings ReadProxySettings(const SettingsStore& settings);

// Sends the session's requests through the HTTP proxy with Basic authentication, or
// directly when the proxy has no host (never through a proxy of the environment).
void UseProxy(CurlSession& session, const ProxySettings& proxy);

// The one HTTP client of the registry exchange. It lives as long as the controller: the
// cookies the service sets go back with every later post, and a connection may be
// reused between posts. HTTP/1.0, redirects followed (a POST stays a POST; an https post
// only to https), TLS always verified.
class ServiceHttpClient {
public:
    struct Timeouts {
        std::chrono::seconds connect{30};
        // Longest wait for the next piece of the answer.
        std::chrono::seconds read{20 * 60};
    };

    ServiceHttpClient();
    explicit ServiceHttpClient(const Timeouts& timeouts);
    ~ServiceHttpClient();

    // Takes effect from the next post.
    void setProxy(const ProxySettings& proxy);
    // A PEM file of CA certificates trusted beside the system's store; empty for none.
    void setCaFile(const std::string& path);

    // Pieces of the answer's body as they arrive. Returning false says the rest of the
    // answer is not wanted (it can only be refused anyway): the transfer ends there and
    // post() returns as if the answer were complete. An exception thrown here stops the
    // transfer and leaves post() with it.
    using BodySink = std::function<bool(std::string_view piece)>;

    // Posts the envelope byte for byte to the endpoint of the scheme ("http" or "https")
    // and hands the answer's body to the sink. Throws ServiceError for a failed
    // connection, a read time-out and a status outside 2xx (whose body is not read).
    // After a reset, or an answer left unread, the next post opens a new connection.
    void post(std::string_view scheme, std::string_view envelope, const BodySink& sink);

    // The whole answer in memory, for the small answers; larger than `limit` bytes is
    // a failure.
    std::string PostEnvelope(std::string_view scheme, std::string_view envelope,
                             size_t limit = 16 * 1024 * 1024);

    // The next post opens a new connection.
    void closeConnection() { m_freshConnection = true; }

    // Called about once a second during a post, and as the answer arrives, with the
    // bytes of the answer received so far; returning false abandons the post, which then
    // fails with ServiceError (a stop request must not wait twenty minutes).
    using TransferWatch = std::function<bool(std::uint64_t received)>;
    void setTransferWatch(TransferWatch watch) { m_watch = std::move(watch); }

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t);

    CurlSession m_session;
    ProxySettings m_proxy;
    bool m_freshConnection = false;
    // Per post:
    std::string m_statusLine;
    const BodySink* m_sink = nullptr;
    std::exception_ptr m_sinkFailure;
    bool m_statusRejected = false;
    bool m_restUnwanted = false;
    TransferWatch m_watch;
    bool m_abandoned = false;
};

}  // namespace vardex
