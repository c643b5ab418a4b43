#pragma once

#include <string>

namespace vardex {

// Appends one line to "error.log" in the program folder:
// "dd.mm.yy hh:nn:ss:zzz [EVENT] text", line breaks of the text turned into BEL.
// Never reports a failure.
void WriteEventRecord(const std::string& text);

}  // namespace vardex
