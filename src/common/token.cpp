/*
 * Makes tokens of 32 hexadecimal digits. NewToken draws 16 random bytes and formats them as a
 * version 4 GUID in registry form. TokenFromGuid then joins the GUID's five groups in reverse
 * order without dashes.
 */
#include "common/token.h"

#include <sys/random.h>

#include <cstdio>
#include <stdexcept>

namespace vardex {

std::string TokenFromGuid(std::string_view guid) {
    if (guid.size() != 36) {
        throw std::invalid_argument("GUID должен состоять из 36 символов");
    }
    // The groups start at offsets 24, 19, 14, 9 and 0. Example:
    // "12345678-9ABC-DEF0-1234-56789ABCDEF0" gives "56789ABCDEF0" + "1234" + "DEF0" + "9ABC" +
    // "12345678".
    return std::string(guid.substr(24, 12)) + std::string(guid.substr(19, 4)) +
           std::string(guid.substr(14, 4)) + std::string(guid.substr(9, 4)) +
           std::string(guid.substr(0, 8));
}

std::string NewToken() {
    unsigned char bytes[16];
    size_t got = 0;
    // getrandom may return fewer bytes than asked, so it is called until all 16 are filled; a
    // negative return throws.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            throw std::runtime_error("Не удалось получить случайные данные");
        }
        got += size_t(n);
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    // Holds the 36 characters of the GUID plus the terminating null.
    char guid[37];
    std::snprintf(guid, sizeof guid,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return TokenFromGuid(guid);
}

}  // namespace vardex
