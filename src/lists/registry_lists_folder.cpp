/*
 * Reads a registry archive once through a RegistryListsCollector, then sorts, deduplicates and
 * writes every list into a PendingFolder wrapped by ListsFolder. URLs, names and addresses are
 * written by three tasks, and each task uses its own fields of the lists and the report. The
 * folder is committed only after all three tasks finish, beforeReplacing returns and the shrink
 * check passes. A requested stop throws ListsStopped from the reading or the writing;
 * WriteRegistryLists catches it and returns nullopt.
 */
#include "lists/registry_lists_folder.h"

#include "common/file_writer.h"
#include "common/pending_folder.h"
#include "common/text.h"
#include "lists/nft_sets.h"
#include "lists/registry_lists.h"
#include "lists/rpz_zone.h"
#include "registry/registry_archive.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <vector>

namespace vardex {
namespace {

// Ends a run whose stop was requested; caught where the run began.
struct ListsStopped {};

// An empty function never stops the run.
void StopIfAsked(const std::function<bool()>& stopRequested) {
    if (stopRequested && stopRequested()) {
        throw ListsStopped{};
    }
}

// Reads the dump; a fault inside the archive is told with the archive's name.
void ReadLists(const std::string& archivePath, RegistryLists& lists,
               const std::function<bool()>& stopRequested, const DumpBytesReader& alongside) {
    const RegistryArchive archive(archivePath);
    archive.requireDump();
    RegistryListsCollector collector(lists);
    collector.stopRequested = stopRequested;
    try {
        // A false from readDump is treated as a stop, the same as a poll that said so.
        if (!archive.readDump(collector, alongside)) {
            throw ListsStopped{};
        }
    } catch (const DumpError& e) {
        const std::string reason = e.what();
        // A message that already names the archive is rethrown as it stands, so the name never
        // appears twice.
        if (reason.find(archivePath) != std::string::npos) {
            throw;
        }
        throw DumpError(reason + " (архив \"" + archivePath + "\")");
    }
}

// std::unique removes only adjacent duplicates, so the sort must come first. For example, {3,1,3}
// becomes {1,3,3} and then {1,3}. Subnets order by network, then by prefix.
template <typename Value>
void SortUnique(std::vector<Value>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// These are the names of every file a run writes, given to the PendingFolder.
const std::vector<std::string> kListFileNames = {
    "domains.txt", "domain-masks.txt", "urls.txt",   "ipv4.txt", "ipv4-subnets.txt",
    "ipv6.txt",    "ipv6-subnets.txt", "vardex.nft", "rpz.zone"};

class ListsFolder {
public:
    ListsFolder(const std::string& path, const std::function<bool()>& stopRequested)
        : m_folder(path, kListFileNames), m_stopRequested(stopRequested) {}

    // Writes the file through `write`, flushed to disk.
    void write(const std::string& name, const std::function<void(FileWriter&)>& write) {
        pollStop();
        FileWriter out(m_folder.fileToWrite(name), m_folder.path() + "/" + name);
        write(out);
        out.close();
    }

    template <typename Values, typename Format>
    std::uint64_t writeLines(const std::string& name, const Values& values, Format format) {
        // The returned count is values.size(); it equals the lines written whenever no stop cut
        // the writing short.
        write(name, [&](FileWriter& out) {
            size_t written = 0;
            for (const auto& value : values) {
                out.write(format(value));
                out.write("\n");
                pollStop(++written);
            }
        });
        return values.size();
    }

    std::uint64_t writeTexts(const std::string& name, const StringSet& texts,
                             std::string_view prefix = {}) {
        write(name, [&](FileWriter& out) {
            size_t written = 0;
            texts.forEach([&](std::string_view text) {
                out.write(prefix);
                out.write(text);
                out.write("\n");
                pollStop(++written);
            });
        });
        return texts.size();
    }

    // Between two files, and every so many lines of one.
    void pollStop(size_t lines = 0) const {
        // A call with 0 lines, as between two files, always polls. Within a file, polling happens
        // on every 65536th line: 65536 polls, 65537 does not.
        if (lines % 65536 == 0) {
            StopIfAsked(m_stopRequested);
        }
    }

    void commit() { m_folder.commit(); }

private:
    PendingFolder m_folder;
    // This is held by reference, so the function passed in must outlive the folder; here it is
    // options.stopRequested. All three writing tasks poll it.
    const std::function<bool()>& m_stopRequested;
};

// Each of these writes its own lists from its own part of `lists` into its own fields of
// the report, so that they can run side by side.

void WriteUrls(ListsFolder& out, RegistryLists& lists, RegistryListsReport& report) {
    // Sorting with duplicates removed puts each URL on exactly one line, in order.
    lists.urls.sortUnique();
    report.urls = out.writeTexts("urls.txt", lists.urls);
}

void WriteNames(ListsFolder& out, RegistryLists& lists, RegistryListsReport& report,
                const std::string& updateTime, std::optional<std::uint32_t> previousSerial) {
    // Conversion must come before the sorts, since it adds to domains and domainMasks. The
    // counters are copied after it, because it increases them.
    ConvertInternationalNames(lists);
    report.unconvertedDomains = lists.unconvertedDomains;
    report.publicSuffixMasks = lists.publicSuffixMasks;
    lists.domains.sortUnique();
    lists.domainMasks.sortUnique();
    report.domains = out.writeTexts("domains.txt", lists.domains);
    // Masks are held without their "*.", so the prefix is added back as each line is written.
    report.domainMasks = out.writeTexts("domain-masks.txt", lists.domainMasks, "*.");
    out.write("rpz.zone", [&](FileWriter& file) {
        const std::uint32_t serial = RpzSerial(updateTime, previousSerial, std::time(nullptr));
        report.namesOutOfZone =
            WriteRpzZone(file, lists.domains, lists.domainMasks, updateTime, serial);
    });
}

void WriteAddresses(ListsFolder& out, RegistryLists& lists, RegistryListsReport& report,
                    const std::string& updateTime) {
    SortUnique(lists.ipv4);
    SortUnique(lists.ipv4Subnets);
    SortUnique(lists.ipv6);
    SortUnique(lists.ipv6Subnets);
    report.ipv4 = out.writeLines("ipv4.txt", lists.ipv4, FormatIpv4);
    report.ipv4Subnets =
        out.writeLines("ipv4-subnets.txt", lists.ipv4Subnets, [](const Ipv4Subnet& subnet) {
            return FormatIpv4(subnet.network) + "/" + std::to_string(subnet.prefix);
        });
    report.ipv6 = out.writeLines("ipv6.txt", lists.ipv6, FormatIpv6);
    report.ipv6Subnets =
        out.writeLines("ipv6-subnets.txt", lists.ipv6Subnets, [](const Ipv6Subnet& subnet) {
            return FormatIpv6(subnet.network) + "/" + std::to_string(subnet.prefix);
        });
    out.write("vardex.nft", [&](FileWriter& file) {
        // The blocked ranges are not sorted here; WriteNftSets merges them itself.
        WriteNftSets(file, lists.blockedIpv4, lists.blockedIpv6, updateTime);
    });
}

// The lines of the value lists (names, URLs, addresses) in a folder an earlier run wrote;
// 0 when there is none.
std::uint64_t ListedValues(const std::string& folder) {
    // A missing file fails to open, so its loop never runs and it adds nothing. gcount counts only
    // the bytes of the last, partial block.
    std::uint64_t lines = 0;
    for (const char* name : {"domains.txt", "domain-masks.txt", "urls.txt", "ipv4.txt",
                             "ipv4-subnets.txt", "ipv6.txt", "ipv6-subnets.txt"}) {
        std::ifstream file(folder + "/" + name, std::ios::binary);
        std::vector<char> block(1 << 20);
        while (file) {
            file.read(block.data(), std::streamsize(block.size()));
            lines += std::uint64_t(std::count(block.data(), block.data() + file.gcount(), '\n'));
        }
    }
    return lines;
}

void RefuseShrink(const RegistryListsReport& report, const std::string& folder,
                  const ListsShrinkRule& rule) {
    if (rule.allowShrink) {
        return;
    }
    const std::uint64_t before = ListedValues(folder);
    const std::uint64_t now = report.domains + report.domainMasks + report.urls + report.ipv4 +
                              report.ipv4Subnets + report.ipv6 + report.ipv6Subnets;
    // For example, 50 gives kept = 50. With before = 1000, now = 499 refuses, since 49900 < 50000,
    // while now = 500 passes.
    const int kept = 100 - std::clamp(rule.largestShrinkPercent, 0, 100);
    // before == 0 means there are no earlier lists, as on a first run, so nothing is compared.
    if (before == 0 || now * 100 >= before * std::uint64_t(kept)) {
        return;
    }
    throw ListsShrinkError(
        "Новые списки содержат " + std::to_string(now) + " значений против " +
        std::to_string(before) + " в папке " + folder + " (записей в реестре: " +
        std::to_string(report.entries) + "): меньше " + std::to_string(kept) +
        " % прежнего, реестр мог быть поврежден или подделан. Папка оставлена как была; "
        "заменить ее все же: vardex lists АРХИВ --out " +
        folder + " --allow-shrink");
}

}  // namespace

std::optional<RegistryListsReport> WriteRegistryLists(const std::string& archivePath,
                                                      const std::string& folder,
                                                      const ListsRunOptions& options) {
    try {
        // Made first, so that an unwritable folder fails before a long reading.
        ListsFolder out(folder, options.stopRequested);
        RegistryLists lists;
        ReadLists(archivePath, lists, options.stopRequested, options.alongside);

        RegistryListsReport report;
        report.entries = lists.entries;
        report.invalidAddresses = lists.invalidAddresses;
        report.unwritableUrls = lists.unwritableUrls;
        report.tooWideBlocks = lists.tooWideBlocks;
        report.specialBlocks = lists.specialBlocks;
        const std::string updateTime = SingleLine(lists.header.updateTime);
        // The serial is read from the old rpz.zone while the folder still holds it.
        const std::optional<std::uint32_t> previousSerial = ReadRpzSerial(folder + "/rpz.zone");
        // Sorting and writing take a good part of the reading's time; split three ways, they
        // keep both cores busy. A failure of one waits for the others, then ends the run.
        auto urls = std::async(std::launch::async, [&] { WriteUrls(out, lists, report); });
        auto names = std::async(std::launch::async, [&] {
            WriteNames(out, lists, report, updateTime, previousSerial);
        });
        WriteAddresses(out, lists, report, updateTime);
        // get rethrows a task's exception, including ListsStopped, here on the calling thread.
        urls.get();
        names.get();
        // This is the last poll, so a stop asked during the writing still prevents the
        // replacement.
        out.pollStop();
        if (options.beforeReplacing) {
            options.beforeReplacing();
        }
        // This check runs after beforeReplacing and before commit, while the old files are still
        // in the folder to be counted.
        RefuseShrink(report, folder, options.shrink);
        out.commit();
        return report;
    } catch (const ListsStopped&) {
        return std::nullopt;
    }
}

}  // namespace vardex
