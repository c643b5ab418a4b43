#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vardex {

// Name texts of certificates: components "key=value" joined by "," without blanks or
// escaping, CN first, then the components of kNameKeys in their order. Values are UTF-8.
std::string ComposeSubjectText(X509* cert);
// The same for the issuer, without the social-insurance registration numbers.
std::string ComposeIssuerText(X509* cert);

// The first subject attribute of the certificate under a key of the name texts ("O",
// "INN", ..., "CN" as the holder's display name, "Email" as "E") or a dotted identifier;
// the value whole, commas included. Empty when absent.
std::string SubjectAttribute(X509* cert, std::string_view key);

// The value of the first component whose key equals `key` exactly (case counts); empty
// when there is none. A value ends at the next ",", except for unstructuredName, whose
// value may hold commas and runs up to the last "," before the next "=". Escapes
// "\xHH" (as other libraries write names) are decoded.
std::string GetDNField(std::string_view nameText, std::string_view key);

// Decodes "\xHH" escapes of UTF-8 bytes. Text before the first escape is kept as it is;
// a zero byte or a pair that is not hexadecimal is dropped; characters that the
// Windows-1251 code page cannot hold become "?", as they would in the program's files.
std::string DecodeEscapedUtf8(std::string_view text);

// Serial number bytes, most significant first (as the certificate encodes them), as
// upper-case hexadecimal without separators: {01 0A FF} -> "010AFF".
std::string SerialToHex(std::string_view serialBytes);
// The same with one blank after every second byte except at the end: "010A FF".
std::string SerialToHexSpaced(std::string_view serialBytes);
// ":" after every two characters except at the end: "010AFF" -> "01:0A:FF".
std::string SerialToColonHex(std::string_view hex);
// The content bytes of the certificate's serial number INTEGER, leading zero included.
std::string CertSerialBytes(X509* cert);

// A Windows FILETIME (100 ns steps since 1601) as seconds since 1970, truncated toward zero.
std::int64_t FileTimeToUnix(std::int64_t fileTime);

}  // namespace vardex
