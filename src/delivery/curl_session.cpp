/*
 * Wraps one libcurl easy handle with the program's shared connection options and turns a failed
 * transfer into one readable text. The constructor sets time-outs, TLS checks and the header
 * callback. addCaFile and setReplyCheck install optional callbacks that write into the session's
 * members during curl_easy_perform: onSslContext records a CAFILE failure, onDebug the last
 * command sent, and onHeader the last final reply line, which it may reject. perform resets that
 * state before each run, and describe chooses which part of it explains a failure.
 */
#include "delivery/curl_session.h"

#include "common/files.h"
#include "common/text.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cctype>
#include <mutex>
#include <new>
#include <stdexcept>

namespace vardex {
namespace {

// curl_global_init must run once before handles are made. call_once makes concurrent first
// constructions wait for it. Its result is not checked.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Drops each byte below 0x20 and DEL, including CR, LF and tab. Bytes from 0x80 up are kept, so
// UTF-8 text survives.
std::string WithoutControls(std::string_view text) {
    std::string clean;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            clean += c;
        }
    }
    return clean;
}

// "250 OK" or "250": the last line of a reply; "250-..." lines come before it.
bool IsFinalReplyLine(std::string_view line) {
    // "250-first" gives false, "250 OK" and "250" give true, and "25" gives false.
    if (line.size() < 3) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
            return false;
        }
    }
    return line.size() == 3 || line[3] == ' ';
}

// A short or non-final text gives 0, so describe's ">= 400" test fails for an empty reply. stoi
// sees exactly three digits here.
int ReplyCode(std::string_view reply) {
    return IsFinalReplyLine(reply) ? std::stoi(std::string(reply.substr(0, 3))) : 0;
}

}  // namespace

// The error buffer is a member array that libcurl writes into, which is one reason copying is
// deleted. The empty PROXY ignores proxy variables in the environment. A low-speed limit of 1 byte
// per second for stall seconds aborts a silent data transfer. ACCEPTTIMEOUT is in milliseconds: a
// stall of 60 s gives 60000. VERIFYHOST 2 checks the server name against the certificate.
CurlSession::CurlSession(const CurlTimeouts& timeouts) {
    InitCurlOnce();
    m_curl = curl_easy_init();
    if (!m_curl) {
        throw std::runtime_error("Не удалось создать сетевое соединение (libcurl)");
    }
    set(CURLOPT_ERRORBUFFER, m_errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROXY, "");
    set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect.count()));
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(timeouts.stall.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stall.count()));
    set(CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(timeouts.stall.count() * 1000));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_HEADERFUNCTION, &CurlSession::onHeader);
    set(CURLOPT_HEADERDATA, this);
}

CurlSession::~CurlSession() {
    curl_easy_cleanup(m_curl);
}

// option is an enumeration, so its number goes into the text.
void CurlSession::check(CURLoption option, CURLcode code) {
    if (code != CURLE_OK) {
        throw std::runtime_error("Ошибка настройки соединения (libcurl, параметр " +
                                 std::to_string(option) + "): " + curl_easy_strerror(code));
    }
}

namespace {

// The size cap handed to ReadRegularFile.
constexpr std::uint64_t kLargestCaFile = 16 * 1024 * 1024;

// Adds every certificate and CRL of the PEM text to the store; false when it held none.
bool AddPemCertificates(X509_STORE* store, const std::string& pem) {
    // The BIO reads the string in place and is freed right after parsing. Each certificate counts
    // even if adding it fails, for example as a duplicate of one already in the system store;
    // ERR_clear_error drops such queued errors so they are not taken for a later call's. A file
    // that holds only CRLs counts as holding none.
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (!bio) {
        return false;
    }
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!infos) {
        ERR_clear_error();
        return false;
    }
    int certificates = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509) {
            X509_STORE_add_cert(store, info->x509);
            ++certificates;
        }
        if (info->crl) {
            X509_STORE_add_crl(store, info->crl);
        }
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    ERR_clear_error();
    return certificates > 0;
}

}  // namespace

// An empty path returns before the callback is installed. Otherwise the file is read each time
// libcurl builds a TLS context.
void CurlSession::addCaFile(const std::string& path) {
    m_caFile = path;
    if (m_caFile.empty()) {
        return;
    }
#if LIBCURL_VERSION_NUM >= 0x075700
    // A cached store would not hold the file added below.
    set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
    set(CURLOPT_SSL_CTX_FUNCTION, &CurlSession::onSslContext);
    set(CURLOPT_SSL_CTX_DATA, this);
}

