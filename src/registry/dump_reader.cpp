#include "registry/dump_reader.h"

#include "registry/cell_limits.h"
#include "registry/entry_counter.h"
#include "registry/xml_cp1251.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vardex {
namespace {

// Large blocks keep the per-call overhead of expat and of the source low.
constexpr size_t kBlockSize = 256 * 1024;
// How much of the start is read before the declared encoding is looked at.
constexpr size_t kDeclarationWindow = 256;
// Depths in the document: the document element, its content children, their children.
constexpr int kRootDepth = 1;
constexpr int kEntryDepth = 2;
constexpr int kItemDepth = 3;

constexpr const char* kListNames[kDumpListCount] = {"url",      "domain", "ip",
                                                    "ipSubnet", "ipv6",   "ipv6Subnet"};

struct ParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Walks attribute pairs and hands each value to `take(name, value)`.
template <typename Take>
void ForEachAttribute(const XML_Char** attributes, Take take) {
    for (size_t i = 0; attributes[i]; i += 2) {
        take(std::string_view(attributes[i]), attributes[i + 1]);
    }
}

void ClearEntry(DumpEntry& entry) {
    for (std::string* field :
         {&entry.id, &entry.includeTime, &entry.urgencyType, &entry.entryType, &entry.blockType,
          &entry.hash, &entry.ts, &entry.decisionDate, &entry.decisionNumber, &entry.decisionOrg}) {
        field->clear();
    }
    for (DumpValueList& list : entry.lists) {
        list.clear();
    }
}

// One pass over a document with expat: the header and every entry to the visitor, or,
// without a visitor, the header alone, the parsing ending at the document element's
// start tag.
class DumpPass {
public:
    // With an encoding given, the parser reads the document in it whatever it declares.
    explicit DumpPass(DumpVisitor* visitor, const char* encoding = nullptr)
        : m_parser(XML_ParserCreate(encoding)),
          m_visitor(visitor),
          m_joinsLists(!visitor || visitor->joinsLists()),
          m_takesValues(visitor && visitor->takesValues()) {
        XML_Parser p = m_parser.get();
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &DumpPass::onStart, &DumpPass::onEnd);
        if (visitor) {
            XML_SetCharacterDataHandler(p, &DumpPass::onText);
        }
        // Every other piece of markup too, so that the parsed bytes are known (below).
        XML_SetDefaultHandlerExpand(p, &DumpPass::onOther);
        XML_SetStartDoctypeDeclHandler(p, &DumpPass::onDoctype);
        XML_SetUnknownEncodingHandler(p, &Cp1251EncodingHandler, nullptr);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    // Parses the block, already read, and the rest of the source; with `fromCp1251` each
    // block is converted to UTF-8 on the way. False when the visitor ended the reading.
    bool run(const DumpSource& source, std::vector<char>& block, size_t filled, bool fromCp1251) {
        XML_Parser p = m_parser.get();
        for (;;) {
            XML_Status status;
            if (filled == 0) {
                status = XML_Parse(p, nullptr, 0, XML_TRUE);
            } else if (fromCp1251) {
                void* buffer = XML_GetBuffer(p, int(filled * kMaxUtf8PerCp1251));
                if (!buffer) {
                    fail(XML_ErrorString(XML_GetErrorCode(p)));
                }
                const size_t converted =
                    Cp1251ToUtf8Into({block.data(), filled}, static_cast<char*>(buffer));
                m_fed += converted;
                status = XML_ParseBuffer(p, int(converted), XML_FALSE);
            } else {
                m_fed += filled;
                status = XML_Parse(p, block.data(), int(filled), XML_FALSE);
            }
            if (!check(status)) {
                return false;
            }
            if (filled == 0) {
                return true;
            }
            filled = source(block.data(), block.size());
        }
    }

    // Feeds the header parser until it has the header; the last piece is empty.
    void feedHeader(std::string_view piece) {
        if (!m_ended) {
            m_fed += piece.size();
            check(XML_Parse(m_parser.get(), piece.data(), int(piece.size()), piece.empty()));
        }
    }

