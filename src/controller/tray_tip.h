#pragma once

#include <string>

namespace vardex {

// The tray icon's tip: the status text (the product title when it is empty), then, while
// a new program version or a new operator memo is announced, what was found and the
// request to open the window. At most 127 characters.
std::string TrayTipText(const std::string& status, bool programUpdate, bool memoUpdate);

}  // namespace vardex
