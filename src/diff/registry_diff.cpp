/*
 * Compares two registry dumps while keeping only a 24-byte fingerprint for each older entry. The
 * older dump is read into OlderEntries and sealed. The newer dump is then read once: each entry is
 * looked up by id, counted as added or changed, and marks the older entry it meets; unmarked older
 * entries are the removed ones. Newer entries are never stored. When a CSV is asked for and
 * something was removed, the older dump is read again to write those rows.
 */
#include "diff/registry_diff.h"

#include "diff/entry_fingerprint.h"
#include "diff/id_set.h"
#include "registry/registry_archive.h"
#include "table/registry_table.h"
#include "table/table_export.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace vardex {
namespace {

constexpr std::string_view kAdded = "добавлено";
constexpr std::string_view kRemoved = "удалено";
constexpr std::string_view kChanged = "изменено";

std::vector<ExportColumn> ChangeColumns() {
    return {{"CHANGE", 10}, {"ID", 10}, {"ENTRYTIPE", 50}, {"BLOCKTYPE", 12}, {"DOMAIN", 50},
            {"URL", 100},   {"IP", 50}, {"IPSUBNET", 50},  {"IPV6", 50},      {"IPV6SUBNET", 50}};
}

std::array<std::string_view, 10> ChangeRow(std::string_view change, const DumpEntry& entry) {
    return {change,
            entry.id,
            EntryTypeText(entry.entryType),
            entry.blockType,
            entry.lists[kDomains].texts(),
            entry.lists[kUrls].texts(),
            entry.lists[kIps].texts(),
            entry.lists[kIpSubnets].texts(),
            entry.lists[kIpv6s].texts(),
            entry.lists[kIpv6Subnets].texts()};
}

// Refuses a dump of more entries than the comparison can keep.
void CountEntry(std::uint64_t& entries, const std::string& path) {
    // Each dump is counted on its own, the older in add and the newer in Matcher; the second
    // reading of the older dump counts nothing.
    if (++entries > kMostComparedEntries) {
        throw DumpError("В реестре \"" + path + "\" больше " +
                        std::to_string(kMostComparedEntries) +
                        " записей, столько реестр не содержит: сравнение не выполнено");
    }
}

// The older dump's entries, sorted by id, with a mark for those the newer one holds too.
class OlderEntries {
public:
    void add(const EntryFingerprint& print, const std::string& path) {
        CountEntry(m_entries, path);
        m_prints.push_back(print);
    }

    // An id that comes twice counts once, with its first entry, as in the newer dump.
    void seal() {
        // stable_sort keeps entries of equal id in dump order, so unique keeps the first of them.
        // seal must run before find, which is a binary search over the sorted ids.
        std::stable_sort(m_prints.begin(), m_prints.end(),
                         [](const auto& a, const auto& b) { return a.id < b.id; });
        m_prints.erase(std::unique(m_prints.begin(), m_prints.end(),
                                   [](const auto& a, const auto& b) { return a.id == b.id; }),
                       m_prints.end());
        m_prints.shrink_to_fit();
        m_matched.assign(m_prints.size(), false);
    }

    // The position of the id, or npos.
    size_t find(std::uint64_t id) const {
        const auto it =
            std::lower_bound(m_prints.begin(), m_prints.end(), id,
                             [](const auto& print, std::uint64_t v) { return print.id < v; });
        return it != m_prints.end() && it->id == id ? size_t(it - m_prints.begin()) : npos;
    }

    const EntryFingerprint& at(size_t position) const { return m_prints[position]; }
    bool matched(size_t position) const { return m_matched[position]; }
    void match(size_t position) { m_matched[position] = true; }
    size_t size() const { return m_prints.size(); }

    static constexpr size_t npos = size_t(-1);

private:
    std::vector<EntryFingerprint> m_prints;
    std::vector<bool> m_matched;
    std::uint64_t m_entries = 0;
};

// Base of the three passes: before each entry it asks stopRequested, answers false once a stop is
// asked for, and otherwise hands the entry to take. It keeps only a reference to the function,
// which must outlive the visitor.
class Visitor : public DumpVisitor {
public:
    explicit Visitor(const std::function<bool()>& stopRequested) : m_stopRequested(stopRequested) {}
    void header(const DumpHeader&) override {}
    bool entry(const DumpEntry& entry) override {
        if (m_stopRequested && m_stopRequested()) {
            return false;
        }
        take(entry);
        return true;
    }

protected:
    virtual void take(const DumpEntry& entry) = 0;

private:
    const std::function<bool()>& m_stopRequested;
};

}  // namespace

