#pragma once

#include <optional>
#include <string>

namespace vardex {

// The program's own small state files in the program folder (vardex.status and the
// like) are written only by the program, through a rename. Whatever else lies in their
// place (a FIFO, a link to a device, a huge file) is refused at once instead of hanging
// or flooding the reader. Nothing when there is no file; throws FileError for anything
// that is not a regular file of at most 64 KiB.
std::optional<std::string> ReadStateFile(const std::string& path);

}  // namespace vardex
