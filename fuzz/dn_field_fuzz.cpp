#include "crypto/dn_names.h"
#include "fuzz_pieces.h"

// The input is "key" NUL "name text"; without a NUL the key is "CN".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    const std::string_view input = vardex::fuzz::AsText(bytes, size);
    const size_t nul = input.find('\0');
    const std::string_view key = nul == std::string_view::npos ? "CN" : input.substr(0, nul);
    const std::string_view name = nul == std::string_view::npos ? input : input.substr(nul + 1);
    vardex::GetDNField(name, key);
    vardex::GetDNField(name, "unstructuredName");
    vardex::DecodeEscapedUtf8(input);
    vardex::SerialToHexSpaced(input);
    vardex::SerialToColonHex(input);
    return 0;
}
