/*
 * Parses any bytes as a work log, requiring the progress callback to report strictly rising
 * percentages no higher than 100, and each entry's kind to match what ClassifyLogText says of its
 * text.
 */
#include "fuzz_pieces.h"
#include "log/log_entries.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    // Starting below zero lets a first report of 0 pass the rising check.
    int reported = -1;
    const vardex::LogReadResult result =
        vardex::ParseWorkLog(vardex::fuzz::AsText(bytes, size), [&reported](int percent) {
            if (percent <= reported || percent > 100) {
                std::abort();
            }
            reported = percent;
        });
    for (const vardex::LogEntry& entry : result.entries) {
        vardex::FormatEntryDate(entry);
        vardex::FormatEntryTime(entry);
        if (vardex::ClassifyLogText(entry.text) != entry.kind) {
            std::abort();
        }
    }
    return 0;
}
