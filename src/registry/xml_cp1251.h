#pragma once

#include <expat.h>

namespace vardex {

// An unknown-encoding handler for expat, which reads only UTF-8, UTF-16, ASCII and
// Latin-1 by itself: it accepts "windows-1251" and "cp1251" in any letter case, so that
// the registry operator's documents come out in UTF-8. Bytes Windows-1251 leaves
// undefined read as U+FFFD.
int Cp1251EncodingHandler(void* handlerData, const XML_Char* name, XML_Encoding* info);

}  // namespace vardex
