#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace vardex {

struct CurlTimeouts {
    // Until the connection (TLS handshake included) is up.
    std::chrono::seconds connect{30};
    // Longest silence of the server: no reply to a command, or no byte moving while data
    // flows; also the wait for the server to open an active FTP data connection.
    std::chrono::seconds stall{60};
};

// One libcurl transfer with the options every connection of the program shares: the
// time-outs, no proxy from the environment, and TLS always verified against the system's
// CA store plus the file named by CAFILE.
class CurlSession {
public:
    explicit CurlSession(const CurlTimeouts& timeouts = {});
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    CURL* handle() const { return m_curl; }

    // Throws std::runtime_error when libcurl refuses the option.
    template <typename T>
    void set(CURLoption option, T value) {
        check(option, curl_easy_setopt(m_curl, option, value));
    }

    // An empty path keeps the system's CA store alone.
    void addCaFile(const std::string& path);

    // Sees each command the client sends before the server's final reply to it; returning
    // false stops the transfer at once with that reply as its failure.
    using ReplyCheck = std::function<bool(std::string_view command, std::string_view reply)>;
    void setReplyCheck(ReplyCheck check);

    // Runs the transfer. Empty on success, else what went wrong: the connection error or
    // the server's reply.
    std::string perform();

    // The server's last complete reply line, control characters removed.
    const std::string& lastReply() const { return m_lastReply; }

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static CURLcode onSslContext(CURL*, void* sslContext, void* self);
    void check(CURLoption option, CURLcode code);
    std::string describe(CURLcode code) const;

    CURL* m_curl = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    std::string m_caFile;
    std::string m_caFileFailure;
    ReplyCheck m_replyCheck;
    std::string m_lastCommand;
    std::string m_lastReply;
    bool m_replyRejected = false;
};

// Redirects of an https request go only to https: an answer that came over plain HTTP
// could be anybody's. A plain http request may move to either.
void LimitRedirects(CurlSession& session, std::string_view scheme);

// A list of texts for the libcurl options that take one; frees itself.
class CurlList {
public:
    CurlList() = default;
    ~CurlList() { curl_slist_free_all(m_list); }
    CurlList(const CurlList&) = delete;
    CurlList& operator=(const CurlList&) = delete;

    void append(const std::string& item);
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

// "scheme://host:port/path" with the path escaped; a bare IPv6 address gets its brackets.
// Throws std::runtime_error for a host or port that cannot make an address.
std::string BuildUrl(std::string_view scheme, const std::string& host, long long port,
                     const std::string& path = "/");

// The text with every occurrence of the secret masked, for error texts that a server
// might have filled with what it was sent.
std::string WithoutSecret(std::string text, std::string_view secret);

}  // namespace vardex
