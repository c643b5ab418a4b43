#include "exchange/soap_response.h"

#include "exchange/service_error.h"
#include "registry/xml_cp1251.h"

#include <expat.h>

#include <algorithm>
#include <utility>

namespace vardex {
namespace {

// A hostile answer must not make a kept value grow without bound.
constexpr size_t kValueLimit = 1024 * 1024;
// expat hands text over line by line; the streamed text goes on in larger pieces.
constexpr size_t kStreamPiece = 256 * 1024;
// The service's answers are a handful of levels deep. Deeper nesting is refused so that
// what is kept per open element stays small.
constexpr size_t kDepthLimit = 64;
// expat remembers every element and attribute name it has met, to the end of the answer;
// the service's answers have a few dozen.
constexpr size_t kNameLimit = 10'000;
// The service's tags are short; the archive is text, which expat hands over as it comes.
// expat scans an unfinished tag again with every piece, so a huge one would cost the
// square of its length.
constexpr std::uint64_t kTagLimit = 64 * 1024;

std::string Normalized(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return text;
}

}  // namespace

struct SoapResponseReader::Parser {
    XML_Parser handle;
    explicit Parser(XML_Parser h) : handle(h) {}
    ~Parser() { XML_ParserFree(handle); }
};

struct SoapResponseReader::Open {
    std::string path;  // empty when the element is not selected by any path
    bool selected = false;
    // Names met so far among the children, only those that lead on to a wanted path: at
    // most one a path.
    std::vector<std::string> childNames;
    bool kept = false;
    bool streamed = false;
    std::string text;
};

SoapResponseReader::SoapResponseReader(std::vector<std::string> valuePaths)
    : m_parser(std::make_unique<Parser>(XML_ParserCreate(nullptr))),
      m_wanted(std::move(valuePaths)) {
    XML_Parser p = m_parser->handle;
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &SoapResponseReader::onStart, &SoapResponseReader::onEnd);
    XML_SetCharacterDataHandler(p, &SoapResponseReader::onText);
    XML_SetStartDoctypeDeclHandler(p, &SoapResponseReader::onDoctype);
    XML_SetEntityDeclHandler(p, &SoapResponseReader::onEntity);
    XML_SetUnknownEncodingHandler(p, &Cp1251EncodingHandler, nullptr);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

SoapResponseReader::~SoapResponseReader() = default;

void SoapResponseReader::streamValue(std::string path, TextSink sink) {
    m_streamPath = std::move(path);
    m_streamSink = std::move(sink);
}

bool SoapResponseReader::leadsToWanted(std::string_view path) const {
    const auto leads = [path](std::string_view wanted) {
        return wanted.starts_with(path) &&
               (wanted.size() == path.size() || wanted[path.size()] == '/');
    };
    return std::any_of(m_wanted.begin(), m_wanted.end(), leads) ||
           (m_streamSink && leads(m_streamPath));
}

void SoapResponseReader::onStart(void* self, const char* name, const char** attributes) {
    auto* reader = static_cast<SoapResponseReader*>(self);
    if (reader->m_stopped) {
        return;
    }
    reader->m_names += 1;
    for (const char** attribute = attributes; *attribute != nullptr; attribute += 2) {
        reader->m_names += 1;
    }
    if (reader->m_names > kNameLimit) {
        reader->stop("в ответе больше " + std::to_string(kNameLimit) + " элементов и атрибутов");
        return;
    }
    if (reader->m_open.size() == kDepthLimit) {
        reader->stop("в ответе элементы вложены глубже " + std::to_string(kDepthLimit) +
                     " уровней");
        return;
    }
    Open element;
    if (reader->m_open.empty()) {
        element.selected = true;  // the document element, whatever its name
    } else if (Open& parent = reader->m_open.back(); parent.selected) {
        std::string path = parent.path.empty() ? std::string(name) : parent.path + "/" + name;
        const bool first = std::find(parent.childNames.begin(), parent.childNames.end(), name) ==
                           parent.childNames.end();
        if (first && reader->leadsToWanted(path)) {
            parent.childNames.emplace_back(name);
            element.selected = true;
            element.path = std::move(path);
            element.kept = std::find(reader->m_wanted.begin(), reader->m_wanted.end(),
                                     element.path) != reader->m_wanted.end();
            element.streamed = reader->m_streamSink && !reader->m_streamComplete &&
                               element.path == reader->m_streamPath;
        }
    }
    reader->m_open.push_back(std::move(element));
}

void SoapResponseReader::onEnd(void* self, const char*) {
    auto* reader = static_cast<SoapResponseReader*>(self);
    if (reader->m_stopped) {
        return;
    }
    Open& element = reader->m_open.back();
    if (element.kept) {
        reader->m_values.emplace(element.path, Normalized(std::move(element.text)));
    }
    if (element.streamed) {
        if (!reader->flushStream()) {
            return;
        }
        reader->m_streamComplete = true;
    }
    reader->m_open.pop_back();
}

void SoapResponseReader::onText(void* self, const char* text, int length) {
    auto* reader = static_cast<SoapResponseReader*>(self);
    if (reader->m_stopped) {
        return;
    }
    const std::string_view piece(text, size_t(length));
    // The text of an element includes that of its descendants. The selected elements
    // are the bottom of the stack: an element is selected only under a selected one.
    for (Open& element : reader->m_open) {
        if (!element.selected) {
            break;
        }
        if (element.streamed) {
            reader->m_streamBuffer.append(piece);
            if (reader->m_streamBuffer.size() >= kStreamPiece && !reader->flushStream()) {
                return;
            }
        } else if (element.kept && element.text.size() < kValueLimit) {
            element.text.append(piece.substr(0, kValueLimit - element.text.size()));
        }
    }
}

bool SoapResponseReader::flushStream() {
    try {
        m_streamSink(m_streamBuffer);
        m_streamBuffer.clear();
        return true;
    } catch (...) {
        m_sinkFailure = std::current_exception();
        stop("");
        return false;
    }
}

void SoapResponseReader::onDoctype(void* self, const char*, const char*, const char*, int) {
    static_cast<SoapResponseReader*>(self)->stop("в ответе есть объявление типа документа");
}

void SoapResponseReader::onEntity(void* self, const char*, int, const char*, int, const char*,
                                  const char*, const char*, const char*) {
    static_cast<SoapResponseReader*>(self)->stop("в ответе объявлена сущность");
}

void SoapResponseReader::stop(const std::string& reason) {
    if (!reason.empty() && m_malformed.empty()) {
        m_malformed = reason;
    }
    m_stopped = true;
    XML_StopParser(m_parser->handle, XML_FALSE);
}

void SoapResponseReader::parse(const char* data, size_t size, bool last) {
    if (m_stopped) {
        return;
    }
    // expat takes int lengths.
    constexpr size_t kStep = 1 << 30;
    do {
        const size_t n = std::min(size, kStep);
        const bool final = last && n == size;
        m_fed += n;
        if (XML_Parse(m_parser->handle, data, int(n), final) == XML_STATUS_ERROR) {
            if (!m_stopped) {
                XML_Parser p = m_parser->handle;
                stop(std::string(XML_ErrorString(XML_GetErrorCode(p))) + ", строка " +
                     std::to_string(XML_GetCurrentLineNumber(p)) + ", позиция " +
                     std::to_string(XML_GetCurrentColumnNumber(p)));
            }
            break;
        }
        if (unfinishedTokenSize() > kTagLimit) {
            stop("в ответе тег длиннее " + std::to_string(kTagLimit) + " байт");
            break;
        }
        data += n;
        size -= n;
    } while (size > 0);
    if (m_sinkFailure) {
        std::rethrow_exception(std::exchange(m_sinkFailure, nullptr));
    }
}

std::uint64_t SoapResponseReader::unfinishedTokenSize() const {
    // expat stops at the start of a token that the data fed so far does not complete.
    const XML_Index tokenStart = XML_GetCurrentByteIndex(m_parser->handle);
    return m_fed - std::uint64_t(std::max<XML_Index>(tokenStart, 0));
}

void SoapResponseReader::feed(std::string_view piece) {
    parse(piece.data(), piece.size(), false);
}

void SoapResponseReader::finish() {
    parse("", 0, true);
}

std::optional<std::string> SoapResponseReader::value(std::string_view path) const {
    const auto found = m_values.find(path);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string SoapResponseReader::require(std::string_view path) const {
    if (auto found = value(path)) {
        return *found;
    }
    std::string message = "В ответе сервера нет элемента " + std::string(path);
    if (!m_malformed.empty()) {
        message += " (ответ искажен: " + m_malformed + ")";
    }
    throw MissingElementError(message);
}

std::string ResponseValue(std::string_view document, std::string_view path) {
    SoapResponseReader reader({std::string(path)});
    reader.feed(document);
    reader.finish();
    return reader.require(path);
}

}  // namespace vardex
