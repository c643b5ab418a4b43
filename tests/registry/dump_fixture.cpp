/*
 * Builds registry test inputs: whole dump documents, DumpSource functions that hand a text out in
 * small or repeated pieces, a comparison for long texts, and a zip holding a dump. Each source
 * keeps its position in a shared_ptr captured by the returned lambda. Copies of one source
 * therefore share one position, and each call resumes where the last one stopped. A call returns 0
 * once everything is out.
 */
#include "dump_fixture.h"

#include "common/cp1251.h"
#include "zip_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vardex::test {
namespace {

std::string Document(std::string_view encoding, std::string_view rootAttributes,
                     std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>\n<reg:register " +
           std::string(rootAttributes) + " xmlns:reg=\"http://rsoc.ru\">\n" + std::string(body) +
           "</reg:register>\n";
}

}  // namespace

std::string DumpXml(std::string_view rootAttributes, std::string_view body) {
    return Document("UTF-8", rootAttributes, body);
}

std::string DumpXmlCp1251(std::string_view rootAttributes, std::string_view body) {
    // The document is built in UTF-8 with the windows-1251 declaration and then converted whole,
    // so the declaration's bytes are converted too.
    return Utf8ToCp1251Exact(Document("windows-1251", rootAttributes, body));
}

DumpSource StringSource(std::string text, size_t piece) {
    auto rest = std::make_shared<std::pair<std::string, size_t>>(std::move(text), 0);
    return [rest, piece](char* buffer, size_t capacity) {
        auto& [data, offset] = *rest;
        // With piece 7 and a 100-byte text, fourteen calls return 7 bytes, the fifteenth returns
        // 2, and every later call returns 0.
        const size_t n = std::min({piece, capacity, data.size() - offset});
        std::memcpy(buffer, data.data() + offset, n);
        offset += n;
        return n;
    };
}

DumpSource RepeatedSource(std::vector<RepeatedText> parts) {
    struct Position {
        std::vector<RepeatedText> parts;
        size_t part = 0;
        size_t repetition = 0;
        size_t offset = 0;
    };
    auto at = std::make_shared<Position>(Position{std::move(parts)});
    return [at](char* buffer, size_t capacity) {
        size_t filled = 0;
        while (filled < capacity && at->part < at->parts.size()) {
            const RepeatedText& part = at->parts[at->part];
            // A finished part moves on to the next one; a part with times 0 is skipped without
            // emitting anything.
            if (at->repetition == part.times) {
                ++at->part;
                at->repetition = 0;
                continue;
            }
            // A copy may stop mid-text when the buffer fills. The offset keeps the place, so the
            // next call resumes within the same repetition.
            const size_t n = std::min(capacity - filled, part.text.size() - at->offset);
            std::memcpy(buffer + filled, part.text.data() + at->offset, n);
            filled += n;
            at->offset += n;
            if (at->offset == part.text.size()) {
                at->offset = 0;
                ++at->repetition;
            }
        }
        return filled;
    };
}

::testing::AssertionResult SameLongText(std::string_view actual, std::string_view expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // The search runs only over the shorter length. When one text is a prefix of the other, at
    // equals that length and the shorter text's excerpt is empty.
    const size_t common = std::min(actual.size(), expected.size());
    const size_t at =
        size_t(std::mismatch(actual.begin(), actual.begin() + common, expected.begin()).first -
               actual.begin());
    return ::testing::AssertionFailure()
           << actual.size() << " bytes instead of " << expected.size() << ", differing from byte "
           << at << ": \"" << actual.substr(at, 40) << "\" instead of \"" << expected.substr(at, 40)
           << "\"";
}

std::string WriteDumpArchive(const std::string& path, const std::string& dump) {
    WriteZip(path, {{"dump.xml", dump}, {"dump.xml.sig", "signature"}});
    return path;
}

}  // namespace vardex::test
