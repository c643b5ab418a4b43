#pragma once

#include <expat.h>

#include <cstddef>
#include <string_view>

namespace vardex {

// An unknown-encoding handler for expat, which reads only UTF-8, UTF-16, ASCII and
// Latin-1 by itself: it accepts "windows-1251" and "cp1251" in any letter case, so that
// the registry operator's documents come out in UTF-8. Bytes Windows-1251 leaves
// undefined read as U+FFFD.
int Cp1251EncodingHandler(void* handlerData, const XML_Char* name, XML_Encoding* info);

// Whether the XML declaration at the start of a document names Windows-1251.
bool DeclaresCp1251(std::string_view documentStart);

// Converts Windows-1251 to UTF-8 into `out`, which must have room for
// kMaxUtf8PerCp1251 bytes per input byte; returns the bytes written. Undefined bytes
// become U+FFFD, as with the handler.
inline constexpr size_t kMaxUtf8PerCp1251 = 3;
size_t Cp1251ToUtf8Into(std::string_view cp1251, char* out);

}  // namespace vardex
