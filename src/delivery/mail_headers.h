#pragma once

#include "common/clock.h"

#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// Pieces of a mail's header section (RFC 5322, MIME). Every text comes in as UTF-8 and
// leaves as 7-bit ASCII with no control characters except the CR LF of folded lines, so
// that nothing a caller passes can start a header of its own.

// The text with every control character turned into a blank.
std::string WithoutControlCharacters(std::string_view text);

// An unstructured header value (Subject): printable ASCII stays as it is; anything else
// becomes RFC 2047 "B" encoded words of UTF-8, each within 75 characters and never
// splitting a character, folded onto continuation lines.
std::string EncodeHeaderText(std::string_view utf8);

// "Display Name <address>", the name encoded as EncodeHeaderText does or quoted.
std::string FormatMailbox(std::string_view displayName, std::string_view address);

// "Sat, 12 Dec 2026 21:05:09 +0300": the moment with the local zone's offset.
std::string FormatMailDate(LocalTime moment);

// A bare address (local@domain: exactly one "@" with text on both sides) that can go
// into a header and an SMTP command as it is.
bool IsAcceptableAddress(std::string_view address);

// The recipients of a ";"-separated list, blanks around each trimmed, empty ones skipped.
std::vector<std::string> SplitRecipients(std::string_view list);

// The header lines of an attachment part named `fileName`: its type, its name in the RFC
// 2231 form and, for older readers, as an encoded word too. Lines end in CR LF.
std::string AttachmentHeaders(std::string_view fileName);

}  // namespace vardex
