/*
 * Wraps one libcurl session for posting SOAP envelopes. The constructor sets the options that last
 * for the client's life, and post() sets each request's options, resets the per-post state and
 * performs the transfer. During the transfer, onHeader records the status line, onBody forwards
 * body pieces to the sink only for a 2xx status, and onProgress consults the watch. After the
 * transfer, the flags these callbacks set decide how post() ends. m_freshConnection carries over
 * between posts and forces a new connection after any answer left unread.
 */
#include "exchange/service_http_client.h"

#include "common/text.h"
#include "exchange/service_endpoint.h"
#include "exchange/service_error.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"

#include <cerrno>
#include <stdexcept>

namespace vardex {
namespace {

constexpr const char* kUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322)";

// The read time-out becomes the session's stall limit.
CurlTimeouts SessionTimeouts(const ServiceHttpClient::Timeouts& timeouts) {
    CurlTimeouts session;
    session.connect = timeouts.connect;
    session.stall = timeouts.read;
    return session;
}

// Examples: "HTTP/1.1 404 Not Found" gives 404. A line with no blank, or no number after it, gives
// 0, which IsSuccess rejects.
int StatusCodeOf(std::string_view statusLine) {
    // "HTTP/1.0 200 OK"
    const size_t blank = statusLine.find(' ');
    if (blank == std::string_view::npos) {
        return 0;
    }
    const auto code = ParseInteger(statusLine.substr(blank + 1, 3));
    return code ? int(*code) : 0;
}

bool IsSuccess(int status) {
    return status >= 200 && status < 300;
}

}  // namespace

// With an empty host, nothing else is read or checked. Port "8080 " is accepted after trimming,
// while "0" or "70000" throws.
ProxySettings ReadProxySettings(const SettingsStore& settings) {
    ProxySettings proxy;
    proxy.host = std::string(Trim(settings.get(keys::ProxyServer)));
    if (proxy.host.empty()) {
        return proxy;
    }
    const std::string portText = settings.get(keys::ProxyPort);
    const auto port = ParseInteger(Trim(portText));
    if (!port || *port < 1 || *port > 65535) {
        throw std::invalid_argument("Неверный порт прокси-сервера (PROXYPORT): \"" + portText +
                                    "\"");
    }
    proxy.port = long(*port);
    proxy.user = settings.get(keys::ProxyUserName);
    proxy.password = DecodeStoredPassword(settings.get(keys::ProxyPassword));
    return proxy;
}

ServiceHttpClient::ServiceHttpClient() : ServiceHttpClient(Timeouts{}) {}

ServiceHttpClient::ServiceHttpClient(const Timeouts& timeouts)
    : m_session(SessionTimeouts(timeouts)) {
    m_session.set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    m_session.set(CURLOPT_FOLLOWLOCATION, 1L);
    m_session.set(CURLOPT_MAXREDIRS, 10L);
    m_session.set(CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    m_session.set(CURLOPT_PROTOCOLS_STR, "http,https");
    m_session.set(CURLOPT_COOKIEFILE, "");  // cookies kept in memory for the client's life
    m_session.set(CURLOPT_HEADERFUNCTION, &ServiceHttpClient::onHeader);
    m_session.set(CURLOPT_HEADERDATA, this);
    m_session.set(CURLOPT_WRITEFUNCTION, &ServiceHttpClient::onBody);
    m_session.set(CURLOPT_WRITEDATA, this);
    // The archive answer runs to hundreds of megabytes: fewer, larger reads.
    m_session.set(CURLOPT_BUFFERSIZE, 512L * 1024);
    m_session.set(CURLOPT_XFERINFOFUNCTION, &ServiceHttpClient::onProgress);
    m_session.set(CURLOPT_XFERINFODATA, this);
    // libcurl calls the xferinfo callback only with progress enabled.
    m_session.set(CURLOPT_NOPROGRESS, 0L);
}

// A nonzero return aborts libcurl's transfer. The flag lets post() tell a stop request apart from
// other transfer failures.
int ServiceHttpClient::onProgress(void* self, curl_off_t, curl_off_t received, curl_off_t,
                                  curl_off_t) {
    auto* client = static_cast<ServiceHttpClient*>(self);
    if (client->m_watch && !client->m_watch(std::uint64_t(received))) {
        client->m_abandoned = true;
        return 1;
    }
    return 0;
}

ServiceHttpClient::~ServiceHttpClient() = default;

void UseProxy(CurlSession& session, const ProxySettings& proxy) {
    if (proxy.host.empty()) {
        session.set(CURLOPT_PROXY, "");
        return;
    }
    const std::string address = "http://" + proxy.host + ":" + std::to_string(proxy.port);
    session.set(CURLOPT_PROXY, address.c_str());
    session.set(CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    session.set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    session.set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
}

void ServiceHttpClient::setProxy(const ProxySettings& proxy) {
    m_proxy = proxy;
}

void ServiceHttpClient::setCaFile(const std::string& path) {
    m_session.addCaFile(path);
}

size_t ServiceHttpClient::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<ServiceHttpClient*>(self);
    std::string_view line(data, size * count);
    // Every response in a redirect chain starts with such a line, so the last one, from the final
    // response, wins. The line endings are cut so the line can serve as an error message.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        client->m_statusLine = line;
    }
    return size * count;
}

