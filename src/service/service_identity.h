#pragma once

namespace vardex {

// The name under which the program is registered with the service manager, and the
// text the manager shows for it.
inline constexpr const char* kServiceName = "SrvVardex";
inline constexpr const char* kServiceDisplayName =
    "Обмен данными с Роскомнадзором по запрещенным сайтам";

}  // namespace vardex
