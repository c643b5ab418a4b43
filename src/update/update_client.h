#pragma once

#include "delivery/curl_session.h"
#include "exchange/service_http_client.h"

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace vardex {

// GET requests to the update server: https only (redirects included), the server's
// certificate verified against the system's store and CAFILE, through the proxy of the
// settings when one is set and then only through it.
class UpdateClient {
public:
    UpdateClient(const ProxySettings& proxy, const std::string& caFile,
                 const CurlTimeouts& timeouts = {});

    using BodySink = std::function<void(std::string_view piece)>;
    // Hands the body to the sink as it arrives. Throws std::runtime_error for a failed
    // connection, a status of 400 or more, and whatever the sink throws.
    void get(const std::string& address, const BodySink& sink);
    // The whole body; more than `limit` bytes is a failure.
    std::string getText(const std::string& address, size_t limit);

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);

    CurlSession m_session;
    ProxySettings m_proxy;
    const BodySink* m_sink = nullptr;
    std::exception_ptr m_sinkFailure;
};

}  // namespace vardex