size_t ServiceHttpClient::onBody(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<ServiceHttpClient*>(self);
    // Returning less than was given makes libcurl abort with a write error. The flag lets post()
    // report the HTTP status instead of that error.
    if (!IsSuccess(StatusCodeOf(client->m_statusLine))) {
        client->m_statusRejected = true;
        return 0;  // a fault's body is not read
    }
    // Exceptions must not cross libcurl's C callback, so one is kept and rethrown after perform.
    try {
        if (!(*client->m_sink)(std::string_view(data, size * count))) {
            client->m_restUnwanted = true;
            return 0;
        }
    } catch (...) {
        client->m_sinkFailure = std::current_exception();
        return 0;
    }
    return size * count;
}

void ServiceHttpClient::post(std::string_view scheme, std::string_view envelope,
                             const BodySink& sink) {
    const std::string address = EndpointAddress(scheme);
    CurlList headers;
    headers.append("Accept: */*");
    headers.append("Content-Type: text/XML");
    headers.append(kUserAgent);
    headers.append("Expect:");
    m_session.set(CURLOPT_URL, address.c_str());
    m_session.set(CURLOPT_HTTPHEADER, headers.get());
    m_session.set(CURLOPT_POST, 1L);
    LimitRedirects(m_session, scheme);
    // libcurl does not copy the post fields, so the envelope must outlive perform. The pointer is
    // cleared afterwards, as is the header list, which dies with this call.
    m_session.set(CURLOPT_POSTFIELDS, envelope.data());
    m_session.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(envelope.size()));
    // The request for a new connection is used once and then cleared.
    m_session.set(CURLOPT_FRESH_CONNECT, m_freshConnection ? 1L : 0L);
    m_freshConnection = false;
    UseProxy(m_session, m_proxy);

    // The callbacks set these, so they are reset before each transfer.
    m_statusLine.clear();
    m_sink = &sink;
    m_sinkFailure = nullptr;
    m_statusRejected = false;
    m_restUnwanted = false;
    m_abandoned = false;
    const std::string failure = m_session.perform();
    m_sink = nullptr;
    m_session.set(CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
    m_session.set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));

    // The flags are checked first because a refused body or an aborted transfer also leaves
    // libcurl reporting a failure. An unwanted rest returns normally even so.
    if (m_abandoned) {
        m_freshConnection = true;
        throw ServiceError("Обмен с сервером прерван: программа останавливается");
    }
    if (m_sinkFailure) {
        m_freshConnection = true;  // the rest of the answer was not read
        std::rethrow_exception(m_sinkFailure);
    }
    if (m_restUnwanted) {
        m_freshConnection = true;
        return;
    }
    // This also catches a non-2xx answer with no body, for which onBody never ran.
    if (m_statusRejected || (failure.empty() && !IsSuccess(StatusCodeOf(m_statusLine)))) {
        m_freshConnection = true;
        throw ServiceError(m_statusLine.empty() ? "Сервер не прислал ответ" : m_statusLine);
    }
    if (!failure.empty()) {
        long systemError = 0;
        curl_easy_getinfo(m_session.handle(), CURLINFO_OS_ERRNO, &systemError);
        // Only a reset or a broken pipe marks the error as a reset and forces the next post onto a
        // new connection.
        const bool reset = systemError == ECONNRESET || systemError == EPIPE;
        if (reset) {
            m_freshConnection = true;
        }
        throw ServiceError(WithoutSecret(failure, m_proxy.password), reset, int(systemError));
    }
}

std::string ServiceHttpClient::PostEnvelope(std::string_view scheme, std::string_view envelope,
                                            size_t limit) {
    std::string answer;
    post(scheme, envelope, [&answer, limit](std::string_view piece) {
        // A piece that would take the answer past the limit throws. An answer of exactly the limit
        // is allowed.
        if (answer.size() + piece.size() > limit) {
            throw ServiceError("Ответ сервера слишком велик (больше " + std::to_string(limit) +
                               " байт)");
        }
        answer.append(piece);
        return true;
    });
    return answer;
}

}  // namespace vardex
