#include "find/registry_lookup.h"

#include "common/text.h"
#include "lists/domain_name.h"
#include "registry/registry_archive.h"

namespace vardex {
namespace {

constexpr std::string_view kMaskStart = "*.";
constexpr std::string_view kBlockedByMask = "domain-mask";

bool NameUnder(std::string_view name, std::string_view domain) {
    return name == domain || (name.size() > domain.size() && name.ends_with(domain) &&
                              name[name.size() - domain.size() - 1] == '.');
}

class Lookup : public DumpVisitor {
public:
    Lookup(const std::vector<LookupQuery>& queries, const std::function<bool()>& stopRequested)
        : m_queries(queries), m_stopRequested(stopRequested), m_current(queries.size()) {}

    void header(const DumpHeader&) override {}
    bool joinsLists() const override { return false; }
    bool takesValues() const override { return true; }

    void value(const DumpEntry& entry, DumpList list, std::string_view text, bool) override {
        switch (list) {
            case kDomains:
                matchDomain(entry, text);
                break;
            case kUrls:
                matchUrl(text);
                break;
            default:
                matchAddress(text);
                break;
        }
    }

    bool entry(const DumpEntry& entry) override {
        for (size_t query = 0; query < m_queries.size(); ++query) {
            if (m_current[query].empty()) {
                continue;
            }
            hits.push_back({query, entry.id, entry.includeTime, entry.entryType, entry.blockType,
                            entry.decisionDate, entry.decisionNumber, entry.decisionOrg,
                            std::move(m_current[query])});
            m_current[query].clear();
        }
        return !(m_stopRequested && m_stopRequested());
    }

    std::vector<LookupHit> hits;

private:
    void add(size_t query, std::string kind, std::string_view value) {
        m_current[query].push_back({std::move(kind), std::string(value)});
    }

    void matchDomain(const DumpEntry& entry, std::string_view text) {
        std::string_view domain = HostOfNameValue(Trim(text));
        const bool masked = domain.starts_with(kMaskStart);
        if (masked) {
            domain.remove_prefix(kMaskStart.size());
        }
        const bool mask = masked || entry.blockType == kBlockedByMask;
        const auto ascii = DomainToAscii(domain);
        if (!ascii) {
            return;
        }
        for (size_t query = 0; query < m_queries.size(); ++query) {
            const std::string& name = m_queries[query].name;
            if (name.empty()) {
                continue;
            }
            if (mask && NameUnder(name, *ascii)) {
                add(query, "маска домена *." + *ascii, text);
            } else if (!mask && name == *ascii) {
                add(query, "домен", text);
            }
        }
    }

    void matchUrl(std::string_view text) {
        const auto url = NormalizedUrl(text);
        const std::string host = UrlHost(text);
        const auto hostRange = ParseAddressRange(host);
        for (size_t query = 0; query < m_queries.size(); ++query) {
            const LookupQuery& asked = m_queries[query];
            if (asked.url && url && *asked.url == *url) {
                add(query, "URL", text);
            } else if (!asked.name.empty() && asked.name == host) {
                add(query, "хост URL", text);
            } else if (asked.range && hostRange && asked.range->overlaps(*hostRange)) {
                add(query, "адрес в URL", text);
            }
        }
    }

    void matchAddress(std::string_view text) {
        const auto range = ParseAddressRange(text);
        if (!range) {
            return;
        }
        for (size_t query = 0; query < m_queries.size(); ++query) {
            const auto& asked = m_queries[query].range;
            if (!asked || !asked->overlaps(*range)) {
                continue;
            }
            if (range->single() && asked->single()) {
                add(query, "адрес", text);
            } else if (!range->single() && range->contains(*asked)) {
                add(query,
                    (asked->single() ? "адрес в подсети " : "подсеть в подсети ") +
                        FormatAddressRange(*range),
                    text);
            } else if (asked->contains(*range)) {
                add(query,
                    (range->single() ? "адрес " : "подсеть ") + FormatAddressRange(*range) +
                        " в подсети запроса",
                    text);
            } else {
                add(query, "подсеть " + FormatAddressRange(*range) + " пересекается с запросом",
                    text);
            }
        }
    }

    const std::vector<LookupQuery>& m_queries;
    const std::function<bool()>& m_stopRequested;
    std::vector<std::vector<LookupMatch>> m_current;  // per query, of the entry being read
};

}  // namespace

std::optional<std::vector<LookupHit>> FindInRegistry(const std::string& archivePath,
                                                     const std::vector<LookupQuery>& queries,
                                                     const std::function<bool()>& stopRequested) {
    const RegistryArchive archive(archivePath);
    archive.requireDump();
    Lookup lookup(queries, stopRequested);
    if (!archive.readDump(lookup)) {
        return std::nullopt;
    }
    return std::move(lookup.hits);
}

}  // namespace vardex
