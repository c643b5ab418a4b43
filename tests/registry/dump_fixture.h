#pragma once

#include "registry/dump_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vardex::test {

// A registry document: the declaration, the document element with the given attributes
// (`formatVersion="2.4" updateTime="..."`), the body and the closing tag. UTF-8.
std::string DumpXml(std::string_view rootAttributes, std::string_view body);

// The same in Windows-1251, declared as such.
std::string DumpXmlCp1251(std::string_view rootAttributes, std::string_view body);

// A source handing the text out in pieces of at most `piece` bytes, so that elements
// and characters are cut between blocks.
DumpSource StringSource(std::string text, size_t piece = 7);

// A source handing out each text repeated so many times, in order, without ever holding
// the whole: a document of gigabytes in a few kilobytes.
struct RepeatedText {
    std::string text;
    size_t times = 1;
};
DumpSource RepeatedSource(std::vector<RepeatedText> parts);

// Compares texts of megabytes, saying where they part rather than printing them.
::testing::AssertionResult SameLongText(std::string_view actual, std::string_view expected);

// Writes an archive holding dump.xml (and the signature beside it, as the registry
// operator's archives do) and returns its path.
std::string WriteDumpArchive(const std::string& path, const std::string& dump);

}  // namespace vardex::test
