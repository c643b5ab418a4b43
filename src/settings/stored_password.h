#pragma once

#include <string>
#include <string_view>

namespace vardex {

// The form in which vardex.ini keeps the mail, proxy and FTP passwords: the
// Windows-1251 bytes of the password followed by their lower-case hex MD5, each byte
// written as two letters A..P (low four bits first). Other installations read the same
// file, so the form is fixed; it hides a password from a glance, nothing more, which is
// why the file itself is kept at mode 0600.
// Throws Cp1251Error for a password that Windows-1251 cannot hold exactly.
std::string EncodeStoredPassword(std::string_view password);
// The password, or the empty text for anything that does not verify.
std::string DecodeStoredPassword(std::string_view stored);

}  // namespace vardex
