#include "dump_fixture.h"

#include "common/cp1251.h"
#include "zip_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vardex::test {
namespace {

std::string Document(std::string_view encoding, std::string_view rootAttributes,
                     std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>\n<reg:register " +
           std::string(rootAttributes) + " xmlns:reg=\"http://rsoc.ru\">\n" + std::string(body) +
           "</reg:register>\n";
}

}  // namespace

std::string DumpXml(std::string_view rootAttributes, std::string_view body) {
    return Document("UTF-8", rootAttributes, body);
}

std::string DumpXmlCp1251(std::string_view rootAttributes, std::string_view body) {
    return Utf8ToCp1251Exact(Document("windows-1251", rootAttributes, body));
}

DumpSource StringSource(std::string text, size_t piece) {
    auto rest = std::make_shared<std::pair<std::string, size_t>>(std::move(text), 0);
    return [rest, piece](char* buffer, size_t capacity) {
        auto& [data, offset] = *rest;
        const size_t n = std::min({piece, capacity, data.size() - offset});
        std::memcpy(buffer, data.data() + offset, n);
        offset += n;
        return n;
    };
}

std::string WriteDumpArchive(const std::string& path, const std::string& dump) {
    WriteZip(path, {{"dump.xml", dump}, {"dump.xml.sig", "signature"}});
    return path;
}

}  // namespace vardex::test