    const DumpHeader& header() const { return m_header; }

private:
    // False when the parsing was ended on purpose; throws DumpError for a fault.
    bool check(XML_Status status) {
        if (status != XML_STATUS_ERROR) {
            refuseLongTag();
            return true;
        }
        if (m_ended) {
            return false;
        }
        if (!m_refusal.empty()) {
            fail(m_refusal);
        }
        XML_Parser p = m_parser.get();
        fail(std::string(XML_ErrorString(XML_GetErrorCode(p))) + ", строка " +
             std::to_string(XML_GetCurrentLineNumber(p)) + ", позиция " +
             std::to_string(XML_GetCurrentColumnNumber(p)));
    }

    void end(bool stop) {
        m_ended = stop;
        XML_StopParser(m_parser.get(), XML_FALSE);
    }

    [[noreturn]] static void fail(const std::string& reason) {
        throw DumpError("Файл dump.xml поврежден: " + reason);
    }

    // Ends the parsing from a handler; the parse call then fails with the reason.
    void refuse(std::string reason) {
        m_refusal = std::move(reason);
        end(false);
    }

    // Called from every handler: the bytes up to the end of the current event are parsed.
    void noteParsed() {
        XML_Parser p = m_parser.get();
        const XML_Index index = XML_GetCurrentByteIndex(p);
        if (index >= 0) {
            m_parsed = std::uint64_t(index) + std::uint64_t(XML_GetCurrentByteCount(p));
        }
    }

    // What expat was given beyond the last event is one unfinished token, which it scans
    // anew with every block; a tag of some hundred megabytes would take minutes.
    void refuseLongTag() const {
        if (!m_ended && m_fed - std::min(m_parsed, m_fed) > kLongestDumpTag) {
            fail("в нем тег длиннее " + std::to_string(kLongestDumpTag >> 20) + " МБ");
        }
    }

    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        auto* pass = static_cast<DumpPass*>(self);
        pass->noteParsed();
        pass->start(name, attributes);
    }
    static void onEnd(void* self, const XML_Char*) {
        auto* pass = static_cast<DumpPass*>(self);
        pass->noteParsed();
        pass->end();
    }
    static void onText(void* self, const XML_Char* text, int length) {
        auto* pass = static_cast<DumpPass*>(self);
        pass->noteParsed();
        pass->text(text, size_t(length));
    }
    static void onOther(void* self, const XML_Char*, int) {
        static_cast<DumpPass*>(self)->noteParsed();
    }
    static void onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<DumpPass*>(self)->refuse("в нем объявлен тип документа");
    }

    void start(const XML_Char* name, const XML_Char** attributes) {
        ++m_depth;
        // expat keeps every open element; a document nested millions deep would take
        // gigabytes.
        if (m_depth > kDeepestDumpNesting) {
            refuse("в нем элементы вложены глубже " + std::to_string(kDeepestDumpNesting) +
                   " уровней");
            return;
        }
        if (m_depth == kRootDepth) {
            // Whatever its prefix, the registry's document element is its register: any
            // other document would pass for a registry without a single entry.
            const std::string_view root(name);
            const size_t colon = root.rfind(':');
            if (root.substr(colon == std::string_view::npos ? 0 : colon + 1) != "register") {
                refuse("его корневой элемент <" + std::string(root) +
                       ">, а не <reg:register>: это не выгрузка реестра");
                return;
            }
            readHeader(attributes);
        } else if (m_depth == kEntryDepth) {
            m_inEntry = std::strcmp(name, "content") == 0;
            if (m_inEntry) {
                startEntry(attributes);
            }
        } else if (m_depth == kItemDepth && m_inEntry) {
            startItem(name, attributes);
        }
    }

    void end() {
        if (m_depth == kItemDepth) {
            if (m_list && m_takesValues) {
                m_visitor->value(m_entry, m_listKind, m_value, m_valueCut);
            }
            m_list = nullptr;
        } else if (m_depth == kEntryDepth && m_inEntry) {
            m_inEntry = false;
            if (!m_visitor->entry(m_entry)) {
                end(true);
            }
        }
        --m_depth;
    }

    void text(const XML_Char* text, size_t length) {
        if (m_list) {
            if (m_joinsLists) {
                m_list->appendText({text, length});
            }
            if (m_takesValues) {
                const size_t room = kLongestKeptValue - m_value.size();
                m_valueCut = m_valueCut || length > room;
                m_value.append(text, std::min(length, room));
            }
        }
    }

    void readHeader(const XML_Char** attributes) {
        ForEachAttribute(attributes, [&](std::string_view name, const char* value) {
            if (name == "formatVersion") {
                m_header.formatVersion = value;
            } else if (name == "updateTime") {
                m_header.updateTime = value;
            }
        });
        if (m_visitor) {
            m_visitor->header(m_header);
        } else {
            end(true);
        }
    }

    void startEntry(const XML_Char** attributes) {
        ClearEntry(m_entry);
        m_decisionSeen = false;
        ForEachAttribute(attributes, [&](std::string_view name, const char* value) {
            if (std::string* field = entryField(name)) {
                field->assign(value);
            }
        });
    }

    std::string* entryField(std::string_view name) {
        if (name == "id")
            return &m_entry.id;
        if (name == "includeTime")
            return &m_entry.includeTime;
        if (name == "urgencyType")
            return &m_entry.urgencyType;
        if (name == "entryType")
            return &m_entry.entryType;
        if (name == "blockType")
            return &m_entry.blockType;
        if (name == "hash")
            return &m_entry.hash;
        if (name == "ts")
            return &m_entry.ts;
        return nullptr;
    }

    void startItem(const XML_Char* name, const XML_Char** attributes) {
        if (std::strcmp(name, "decision") == 0) {
            if (!m_decisionSeen) {
                m_decisionSeen = true;
                readDecision(attributes);
            }
            return;
        }
        for (size_t list = 0; list < kDumpListCount; ++list) {
            if (std::strcmp(name, kListNames[list]) == 0) {
                m_list = &m_entry.lists[list];
                if (m_joinsLists) {
                    std::string_view ts;
                    ForEachAttribute(attributes,
                                     [&](std::string_view attribute, const char* value) {
                                         if (attribute == "ts") {
                                             ts = value;
                                         }
                                     });
                    m_list->startItem(ts);
                }
                m_listKind = DumpList(list);
                m_value.clear();
                m_valueCut = false;
                return;
            }
        }
    }

    void readDecision(const XML_Char** attributes) {
        ForEachAttribute(attributes, [&](std::string_view name, const char* value) {
            if (name == "date") {
                m_entry.decisionDate = value;
            } else if (name == "number") {
                m_entry.decisionNumber = value;
            } else if (name == "org") {
                m_entry.decisionOrg = value;
            }
        });
    }

    std::unique_ptr<XML_ParserStruct, ParserFree> m_parser;
    DumpVisitor* m_visitor;
    DumpHeader m_header;
    DumpEntry m_entry;
    bool m_joinsLists = true;
    bool m_takesValues = false;
    DumpValueList* m_list = nullptr;  // the list whose item's text is being read
    DumpList m_listKind = kUrls;      // which one it is
    std::string m_value;              // the item's text on its own
    bool m_valueCut = false;
    int m_depth = 0;
    bool m_inEntry = false;
    bool m_decisionSeen = false;
    bool m_ended = false;
    std::string m_refusal;
    std::uint64_t m_fed = 0;     // bytes given to expat
    std::uint64_t m_parsed = 0;  // bytes up to the end of the last event
};

}  // namespace

