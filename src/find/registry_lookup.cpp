/*
 * Searches the registry dump for entries that match a set of queries. Lookup is the visitor handed
 * to readDump. Its value calls sort each value by list into a domain, URL or address match and
 * gather the matches per query for the entry being read. Its entry call then turns them into one
 * LookupHit per query that matched, and checks for a stop request. NameTails lets domain and URL
 * values whose last label cannot match any asked name be skipped before their costly ASCII
 * conversion.
 */
#include "find/registry_lookup.h"

#include "common/text.h"
#include "lists/domain_name.h"
#include "registry/registry_archive.h"

#include <algorithm>
#include <cctype>

namespace vardex {
namespace {

constexpr std::string_view kMaskStart = "*.";
constexpr std::string_view kBlockedByMask = "domain-mask";

// Equal names count, and so do subdomains: "x.b.ru" is under "b.ru" because the character before
// "b.ru" is a dot, while "xb.ru" is not.
bool NameUnder(std::string_view name, std::string_view domain) {
    return name == domain || (name.size() > domain.size() && name.ends_with(domain) &&
                              name[name.size() - domain.size() - 1] == '.');
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Passing both ranges makes strings of different lengths unequal. Only ASCII letters fold,
    // since tolower is called on unsigned bytes.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether every character is a Cyrillic letter (U+0400 to U+04FF): such a label never
// converts to ASCII letters, only to an "xn--" label or to nothing.
bool IsCyrillicLabel(std::string_view label) {
    // In UTF-8, U+0400 to U+04FF is two bytes: a lead byte from 0xD0 to 0xD3 and a continuation
    // byte of the form 10xxxxxx. An odd length therefore cannot be all such letters. For example,
    // "рф" is D1 80 D1 84, which gives true.
    if (label.empty() || label.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < label.size(); i += 2) {
        const auto lead = static_cast<unsigned char>(label[i]);
        const auto next = static_cast<unsigned char>(label[i + 1]);
        if (lead < 0xD0 || lead > 0xD3 || (next & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

// Most values of a registry cannot match the names asked about: a name matches only
// when its last label is a name's last label. Telling so from the value as written spares
// the conversion of every value to its ASCII form, which the matching needs otherwise.
class NameTails {
public:
    explicit NameTails(const std::vector<LookupQuery>& queries) {
        for (const LookupQuery& query : queries) {
            if (!query.name.empty()) {
                const std::string_view name = query.name;
                m_tails.push_back(name.substr(name.rfind('.') + 1));
            }
        }
    }

    bool any() const { return !m_tails.empty(); }

    // False only for a host, as written, whose ASCII form could end in none of the
    // names' last labels.
    bool mayMatch(std::string_view host) const {
        host = Trim(host);
        // A trailing dot is dropped, so "a.ru." has the tail "ru".
        if (host.ends_with('.')) {
            host.remove_suffix(1);
        }
        const size_t dot = host.rfind('.');
        const std::string_view tail = dot == std::string_view::npos ? host : host.substr(dot + 1);
        // The asked tails are already in ASCII form, so an ASCII tail is compared directly,
        // ignoring case.
        if (IsAscii(tail)) {
            return std::any_of(m_tails.begin(), m_tails.end(), [&](std::string_view asked) {
                return EqualsIgnoringAsciiCase(tail, asked);
            });
        }
        // A Cyrillic tail converts only to an "xn--" label, so it can match only when some asked
        // name ends in one.
        if (IsCyrillicLabel(tail)) {
            return std::any_of(m_tails.begin(), m_tails.end(),
                               [](std::string_view asked) { return asked.starts_with("xn--"); });
        }
        return any();  // other scripts may map to anything
    }

private:
    std::vector<std::string_view> m_tails;
};

class Lookup : public DumpVisitor {
public:
    // Both flags are computed once, so each value can skip parsing that no query needs. The stop
    // function is held by reference and must outlive the lookup.
    Lookup(const std::vector<LookupQuery>& queries, const std::function<bool()>& stopRequested)
        : m_queries(queries),
          m_stopRequested(stopRequested),
          m_current(queries.size()),
          m_names(queries),
          m_anyRange(std::any_of(queries.begin(), queries.end(),
                                 [](const LookupQuery& query) { return query.range.has_value(); })),
          m_anyUrl(std::any_of(queries.begin(), queries.end(),
                               [](const LookupQuery& query) { return query.url.has_value(); })) {}

    void header(const DumpHeader&) override {}
    bool joinsLists() const override { return false; }
    bool takesValues() const override { return true; }

    // Domain values are matched only when some query has a name. URL values are always matched,
    // because a URL query may match by URL or by address. Values of every other list are read as
    // addresses and matched only when some query has a range.
    void value(const DumpEntry& entry, DumpList list, std::string_view text, bool) override {
        switch (list) {
            case kDomains:
                if (m_names.any()) {
                    matchDomain(entry, text);
                }
                break;
            case kUrls:
                matchUrl(text);
                break;
            default:
                if (m_anyRange) {
                    matchAddress(text);
                }
                break;
        }
    }

    // Each query that matched in this entry gets one hit carrying the entry's fields. Its list is
    // cleared after the move so the next entry starts empty. The result is false once
    // stopRequested is set and answers true.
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
        // "*.b.ru" is read as a mask over "b.ru". A plain value also counts as a mask when the
        // entry's block type is "domain-mask".
        std::string_view domain = HostOfNameValue(Trim(text));
        const bool masked = domain.starts_with(kMaskStart);
        if (masked) {
            domain.remove_prefix(kMaskStart.size());
        }
        if (!m_names.mayMatch(domain)) {
            return;
        }
        const bool mask = masked || entry.blockType == kBlockedByMask;
        // A value that does not convert to ASCII matches nothing.
        const auto ascii = DomainToAscii(domain);
        if (!ascii) {
            return;
        }
        for (size_t query = 0; query < m_queries.size(); ++query) {
            const std::string& name = m_queries[query].name;
            if (name.empty()) {
                continue;
            }
            // A mask over "b.ru" matches the asked names "b.ru" and "x.b.ru". A plain value
            // matches only an equal name.
            if (mask && NameUnder(name, *ascii)) {
                add(query, "маска домена *." + *ascii, text);
            } else if (!mask && name == *ascii) {
                add(query, "домен", text);
            }
        }
    }

    void matchUrl(std::string_view text) {
        // A URL's own match needs its host too, which is a name or an address.
        const std::string_view written = UrlHostAsWritten(text);
        if (!m_names.mayMatch(written) && !(m_anyRange && ParseAddressRange(written))) {
            return;
        }
        // Normalizing is skipped when no query is a URL.
        const auto url = m_anyUrl ? NormalizedUrl(text) : std::nullopt;
        const std::string host = UrlHost(text);
        const auto hostRange = ParseAddressRange(host);
        // Each query gets at most one kind of match per value: the exact URL first, then the host
        // name, then an overlapping address.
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
    NameTails m_names;
    bool m_anyRange = false;
    bool m_anyUrl = false;
};

}  // namespace

// Returns nullopt when readDump returns false. Otherwise it returns the hits in the order their
// entries were read.
std::optional<std::vector<LookupHit>> FindInRegistry(const std::string& archivePath,
                                                     const std::vector<LookupQuery>& queries,
                                                     const std::function<bool()>& stopRequested,
                                                     const DumpBytesReader& alongside) {
    const RegistryArchive archive(archivePath);
    archive.requireDump();
    Lookup lookup(queries, stopRequested);
    if (!archive.readDump(lookup, alongside)) {
        return std::nullopt;
    }
    return std::move(lookup.hits);
}

}  // namespace vardex
