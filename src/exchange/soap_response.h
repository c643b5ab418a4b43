#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// Reads values out of a service answer as it arrives, by slash paths of element names
// such as "SOAP-ENV:Body/ns1:getResultResponse/result". The first step names a child of
// the document element; each step takes the first child element whose name equals it
// exactly, prefix included (no namespace resolution). A value is the element's text,
// comments left out, with every CR, LF and tab turned into a blank, in UTF-8 whatever
// the answer's encoding.
//
// A malformed answer keeps the values whose elements closed before the fault. A document
// type declaration is refused (so no entity is ever defined or expanded, and nothing
// outside the answer is ever read), and so are nesting deeper, more elements and a tag
// longer than the service's answers ever have: whatever the answer, the reader keeps
// little beyond the values and reads each piece in time proportional to its length.
class SoapResponseReader {
public:
    explicit SoapResponseReader(std::vector<std::string> valuePaths);
    ~SoapResponseReader();
    SoapResponseReader(const SoapResponseReader&) = delete;
    SoapResponseReader& operator=(const SoapResponseReader&) = delete;

    // The text of the element at this path goes to the sink piece by piece instead of
    // being kept (the archive of getResult). Only the first matching element streams.
    using TextSink = std::function<void(std::string_view piece)>;
    void streamValue(std::string path, TextSink sink);

    // Feeds the next piece of the answer. An exception from a sink leaves through here;
    // XML faults do not (see malformed()).
    void feed(std::string_view piece);
    // The answer is complete.
    void finish();

    // The value at the path when its element was read to its end.
    std::optional<std::string> value(std::string_view path) const;
    // The value, or MissingElementError.
    std::string require(std::string_view path) const;
    // The streamed element was read to its end.
    bool streamComplete() const { return m_streamComplete; }
    // Empty for a well-formed answer so far; else what was wrong and where.
    const std::string& malformed() const { return m_malformed; }

private:
    struct Open;
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int length);
    static void onDoctype(void* self, const char*, const char*, const char*, int);
    static void onEntity(void* self, const char*, int, const char*, int, const char*, const char*,
                         const char*, const char*);
    void stop(const std::string& reason);
    // The path is a wanted or the streamed path, or leads on to one.
    bool leadsToWanted(std::string_view path) const;
    // Bytes fed after the start of the token that expat has not finished yet.
    std::uint64_t unfinishedTokenSize() const;
    // Hands the buffered text of the streamed element to its sink; false when the sink
    // failed, which stops the reading.
    bool flushStream();
    void parse(const char* data, size_t size, bool last);

    struct Parser;
    std::unique_ptr<Parser> m_parser;
    std::vector<std::string> m_wanted;
    std::string m_streamPath;
    TextSink m_streamSink;
    std::string m_streamBuffer;
    bool m_streamComplete = false;
    std::vector<Open> m_open;
    std::map<std::string, std::string, std::less<>> m_values;
    std::string m_malformed;
    std::exception_ptr m_sinkFailure;
    bool m_stopped = false;
    std::uint64_t m_fed = 0;
    // Element and attribute names met.
    size_t m_names = 0;
};

// The value at the path of a whole answer; throws MissingElementError when the path
// selects no element.
std::string ResponseValue(std::string_view document, std::string_view path);

}  // namespace vardex
