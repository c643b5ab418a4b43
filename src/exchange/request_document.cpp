/*
 * Builds the XML request document that is signed and sent, as Windows-1251 bytes. Each value goes
 * through XmlEscaped by way of Element. The document is assembled in UTF-8 and converted once at
 * the end.
 */
#include "exchange/request_document.h"

#include "common/cp1251.h"
#include "common/date_time.h"
#include "exchange/xml_text.h"

#include <cstdio>

namespace vardex {
namespace {

std::string Element(const char* name, const std::string& value) {
    // The element name is written as given; only the value is escaped.
    return std::string("<") + name + ">" + XmlEscaped(value) + "</" + name + ">";
}

}  // namespace

std::string FormatRequestTime(LocalTime moment) {
    const DateParts parts = SplitLocal(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", parts.year, parts.month,
                  parts.day, parts.hour, parts.minute, parts.second);
    return text;
}

std::string BuildRequestDocument(const OperatorIdentity& identity, LocalTime requestTime,
                                 bool alwaysWriteEmail) {
    std::string document = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
    document += " <request>\r\n";
    // The time holds only digits and separators, so it goes in without escaping.
    document += " <requestTime>" + FormatRequestTime(requestTime) + "</requestTime>\r\n";
    document += Element("operatorName", identity.operatorName) + "\r\n";
    document += Element("inn", identity.operatorInn) + "\r\n";
    document += Element("ogrn", identity.operatorOgrn) + "\r\n";
    if (alwaysWriteEmail || !identity.operatorEmail.empty()) {
        document += Element("email", identity.operatorEmail) + "\r\n";
    }
    document += "</request>";
    // Callers sign these converted bytes, so any change here changes what is signed.
    return Utf8ToCp1251(document);
}

}  // namespace vardex