// Returning CURLE_SSL_CACERT_BADFILE makes libcurl fail the transfer. The stored text is then what
// describe reports, unless a reply was rejected. The path and the cause are stripped of control
// characters before they go into it.
CURLcode CurlSession::onSslContext(CURL*, void* sslContext, void* self) {
    // By now libcurl has loaded the system's CA store; CAFILE comes on top of it.
    auto* session = static_cast<CurlSession*>(self);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    std::string failure;
    try {
        // Read as a small regular file first: a FIFO or device named in the settings must
        // never hold the transfer in an open or read that does not end.
        if (!store ||
            !AddPemCertificates(store, ReadRegularFile(session->m_caFile, kLargestCaFile))) {
            failure = "файл не содержит сертификатов в формате PEM";
        }
    } catch (const FileError& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        session->m_caFileFailure = "не удалось прочитать сертификаты из файла CAFILE " +
                                   WithoutControls(session->m_caFile) + ": " +
                                   WithoutControls(failure);
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// VERBOSE is needed for libcurl to call the debug function at all; with the function set, the
// output goes to it and not to stderr.
void CurlSession::setReplyCheck(ReplyCheck check) {
    m_replyCheck = std::move(check);
    // The commands are seen only through the debug callback; nothing is printed.
    set(CURLOPT_DEBUGFUNCTION, &CurlSession::onDebug);
    set(CURLOPT_DEBUGDATA, this);
    set(CURLOPT_VERBOSE, 1L);
}

// Only outgoing header data is kept, which for FTP and SMTP is the command just sent. Trailing CR
// and LF are stripped. The function always returns 0, as libcurl requires of it.
int CurlSession::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type == CURLINFO_HEADER_OUT) {
        auto* session = static_cast<CurlSession*>(self);
        std::string_view line(data, size);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        session->m_lastCommand = line;
    }
    return 0;
}

// Continuation and non-reply lines are passed through. Returning 0, a count other than size*count,
// makes libcurl abort the transfer; m_replyRejected lets describe tell that abort from a network
// error.
size_t CurlSession::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* session = static_cast<CurlSession*>(self);
    const std::string line = WithoutControls(std::string_view(data, size * count));
    if (!IsFinalReplyLine(line)) {
        return size * count;
    }
    session->m_lastReply = line;
    if (session->m_replyCheck && !session->m_replyCheck(session->m_lastCommand, line)) {
        session->m_replyRejected = true;
        return 0;
    }
    return size * count;
}

// Resetting before each run keeps the last transfer's reply or failure from explaining this one.
// The zeroed error buffer lets describe see whether libcurl wrote a text.
std::string CurlSession::perform() {
    m_errorBuffer[0] = '\0';
    m_lastReply.clear();
    m_lastCommand.clear();
    m_replyRejected = false;
    m_caFileFailure.clear();
    const CURLcode code = curl_easy_perform(m_curl);
    m_lastCommand.clear();
    return code == CURLE_OK ? std::string() : describe(code);
}

// Precedence: a rejected reply, then the CAFILE failure, then libcurl's text with a time-out
// prefix, then the server's last reply appended when its code is 400 or more. For example, "421
// Service not available" adds "; ответ сервера: 421 Service not available".
std::string CurlSession::describe(CURLcode code) const {
    if (m_replyRejected) {
        return "ответ сервера: " + m_lastReply;
    }
    if (!m_caFileFailure.empty()) {
        return m_caFileFailure;
    }
    std::string text = WithoutControls(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) {
        text = "превышено время ожидания ответа сервера (" + text + ")";
    }
    if (ReplyCode(m_lastReply) >= 400) {
        text += "; ответ сервера: " + m_lastReply;
    }
    return text;
}

void LimitRedirects(CurlSession& session, std::string_view scheme) {
    session.set(CURLOPT_REDIR_PROTOCOLS_STR,
                EqualsIgnoreCase(scheme, "https") ? "https" : "http,https");
}

// On failure curl_slist_append leaves the old list untouched, so m_list changes only on success
// and the destructor still frees everything.
void CurlList::append(const std::string& item) {
    curl_slist* grown = curl_slist_append(m_list, item.c_str());
    if (!grown) {
        throw std::bad_alloc();
    }
    m_list = grown;
}

std::string BuildUrl(std::string_view scheme, const std::string& host, long long port,
                     const std::string& path) {
    const std::string invalid =
        "Неверный адрес сервера: " + WithoutControls(host) + ":" + std::to_string(port);
    if (host.empty() || port < 1 || port > 65535) {
        throw std::runtime_error(invalid);
    }
    const bool bareIpv6 = host.find(':') != std::string::npos && host.front() != '[';
    const std::string urlHost = bareIpv6 ? "[" + host + "]" : host;
    CURLU* url = curl_url();
    const std::string schemeText(scheme);
    const std::string portText = std::to_string(port);
    char* text = nullptr;
    const bool ok = url &&
                    curl_url_set(url, CURLUPART_SCHEME, schemeText.c_str(), 0) == CURLUE_OK &&
                    curl_url_set(url, CURLUPART_HOST, urlHost.c_str(), 0) == CURLUE_OK &&
                    curl_url_set(url, CURLUPART_PORT, portText.c_str(), 0) == CURLUE_OK &&
                    curl_url_set(url, CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) == CURLUE_OK &&
                    curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK;
    std::string result = ok ? text : "";
    curl_free(text);
    curl_url_cleanup(url);
    if (!ok) {
        throw std::runtime_error(invalid);
    }
    return result;
}

// An empty secret returns the text unchanged, since every position would match it. The search
// resumes after the inserted "***", so the mask itself is never matched again: "id=pw;pw" with
// "pw" gives "id=***;***".
std::string WithoutSecret(std::string text, std::string_view secret) {
    if (secret.empty()) {
        return text;
    }
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

}  // namespace vardex