std::string RegistryChangesLine(const RegistryChanges& changes) {
    return "Изменения реестра: добавлено " + std::to_string(changes.added) + ", удалено " +
           std::to_string(changes.removed) + ", изменено " + std::to_string(changes.changed);
}

std::optional<RegistryChanges> CompareRegistryArchives(const std::string& olderPath,
                                                       const std::string& newerPath,
                                                       const std::string& csvPath,
                                                       const std::function<bool()>& stopRequested,
                                                       const DumpBytesReader& olderAlongside,
                                                       const DumpBytesReader& newerAlongside) {
    const RegistryArchive older(olderPath);
    const RegistryArchive newer(newerPath);

    OlderEntries olderEntries;
    struct Collector : Visitor {
        Collector(const std::function<bool()>& stop, OlderEntries& entries, const std::string& path)
            : Visitor(stop), entries(entries), path(path) {}
        void take(const DumpEntry& entry) override { entries.add(FingerprintOf(entry), path); }
        OlderEntries& entries;
        const std::string& path;
    } collector(stopRequested, olderEntries, olderPath);
    // A false from readDump ends the comparison with no result; the CSV file is created only after
    // this first read completes.
    if (!older.readDump(collector, olderAlongside)) {
        return std::nullopt;
    }
    olderEntries.seal();

    std::unique_ptr<TableExport> table;
    if (!csvPath.empty()) {
        table = CreateCsvExport(csvPath, ChangeColumns());
    }
    RegistryChanges changes;
    struct Matcher : Visitor {
        Matcher(const std::function<bool()>& stop, OlderEntries& entries, RegistryChanges& changes,
                TableExport* table, const std::string& path)
            : Visitor(stop), entries(entries), changes(changes), table(table), path(path) {}
        // An id the older dump lacks is added, and it is counted once even if the newer dump
        // repeats it, through the IdSet. An id the older dump has is marked at its first meeting
        // and skipped on later repeats. It counts as changed only when SameEntry finds the
        // fingerprints differ; unchanged entries are marked but neither counted nor written.
        void take(const DumpEntry& entry) override {
            CountEntry(count, path);
            const EntryFingerprint print = FingerprintOf(entry);
            const size_t position = entries.find(print.id);
            std::string_view change;
            if (position == OlderEntries::npos) {
                if (!added.insert(print.id)) {
                    return;
                }
                ++changes.added;
                change = kAdded;
            } else {
                if (entries.matched(position)) {
                    return;
                }
                entries.match(position);
                if (SameEntry(entries.at(position), print)) {
                    return;
                }
                ++changes.changed;
                change = kChanged;
            }
            if (table) {
                table->writeRow(ChangeRow(change, entry));
            }
        }
        OlderEntries& entries;
        RegistryChanges& changes;
        TableExport* table;
        const std::string& path;
        IdSet added;
        std::uint64_t count = 0;
    } matcher(stopRequested, olderEntries, changes, table.get(), newerPath);
    if (!newer.readDump(matcher, newerAlongside)) {
        return std::nullopt;
    }
    // Removed are the older ids that no newer entry marked. newerEntries counts distinct ids: 100
    // older ids with 3 removed and 5 added give 100 - 3 + 5 = 102.
    for (size_t i = 0; i < olderEntries.size(); ++i) {
        changes.removed += olderEntries.matched(i) ? 0 : 1;
    }
    changes.olderEntries = olderEntries.size();
    changes.newerEntries = olderEntries.size() - changes.removed + changes.added;

    // Only the older fingerprints are kept, so the removed entries are reread to write their rows.
    // Without a CSV, or with nothing removed, this pass is skipped.
    if (table && changes.removed > 0) {
        struct RemovedRows : Visitor {
            RemovedRows(const std::function<bool()>& stop, OlderEntries& entries,
                        TableExport& table)
                : Visitor(stop), entries(entries), table(table) {}
            void take(const DumpEntry& entry) override {
                const size_t position = entries.find(FingerprintOf(entry).id);
                if (position != OlderEntries::npos && !entries.matched(position)) {
                    // Marked, so that an id the older dump repeats is written once.
                    entries.match(position);
                    table.writeRow(ChangeRow(kRemoved, entry));
                }
            }
            OlderEntries& entries;
            TableExport& table;
        } removedRows(stopRequested, olderEntries, *table);
        if (!older.readDump(removedRows)) {
            return std::nullopt;
        }
    }
    // finish runs only after every row is written, and never when a pass returned early.
    if (table) {
        table->finish();
    }
    return changes;
}

}  // namespace vardex
