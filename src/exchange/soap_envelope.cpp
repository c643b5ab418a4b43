/*
 * Builds SOAP request envelopes as text. BuildEnvelope wraps the body lines in the envelope and
 * Body elements, ending each line with CRLF. Each operation's element declares the service
 * namespace. The getResult code is XML-escaped; the base64 texts of sendRequest are appended as
 * given.
 */
#include "exchange/soap_envelope.h"

#include "exchange/service_endpoint.h"
#include "exchange/xml_text.h"

namespace vardex {
namespace {

// With empty true the element closes itself, as in getLastDumpDate, which carries no content.
std::string OpeningTag(const char* operation, bool empty) {
    return std::string("<") + operation + " xmlns=\"" + ServiceNamespace() + "\"" +
           (empty ? "/>" : ">");
}

}  // namespace

std::string BuildEnvelope(const std::vector<std::string>& bodyLines) {
    std::string envelope =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
        "\t<soap:Body>\r\n";
    for (const std::string& line : bodyLines) {
        envelope += line;
        envelope += "\r\n";
    }
    // The closing tag gets no trailing line break.
    envelope += "\t</soap:Body>\r\n</soap:Envelope>";
    return envelope;
}

std::string GetLastDumpDateEnvelope() {
    return BuildEnvelope({"\t\t" + OpeningTag("getLastDumpDate", true)});
}

std::string GetLastDumpDateExEnvelope() {
    return BuildEnvelope({"\t\t" + OpeningTag("getLastDumpDateEx", true)});
}

std::string SendRequestEnvelope(std::string_view requestBase64, std::string_view signatureBase64) {
    std::string request = "\t\t\t<requestFile>";
    request.append(requestBase64).append("</requestFile>");
    std::string signature = "\t\t\t<signatureFile>";
    signature.append(signatureBase64).append("</signatureFile>");
    return BuildEnvelope({"\t\t" + OpeningTag("sendRequest", false), request, signature,
                          "\t\t\t<dumpFormatVersion>2.1</dumpFormatVersion>",
                          "\t\t</sendRequest>"});
}

std::string GetResultEnvelope(std::string_view code) {
    std::string codeLine = "\t\t\t<code>";
    // The code comes from settings; escaping keeps an "&" or "<" in it from breaking the envelope.
    codeLine.append(XmlEscaped(code)).append("</code>");
    return BuildEnvelope({" \t" + OpeningTag("getResult", false), codeLine, "\t\t</getResult>"});
}

}  // namespace vardex
