#include "common/base64.h"
#include "fuzz_pieces.h"

#include <cstdlib>
#include <string>

// Any split of a text must decode to the bytes of the whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    const vardex::fuzz::PiecedInput input = vardex::fuzz::SplitInput(bytes, size);
    vardex::Base64StreamDecoder decoder;
    std::string streamed;
    for (std::string_view piece : input.pieces()) {
        decoder.feed(piece, streamed);
    }
    if (streamed != vardex::Base64Decode(input.data)) {
        std::abort();
    }
    // What was encoded decodes back to itself.
    if (vardex::Base64Decode(vardex::Base64Encode(input.data)) != input.data) {
        std::abort();
    }
    return 0;
}
