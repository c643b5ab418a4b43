#pragma once

#include <string>
#include <string_view>

namespace vardex {

// The text with "&", "<" and ">" written as entities, for element content.
std::string XmlEscaped(std::string_view text);

}  // namespace vardex
