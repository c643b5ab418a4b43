/*
 * Drives the dump reader with the fuzz input, handed over in pieces of the size its first byte
 * chooses, through a visitor that reads every text and list of each entry. A DumpError is the
 * expected end for bad input and is swallowed; anything else escapes the run.
 */
#include "fuzz_pieces.h"
#include "registry/dump_reader.h"

#include <algorithm>
#include <cstring>

namespace {

// Touches every text the reader hands over, so that the sanitizers see each byte.
class TouchingVisitor : public vardex::DumpVisitor {
public:
    void header(const vardex::DumpHeader& header) override {
        m_sum += header.formatVersion.size() + header.updateTime.size();
    }
    bool entry(const vardex::DumpEntry& entry) override {
        for (const std::string* text :
             {&entry.id, &entry.includeTime, &entry.urgencyType, &entry.entryType, &entry.blockType,
              &entry.hash, &entry.ts, &entry.decisionDate, &entry.decisionNumber,
              &entry.decisionOrg}) {
            // Counting commas reads each byte of the text; the sum only gives those reads
            // somewhere to go.
            m_sum += std::count(text->begin(), text->end(), ',');
        }
        for (const vardex::DumpValueList& list : entry.lists) {
            m_sum += list.items() + list.texts().size() + list.stamps().size();
        }
        return true;
    }

private:
    size_t m_sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    const vardex::fuzz::PiecedInput input = vardex::fuzz::SplitInput(bytes, size);
    size_t offset = 0;
    const vardex::DumpSource source = [&](char* buffer, size_t capacity) {
        // Never more than one piece, more than the buffer holds or more than is left: 10 bytes
        // with pieceSize 4 and capacity 8 come out as 4, 4, 2 and then 0 on every later call.
        const size_t n = std::min({input.pieceSize, capacity, input.data.size() - offset});
        if (n > 0) {
            std::memcpy(buffer, input.data.data() + offset, n);
        }
        offset += n;
        return n;
    };
    TouchingVisitor visitor;
    try {
        vardex::ReadDump(source, visitor);
    } catch (const vardex::DumpError&) {
    }
    return 0;
}