bool ReadDump(const DumpSource& source, DumpVisitor& visitor) {
    // expat reads a Windows-1251 document through a table of its own at a good part of
    // the speed it reads UTF-8 with, so such a document is converted on the way in. The
    // declaration lies at the very start.
    std::vector<char> block(kBlockSize);
    size_t filled = 0;
    while (filled < kDeclarationWindow) {
        const size_t n = source(block.data() + filled, block.size() - filled);
        if (n == 0) {
            break;
        }
        filled += n;
    }
    const bool fromCp1251 = DeclaresCp1251({block.data(), filled});
    DumpPass pass(&visitor, fromCp1251 ? "UTF-8" : nullptr);
    return pass.run(source, block, filled, fromCp1251);
}

std::optional<DumpSummary> SummarizeDump(const DumpSource& source,
                                         const std::function<bool()>& stopRequested) {
    // The header needs a parser; the count needs only the markup, which a scan finds
    // several times faster.
    DumpPass header(nullptr);
    EntryCounter counter;
    std::vector<char> buffer(kBlockSize);
    for (;;) {
        const size_t n = source(buffer.data(), buffer.size());
        const std::string_view piece(buffer.data(), n);
        header.feedHeader(piece);
        counter.feed(piece);
        if (n == 0) {
            break;
        }
        if (stopRequested && stopRequested()) {
            return std::nullopt;
        }
    }
    return DumpSummary{header.header(), counter.entries()};
}

}  // namespace vardex
