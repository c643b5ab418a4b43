/*
 * Builds and parses the program's flat name texts for certificate subjects and issuers, and
 * formats serial numbers. ComposeNameText walks the kNameKeys table and reads each attribute
 * through FirstAttribute. SubjectAttribute uses the same table to map short keys to identifiers.
 * GetDNField works the other way round: it finds a component in such a text and hands its value to
 * DecodeEscapedUtf8. The serial helpers share SerialToHex and Grouped, and CertSerialBytes
 * supplies their input from a certificate.
 */
#include "crypto/dn_names.h"

#include "common/cp1251.h"
#include "common/text.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <array>

namespace vardex {
namespace {

struct NameKey {
    const char* oid;
    const char* key;
};

// The order of the rows fixes the order of the components after CN in composed texts. CN has no
// row because it comes from SimpleDisplayName.
constexpr NameKey kNameKeys[] = {
    {"2.5.4.10", "O"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.11", "OU"},
    {"2.5.4.6", "C"},
    {"2.5.4.12", "T"},
    {"2.5.4.4", "SN"},
    {"2.5.4.42", "GN"},
    {"1.2.840.113549.1.9.1", "E"},
    {"1.2.643.3.131.1.1", "INN"},
    {"1.2.643.100.4", "INNLE"},
    {"1.2.643.3.141.1.1", "RNS-FSS"},
    {"1.2.643.3.141.1.2", "KP-FSS"},
    {"1.2.643.100.1", "OGRN"},
    {"1.2.643.100.5", "OGRNIP"},
    {"1.2.643.100.3", "SNILS"},
    {"2.5.4.9", "streetAddress"},
    {"1.2.840.113549.1.9.2", "unstructuredName"},
};

// ASN1_STRING_to_UTF8 allocates the UTF-8 copy, which is freed after it is copied into the string.
// A negative length means the conversion failed, and the result is empty.
std::string EntryText(const X509_NAME_ENTRY* entry) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (length < 0) {
        return {};
    }
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

// The first attribute of the name with that identifier, as UTF-8; empty when absent.
std::string FirstAttribute(const X509_NAME* name, const char* oid) {
    // The flag 1 accepts only dotted identifiers, so short names passed through SubjectAttribute's
    // fallback find nothing.
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    if (!object) {
        return {};
    }
    const int index = X509_NAME_get_index_by_OBJ(name, object, -1);
    ASN1_OBJECT_free(object);
    return index < 0 ? std::string() : EntryText(X509_NAME_get_entry(name, index));
}

// What a certificate list shows as the holder's name.
std::string SimpleDisplayName(const X509_NAME* name) {
    // Tries common name, then OU, O and e-mail, and takes the first one that is not empty.
    for (const char* oid : {"2.5.4.3", "2.5.4.11", "2.5.4.10", "1.2.840.113549.1.9.1"}) {
        std::string value = FirstAttribute(name, oid);
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

std::string ComposeNameText(const X509_NAME* name, bool withSocialInsurance) {
    // CN is always written, even when empty ("CN="); the other components are written only when
    // they have a value.
    std::string text = "CN=" + SimpleDisplayName(name);
    for (const NameKey& row : kNameKeys) {
        const std::string_view key = row.key;
        // Issuer texts skip the two social-insurance rows.
        if (!withSocialInsurance && (key == "RNS-FSS" || key == "KP-FSS")) {
            continue;
        }
        const std::string value = FirstAttribute(name, row.oid);
        if (!value.empty()) {
            text += ",";
            text += key;
            text += "=";
            text += value;
        }
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string ComposeSubjectText(X509* cert) {
    return ComposeNameText(X509_get_subject_name(cert), true);
}

std::string ComposeIssuerText(X509* cert) {
    return ComposeNameText(X509_get_issuer_name(cert), false);
}

// CN maps to the display name, so its value may really come from OU, O or e-mail. Email is renamed
// E. A key or identifier from the table maps to that row's identifier, and anything else is tried
// as a dotted identifier.
std::string SubjectAttribute(X509* cert, std::string_view key) {
    const X509_NAME* name = X509_get_subject_name(cert);
    if (key == "CN") {
        return SimpleDisplayName(name);
    }
    if (key == "Email") {
        key = "E";
    }
    for (const NameKey& row : kNameKeys) {
        if (key == row.key || key == row.oid) {
            return FirstAttribute(name, row.oid);
        }
    }
    return FirstAttribute(name, std::string(key).c_str());
}

// Example: for key "O" in "CN=A,O=B,C=RU", the first '=' yields key "CN", which does not match.
// The next '=' has its last preceding comma at index 3, so its key is "O" and the rest is
// "B,C=RU", which gives the value "B".
std::string GetDNField(std::string_view nameText, std::string_view key) {
    std::string_view rest = nameText;
    std::string_view value;
    while (!rest.empty()) {
        const size_t equals = rest.find('=');
        if (equals == std::string_view::npos) {
            break;
        }
        // The key starts after the last ',' before this '=', or at the start when there is none.
        const size_t comma = rest.rfind(',', equals);
        const size_t keyStart = comma == std::string_view::npos ? 0 : comma + 1;
        const std::string_view componentKey = Trim(rest.substr(keyStart, equals - keyStart));
        rest = rest.substr(equals + 1);
        if (componentKey != key) {
            continue;
        }
        // Example: in "unstructuredName=x,y,L=z" the rest is "x,y,L=z" and the next '=' is at
        // index 5. The last comma before it is at index 3, so the value is "x,y". With no further
        // '=', the value runs to the end. If there is a further '=' with no comma before it, the
        // value is empty.
        if (key == "unstructuredName" || key == "1.2.840.113549.1.9.2") {
            const size_t nextEquals = rest.find('=');
            if (nextEquals == std::string_view::npos) {
                value = rest;
            } else {
                const size_t lastComma = rest.rfind(',', nextEquals);
                value = lastComma == std::string_view::npos ? std::string_view()
                                                            : rest.substr(0, lastComma);
            }
        } else {
            value = rest.substr(0, rest.find(','));
        }
        break;
    }
    // When no component matched, an empty view is decoded and the result is empty.
    return DecodeEscapedUtf8(value);
}

// Example: "ab\x41\x42" keeps "ab" and collects the bytes "AB". A "\x" at the very end is copied
// literally because it fails the i + 2 check. A single digit at the end, as in "\x4", gives low -1
// and is dropped, and i then moves past it.
std::string DecodeEscapedUtf8(std::string_view text) {
    const size_t first = text.find("\\x");
    if (first == std::string_view::npos) {
        return std::string(text);
    }
    std::string bytes;
    for (size_t i = first; i < text.size();) {
        if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == 'x') {
            const std::string_view pair = text.substr(i + 2, 2);
            const int high = HexDigit(pair[0]);
            const int low = pair.size() == 2 ? HexDigit(pair[1]) : -1;
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                bytes += static_cast<char>(high << 4 | low);
            }
            i += 2 + pair.size();
        } else {
            bytes += text[i++];
        }
    }
    // The text before the first escape skips the Windows-1251 round trip, so it keeps characters
    // that the code page cannot hold.
    return std::string(text.substr(0, first)) + Cp1251ToUtf8(Utf8ToCp1251(bytes));
}

std::string SerialToHex(std::string_view serialBytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char byte : serialBytes) {
        const auto b = static_cast<unsigned char>(byte);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

namespace {

// The text with the separator after every `size` characters except at the end.
std::string Grouped(std::string_view text, size_t size, char separator) {
    // A short last group is kept as it is: "010AFF" in groups of 4 gives "010A FF". An empty text
    // gives an empty result.
    std::string grouped;
    for (size_t i = 0; i < text.size(); i += size) {
        if (i > 0) {
            grouped += separator;
        }
        grouped += text.substr(i, size);
    }
    return grouped;
}

}  // namespace

// Groups of four hex digits are two serial bytes each.
std::string SerialToHexSpaced(std::string_view serialBytes) {
    return Grouped(SerialToHex(serialBytes), 4, ' ');
}

std::string SerialToColonHex(std::string_view hex) {
    return Grouped(hex, 2, ':');
}

// The INTEGER is encoded to DER and its header is stripped with ASN1_get_object, so the content
// bytes come out exactly as encoded. The result is empty when encoding fails, or when
// ASN1_get_object sets bit 0x80 of its result to flag a parse error.
std::string CertSerialBytes(X509* cert) {
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &der);
    if (length <= 0) {
        return {};
    }
    const unsigned char* p = der;
    long contentLength = 0;
    int tag = 0;
    int objectClass = 0;
    std::string bytes;
    if (!(ASN1_get_object(&p, &contentLength, &tag, &objectClass, length) & 0x80)) {
        bytes.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(contentLength));
    }
    OPENSSL_free(der);
    return bytes;
}

std::int64_t FileTimeToUnix(std::int64_t fileTime) {
    // Example: the offset plus 25000000 gives 2. Anything less than one second from the offset, on
    // either side, gives 0, because division truncates toward zero.
    return (fileTime - 116444736000000000LL) / 10000000;
}

}  // namespace vardex
