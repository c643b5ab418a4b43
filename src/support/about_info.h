#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// What the about box shows: values of the build, kept in one place.
struct AboutLink {
    std::string_view caption;  // the text before the address, may be empty
    std::string_view address;
};

struct AboutInfo {
    std::string versionLine;  // "Версия программы: 0.1.0.0 от 13.12.2026"
    std::string_view makerName;
    std::string_view makerSite;
    std::string_view supportPhone;
    std::string_view supportEmail;
    std::string_view salesEmail;
    std::vector<AboutLink> links;  // the registry operator's public services and the memo
};

AboutInfo ReadAboutInfo();

}  // namespace vardex
