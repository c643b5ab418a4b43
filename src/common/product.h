#pragma once

namespace vardex {

// Window caption, tray tip and the display name of every mail the program sends.
inline constexpr const char* kProductTitle = "ПП \"ОВАК-Обмен данными по запрещенным сайтам\"";

}  // namespace vardex
