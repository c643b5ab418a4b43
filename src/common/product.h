#pragma once

namespace vardex {

// Window caption, tray tip and the display name of every mail the program sends.
inline constexpr const char* kProductTitle = "ПП \"ОВАК-Обмен данными по запрещенным сайтам\"";

// The maker's technical support, quoted in the update notice and the about box.
inline constexpr const char* kSupportPhone = "+7 (000) 000-00-00";
inline constexpr const char* kSupportEmail = "support@vardex.example";

}  // namespace vardex
