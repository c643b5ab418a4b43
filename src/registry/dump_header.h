#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// How many bytes at the start of dump.xml are searched for updateTime.
inline constexpr size_t kDumpHeaderWindow = 128;

// The updateTime attribute as written in the first 128 bytes of a dump.xml: the text after
// `updateTime="` up to the next `"`, both within the window; empty otherwise. Two archives
// with equal markers hold the same unloading.
std::string DumpUpdateTimeOf(std::string_view dumpStart);

// A time as the registry writes it ("2024-03-05T07:08:09+03:00", fractions of a second
// and "Z" allowed) as seconds since 1970 UTC; without an offset the registry's own, Moscow
// time (+03:00). nullopt for anything else.
std::optional<std::int64_t> ParseDumpTime(std::string_view text);

// The marker of the dump.xml in the archive at the path; only the first 128 bytes of
// dump.xml are unpacked. Empty when there is no such file, it is no archive or holds no
// dump.xml; never throws.
std::string ReadDumpUpdateTime(const std::string& path);

}  // namespace vardex
