#pragma once

#include <string>
#include <string_view>

namespace vardex {

// How many bytes at the start of dump.xml are searched for updateTime.
inline constexpr size_t kDumpHeaderWindow = 128;

// The updateTime attribute as written in the first 128 bytes of a dump.xml: the text after
// `updateTime="` up to the next `"`, both within the window; empty otherwise. Two archives
// with equal markers hold the same unloading.
std::string DumpUpdateTimeOf(std::string_view dumpStart);

// The marker of the dump.xml in the archive at the path; only the first 128 bytes of
// dump.xml are unpacked. Empty when there is no such file, it is no archive or holds no
// dump.xml; never throws.
std::string ReadDumpUpdateTime(const std::string& path);

}  // namespace vardex
