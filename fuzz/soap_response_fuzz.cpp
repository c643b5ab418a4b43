/*
 * Reads the same input twice with a SoapResponseReader, once cut into pieces of the size its first
 * byte picks and once whole, and aborts when the two readings disagree. Each reading registers the
 * archive stream, feeds every piece, finishes, and only then asks for the four values and whether
 * the archive stream completed.
 */
#include "exchange/soap_response.h"
#include "fuzz_pieces.h"

#include <cstdlib>
#include <string>

namespace {

// The order here is the order of Reading::values, so both readings are compared position by
// position.
const std::vector<std::string> kValuePaths = {
    "SOAP-ENV:Body/ns1:getResultResponse/result",
    "SOAP-ENV:Body/ns1:getResultResponse/resultComment",
    "SOAP-ENV:Body/ns1:getResultResponse/resultCode",
    "SOAP-ENV:Body/ns1:sendRequestResponse/code",
};
constexpr const char* kArchivePath = "SOAP-ENV:Body/ns1:getResultResponse/registerZipArchive";

// Everything one reading yields; the pieced and the whole reading are compared field by field.
struct Reading {
    std::vector<std::optional<std::string>> values;
    std::string archive;
    bool archiveComplete = false;
    bool wellFormed = false;
};

template <typename Pieces>
Reading Read(const Pieces& pieces) {
    vardex::SoapResponseReader reader(kValuePaths);
    Reading reading;
    // Every piece of the archive text is appended as it is handed over, so the full archive can be
    // compared.
    reader.streamValue(kArchivePath,
                       [&reading](std::string_view piece) { reading.archive.append(piece); });
    for (std::string_view piece : pieces) {
        reader.feed(piece);
    }
    reader.finish();
    for (const std::string& path : kValuePaths) {
        reading.values.push_back(reader.value(path));
    }
    reading.archiveComplete = reader.streamComplete();
    reading.wellFormed = reader.malformed().empty();
    return reading;
}

}  // namespace

// An answer arrives in pieces of any size; however it is cut, a well-formed answer must
// give the same values as when it is read whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    const vardex::fuzz::PiecedInput input = vardex::fuzz::SplitInput(bytes, size);
    const Reading pieced = Read(input.pieces());
    const Reading whole = Read(std::vector<std::string_view>{input.data});
    // Whether an answer is malformed must not depend on how it is cut; values and archive are
    // compared only when the whole reading is well-formed.
    if (pieced.wellFormed != whole.wellFormed) {
        std::abort();
    }
    if (whole.wellFormed && (pieced.values != whole.values || pieced.archive != whole.archive ||
                             pieced.archiveComplete != whole.archiveComplete)) {
        std::abort();
    }
    return 0;
}
