#include "exchange/soap_response.h"

#include "common/cp1251.h"
#include "exchange/service_error.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <functional>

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

// Feeds the answer in pieces as the generator makes them and returns how many bytes went
// in before the reader found the answer malformed (all of them when it never did).
size_t FedUntilMalformed(SoapResponseReader& reader,
                         const std::function<std::string(size_t index)>& piece, size_t count) {
    size_t fed = 0;
    for (size_t i = 0; i < count && reader.malformed().empty(); ++i) {
        const std::string next = piece(i);
        reader.feed(next);
        fed += next.size();
    }
    return fed;
}

std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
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

TEST(SoapResponse, RefusesNestingDeeperThanAnyAnswerGoesAsSoonAsItIsMet) {
    // Every line of text went through every open element: newlines under tens of
    // thousands of levels took minutes.
    const std::string head = Answer("").substr(0, Answer("").find("</ns1:getResultResponse>"));
    for (const std::string& level :
         {std::string("<a>"), std::string("<result>"), std::string("<ns1:getResultResponse>")}) {
        SoapResponseReader reader({kResult});
        const size_t fed = FedUntilMalformed(
            reader,
            [&](size_t i) {
                return i == 0 ? head : i <= 20 ? Repeated(level, 100) : std::string(4096, '\n');
            },
            30);
        EXPECT_LE(fed, head.size() + 100 * level.size()) << level;
        EXPECT_NE(reader.malformed().find("вложены"), std::string::npos) << reader.malformed();
    }

    // The service's own depth, and unknown elements some levels deep, are read as ever.
    const std::string deep = Repeated("<unknown>", 50) + Repeated("</unknown>", 50);
    EXPECT_EQ(Read(Answer(deep + "<result>true</result>"), kResult), "true");
}

TEST(SoapResponse, RefusesMoreNamesThanAnyAnswerHasLongBeforeTheEnd) {
    // expat keeps every distinct element and attribute name to the end of the answer, and
    // the reader kept the names of siblings: a million of them took gigabytes.
    const std::string head = Answer("").substr(0, Answer("").find("</ns1:getResultResponse>"));
    const auto siblings = [](size_t piece) {
        std::string out;
        for (size_t i = 0; i < 1000; ++i) {
            out += "<e" + std::to_string(piece * 1000 + i) + "/>";
        }
        return out;
    };
    const auto attributes = [](size_t piece) {
        std::string out = "<e";
        for (size_t i = 0; i < 1000; ++i) {
            out += " a" + std::to_string(piece * 1000 + i) + "=\"\"";
        }
        return out + "/>";
    };
    for (const auto& names : {std::function<std::string(size_t)>(siblings),
                              std::function<std::string(size_t)>(attributes)}) {
        SoapResponseReader reader({kResult});
        const size_t fed = FedUntilMalformed(
            reader, [&](size_t i) { return i == 0 ? head : names(i); }, 1000);
        EXPECT_LT(fed, head.size() + 12 * names(999).size());
        EXPECT_NE(reader.malformed().find("элементов"), std::string::npos) << reader.malformed();
    }
}

TEST(SoapResponse, KeepsLittlePerOpenElementWhateverItsName) {
    // Every first child under a selected element was selected too, with a path holding
    // the names of all above it: the paths grew with the square of the depth.
    const std::string head = Answer("").substr(0, Answer("").find("<SOAP-ENV:Body>"));
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    SoapResponseReader reader({kResult});
    reader.feed(head);
    const size_t before = inUse();
    for (int level = 0; level < 60; ++level) {
        reader.feed("<" + std::string(60'000, char('a' + level % 26)) + std::to_string(level) +
                    ">");
    }
    EXPECT_EQ(reader.malformed(), "");
    // expat itself holds each open tag's name and each name met, some megabytes here;
    // the paths took more than a hundred.
    EXPECT_LT(inUse(), before + 24 * 1024 * 1024);
}

TEST(SoapResponse, RefusesAHugeTagSoonAfterItPassesTheLimit) {
    // expat scans an unfinished tag anew with every piece: a tag of hundreds of megabytes
    // took minutes before the answer was found malformed at its end.
    const std::string head = Answer("").substr(0, Answer("").find("<SOAP-ENV:Body>"));
    const struct {
        std::string opening;
        std::string filler;
    } cases[] = {
        {"<unknown attribute=\"", "x"},
        {"<result a=\"1\" b=\"", "\n"},
        {"<" + std::string(100, 'n'), "n"},
        {"<SOAP-ENV:Body xmlns:long=\"", "y"},
    };
    for (const auto& c : cases) {
        SoapResponseReader reader({kResult});
        const std::string body = c.opening.starts_with("<SOAP-ENV:Body")
                                     ? std::string()
                                     : "<SOAP-ENV:Body><ns1:getResultResponse>";
        const size_t fed = FedUntilMalformed(
            reader,
            [&](size_t i) { return i == 0 ? head + body + c.opening : Repeated(c.filler, 4096); },
            2000);
        EXPECT_LT(fed, 200 * 1024) << c.opening;
        EXPECT_NE(reader.malformed().find("тег"), std::string::npos) << reader.malformed();
    }
}

TEST(SoapResponse, LongTextInSmallPiecesIsNoLongTag) {
    // Text between tags, however long and whatever its pieces, is read and streamed.
    const std::string comment = Repeated("Запрос\n", 40'000);
    const std::string archive = Repeated("QUFB", 500'000);
    const std::string document = Answer("<result>true</result><resultComment>" + comment +
                                        "</resultComment><registerZipArchive><![CDATA[" + archive +
                                        "]]></registerZipArchive>");
    SoapResponseReader reader({kResult, kComment});
    size_t streamed = 0;
    reader.streamValue(kArchive, [&](std::string_view piece) { streamed += piece.size(); });
    for (size_t at = 0; at < document.size(); at += 1000) {
        reader.feed(std::string_view(document).substr(at, 1000));
    }
    reader.finish();
    EXPECT_EQ(reader.malformed(), "");
    EXPECT_EQ(reader.value(kComment)->size(), comment.size());
    EXPECT_TRUE(reader.streamComplete());
    EXPECT_EQ(streamed, archive.size());
}

}  // namespace
}  // namespace vardex
