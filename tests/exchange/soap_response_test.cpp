#include "exchange/soap_response.h"

#include "common/cp1251.h"
#include "exchange/service_error.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

constexpr const char* kResult = "SOAP-ENV:Body/ns1:getResultResponse/result";
constexpr const char* kComment = "SOAP-ENV:Body/ns1:getResultResponse/resultComment";
constexpr const char* kArchive = "SOAP-ENV:Body/ns1:getResultResponse/registerZipArchive";

std::string Answer(const std::string& children, const std::string& envelopePrefix = "SOAP-ENV",
                   const std::string& declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {
    const std::string& p = envelopePrefix;
    return declaration + "<" + p + ":Envelope xmlns:" + p +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:ns1=\"http://vigruzki.rkn.gov.ru/OperatorRequest/\"><" +
           p + ":Body><ns1:getResultResponse>" + children + "</ns1:getResultResponse></" + p +
           ":Body></" + p + ":Envelope>";
}

std::optional<std::string> Read(const std::string& document, const std::string& path) {
    SoapResponseReader reader({path});
    reader.feed(document);
    reader.finish();
    return reader.value(path);
}

TEST(SoapResponse, SelectsByExactNamesAndTheFirstMatchOfEachStep) {
    const struct {
        std::string document;
        std::string path;
        std::optional<std::string> expected;
    } cases[] = {
        {Answer("<result>true</result>"), kResult, "true"},
        // The prefix is part of the name: another envelope prefix yields nothing.
        {Answer("<result>true</result>", "soap"), kResult, std::nullopt},
        {Answer("<result>true</result>", "S"), kResult, std::nullopt},
        {Answer("<ns1:result>true</ns1:result>"), kResult, std::nullopt},
        {Answer("<Result>true</Result>"), kResult, std::nullopt},
        // Other children do not stand in for a missing one.
        {Answer("<resultComment>x</resultComment><resultCode>1</resultCode>"), kResult,
         std::nullopt},
        // The first of two equal children, and unknown elements around it, are fine.
        {Answer("<unknown a=\"1\"><result>no</result></unknown><result>first</result>"
                "<result>second</result><operatorName>x</operatorName>"),
         kResult, "first"},
        // Comments are left out, CDATA is text, and line breaks and tabs become blanks.
        {Answer("<resultComment>a<!-- hidden -->b<![CDATA[<c>]]>\r\n\td</resultComment>"), kComment,
         "ab<c>  d"},
        {Answer("<resultComment/>"), kComment, ""},
        // Russian text of a UTF-8 answer, and of one that declares no encoding.
        {Answer("<resultComment>Запрос обрабатывается</resultComment>"), kComment,
         "Запрос обрабатывается"},
        {Answer("<resultComment>Запрос обрабатывается</resultComment>", "SOAP-ENV", ""), kComment,
         "Запрос обрабатывается"},
        {Utf8ToCp1251(Answer("<resultComment>Код не найден</resultComment>", "SOAP-ENV",
                             "<?xml version=\"1.0\" encoding=\"windows-1251\"?>")),
         kComment, "Код не найден"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.document, c.path), c.expected) << c.document;
    }
}

TEST(SoapResponse, OnlyTheFirstBodyIsSearched) {
    const std::string document =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"e\" xmlns:ns1=\"n\"><SOAP-ENV:Body/>"
        "<SOAP-ENV:Body><ns1:getResultResponse><result>true</result></ns1:getResultResponse>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    EXPECT_EQ(Read(document, kResult), std::nullopt);
    EXPECT_THROW(ResponseValue(document, kResult), MissingElementError);
}

TEST(SoapResponse, AMalformedAnswerKeepsTheValuesClosedBeforeTheFault) {
    const std::string document =
        "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"e\" xmlns:ns1=\"n\">"
        "<SOAP-ENV:Body><ns1:getResultResponse><result>false</result><resultComment>cut "
        "<<<garbage";
    SoapResponseReader reader({kResult, kComment});
    reader.feed(document);
    reader.finish();
    EXPECT_EQ(reader.value(kResult), "false");
    EXPECT_EQ(reader.value(kComment), std::nullopt);
    EXPECT_FALSE(reader.malformed().empty());
    try {
        reader.require(kComment);
        FAIL();
    } catch (const MissingElementError& e) {
        EXPECT_NE(std::string(e.what()).find("resultComment"), std::string::npos) << e.what();
    }
}

TEST(SoapResponse, RefusesDocumentTypesSoNoEntityIsExpanded) {
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<SOAP-ENV:Envelope><SOAP-ENV:Body><ns1:getResultResponse><result>&c;</result>"
        "</ns1:getResultResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<SOAP-ENV:Envelope><SOAP-ENV:Body><ns1:getResultResponse><result>&x;</result>"
        "</ns1:getResultResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    for (const std::string& document : {bomb, external}) {
        SoapResponseReader reader({kResult});
        reader.feed(document);
        reader.finish();
        EXPECT_EQ(reader.value(kResult), std::nullopt);
        EXPECT_FALSE(reader.malformed().empty());
    }
}

TEST(SoapResponse, StreamsTheArchiveTextWhateverThePiecesOfTheAnswer) {
    const std::string base64 = "UEsDBAoAAAAAAA==\nAAAA\r\nBBBB";
    const std::string document =
        Answer("<result>true</result><registerZipArchive>" + base64 +
               "</registerZipArchive><registerZipArchive>second</registerZipArchive>");
    for (const size_t pieceSize : {size_t(1), size_t(7), document.size()}) {
        SoapResponseReader reader({kResult});
        std::string streamed;
        reader.streamValue(kArchive, [&](std::string_view piece) { streamed += piece; });
        for (size_t at = 0; at < document.size(); at += pieceSize) {
            reader.feed(std::string_view(document).substr(at, pieceSize));
        }
        reader.finish();
        // XML turns CR LF into LF; the decoder skips line breaks either way.
        EXPECT_EQ(streamed, "UEsDBAoAAAAAAA==\nAAAA\nBBBB") << pieceSize;
        EXPECT_TRUE(reader.streamComplete());
        EXPECT_EQ(reader.value(kResult), "true");
    }
}

TEST(SoapResponse, AFailingSinkStopsTheReadingWithItsError) {
    SoapResponseReader reader({kResult});
    reader.streamValue(kArchive, [](std::string_view) { throw std::runtime_error("disk full"); });
    EXPECT_THROW(reader.feed(Answer("<registerZipArchive>AAAA</registerZipArchive>")),
                 std::runtime_error);
    EXPECT_FALSE(reader.streamComplete());
}

}  // namespace
}  // namespace vardex
