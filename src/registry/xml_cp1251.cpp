#include "registry/xml_cp1251.h"

#include "common/cp1251.h"
#include "common/text.h"

namespace vardex {

int Cp1251EncodingHandler(void*, const XML_Char* name, XML_Encoding* info) {
    if (!EqualsIgnoreCase(name, "windows-1251") && !EqualsIgnoreCase(name, "cp1251")) {
        return XML_STATUS_ERROR;
    }
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x80) {
            info->map[byte] = byte;
            continue;
        }
        const std::string utf8 = Cp1251ToUtf8(std::string(1, char(byte)));
        const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
        int codePoint = 0xFFFD;  // "?" from the converter: a byte with no character
        if (utf8.size() == 2) {
            codePoint = (u[0] & 0x1F) << 6 | (u[1] & 0x3F);
        } else if (utf8.size() == 3) {
            codePoint = (u[0] & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F);
        }
        info->map[byte] = codePoint;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

}  // namespace vardex
