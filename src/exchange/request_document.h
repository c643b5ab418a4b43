#pragma once

#include "common/clock.h"
#include "crypto/operator_identity.h"

#include <string>

namespace vardex {

// The request for a registry unloading: an XML document in Windows-1251 naming the
// operator and the moment of the request, lines joined by CR LF, none after the last.
// The e-mail line is left out when the e-mail is empty, unless alwaysWriteEmail is set
// (files for manual submission always carry it). "&", "<" and ">" in the values are
// written as entities, so that any name gives a well-formed document.
std::string BuildRequestDocument(const OperatorIdentity& identity, LocalTime requestTime,
                                 bool alwaysWriteEmail);

// "yyyy-mm-ddThh:nn:ss"
std::string FormatRequestTime(LocalTime moment);

}  // namespace vardex
