/*
 * Renders the cycle record as a Prometheus text-format document. MetricsText hands one family
 * after another to a local MetricsDocument, which writes each family's HELP and TYPE lines and
 * then either one sample per slot or a single sample. Any value that is nullopt is skipped. Text
 * turns an absent number into nullopt instead of 0, so an unknown figure leaves its family with
 * only a header. WriteMetricsFile hands the finished text to an atomic write.
 */
#include "monitor/metrics_text.h"

#include "common/files.h"

#include <functional>
#include <optional>

namespace vardex {
namespace {

// A label value: backslash, quote and line feed escaped.
std::string LabelValue(const std::string& text) {
    // Escapes the characters that are special inside a quoted label value; for example, a"b
    // becomes a\"b, and a line feed becomes the two characters \n.
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

class MetricsDocument {
public:
    // Writes the family's HELP and TYPE lines, then one sample per slot that has a value.
    void perSlot(const std::string& name, const std::string& type, const std::string& help,
                 const std::vector<int>& slotNumbers,
                 const std::function<std::optional<std::string>(int slot)>& valueOf) {
        // The header is written even when no slot has a value, so the family is always declared.
        header(name, type, help);
        for (const int slot : slotNumbers) {
            if (const auto value = valueOf(slot)) {
                // For example, slot 2 with the value 1700000000 gives a line with {slot="2"}
                // followed by a space and 1700000000.
                m_text += name + "{slot=\"" + std::to_string(slot) + "\"} " + *value + "\n";
            }
        }
    }

    void single(const std::string& name, const std::string& type, const std::string& help,
                const std::optional<std::string>& value, const std::string& labels = "") {
        header(name, type, help);
        if (value) {
            // The labels are appended verbatim, so the caller passes them already braced and
            // escaped, as the build-info call does.
            m_text += name + labels + " " + *value + "\n";
        }
    }

    const std::string& text() const { return m_text; }

private:
    void header(const std::string& name, const std::string& type, const std::string& help) {
        m_text += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }

    std::string m_text;
};

template <typename Number>
std::optional<std::string> Text(const std::optional<Number>& number) {
    // Maps a present number to its decimal text and an absent one to nullopt, which perSlot and
    // single then skip.
    return number ? std::optional(std::to_string(*number)) : std::nullopt;
}

}  // namespace

std::string MetricsText(const CycleRecord& record, const std::vector<int>& slotNumbers,
                        const std::string& version) {
    MetricsDocument doc;
    // The build-info sample always has the value 1; the version travels only in its label, escaped
    // by LabelValue.
    doc.single("vardex_build_info", "gauge", "The running program's version.", "1",
               "{version=\"" + LabelValue(version) + "\"}");
    doc.perSlot("vardex_last_archive_timestamp_seconds", "gauge",
                "When the slot's last registry archive was saved, seconds since 1970.", slotNumbers,
                [&](int slot) { return Text(record.slot(slot).lastArchiveTime); });
    doc.perSlot("vardex_last_attempt_timestamp_seconds", "gauge",
                "When the slot's last request cycle ended, seconds since 1970.", slotNumbers,
                [&](int slot) { return Text(record.slot(slot).lastAttemptTime); });
    doc.perSlot("vardex_last_archive_size_bytes", "gauge",
                "Size of the slot's last registry archive.", slotNumbers,
                [&](int slot) { return Text(record.slot(slot).lastArchiveSize); });
    doc.perSlot("vardex_last_archive_entries", "gauge",
                "Entries of the registry in the slot's last archive.", slotNumbers,
                [&](int slot) { return Text(record.slot(slot).lastArchiveEntries); });
    // These two counts are always present in the record, so every used slot gets a sample, which
    // is 0 before its first cycle.
    doc.perSlot("vardex_given_up_cycles", "gauge",
                "Consecutive request cycles of the slot that ended without an archive.",
                slotNumbers,
                [&](int slot) { return std::to_string(record.slot(slot).givenUpCycles); });
    doc.perSlot("vardex_last_cycle_polls", "gauge",
                "Result polls of the slot's last request cycle.", slotNumbers,
                [&](int slot) { return std::to_string(record.slot(slot).lastCyclePolls); });
    doc.perSlot("vardex_last_archive_signature_verified", "gauge",
                "1 when the registry operator's signature of the slot's last archive verified, "
                "0 when it did not.",
                slotNumbers, [&](int slot) -> std::optional<std::string> {
                    // A three-way value: an archive whose signature was not checked gives no
                    // sample, otherwise the sample is 1 or 0.
                    const auto verified = record.slot(slot).lastArchiveSigned;
                    return verified ? std::optional<std::string>(*verified ? "1" : "0")
                                    : std::nullopt;
                });
    // Declared as a counter, because the record only adds to it.
    doc.single("vardex_refused_submissions_total", "counter",
               "Request submissions that obtained no request code.",
               std::to_string(record.refusedSubmissions));
    doc.single("vardex_certificate_expiry_timestamp_seconds", "gauge",
               "End of validity of the signing certificate, seconds since 1970.",
               Text(record.certNotAfter));
    return doc.text();
}

void WriteMetricsFile(const std::string& path, const std::string& text) {
    // The file gets mode 0644.
    WriteFileAtomically(path, text, 0644);
}

}  // namespace vardex
