/*
 * Checks JsonWriter's text by parsing it with Python through ReadJson. The cases are nested and
 * empty containers, integers at the unsigned 64-bit limit and below zero, null from an empty
 * optional, and string escaping of quotes, control characters and bytes that are not valid UTF-8.
 */
#include "monitor/json_writer.h"

#include "json_reading.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(JsonWriter, NestedContainersReadBackAsWritten) {
    JsonWriter json;
    json.beginObject();
    json.key("empty").beginObject().endObject();
    json.key("list").beginArray().value(1).value("два").null().value(true).endArray();
    // The expected text carries all twenty digits, so any rounding through a floating type would
    // show in the comparison.
    json.key("big").value(std::uint64_t(18446744073709551615ULL));
    json.key("negative").value(std::int64_t(-5));
    // An empty optional is written as null, as the expected "absent": null shows.
    json.key("absent").value(std::optional<int>{});
    json.endObject();
    EXPECT_EQ(test::ReadJson(json.text(), "d"),
              R"({"empty": {}, "list": [1, "два", null, true], "big": 18446744073709551615, )"
              R"("negative": -5, "absent": null})");
}

TEST(JsonWriter, StringsComeOutAsValidUtf8WhateverTheyHold) {
    struct Case {
        std::string in;
        std::string out;  // as Python reads it back, json.dumps'ed
    };
    const Case cases[] = {
        {"кавычка \" и \\ обратная", R"("кавычка \" и \\ обратная")"},
        {"строка\nвторая\tтаб\x01", R"("строка\nвторая\tтаб\u0001")"},
        // Windows-1251 "Реестр" in a path, a lone continuation byte, a cut sequence.
        {"/srv/\xD0\xE5\xE5\xF1\xF2\xF0",
         "\"/srv/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"a\x80z", "\"a\xEF\xBF\xBDz\""},
        {"end\xD0", "\"end\xEF\xBF\xBD\""},
        // Overlong "/" and an encoded surrogate are not UTF-8 either.
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"emoji \xF0\x9F\x98\x80", "\"emoji \xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases) {
        JsonWriter json;
        json.beginArray().value(c.in).endArray();
        EXPECT_EQ(test::ReadJson(json.text(), "d[0]"), c.out) << c.in;
    }
}

}  // namespace
}  // namespace vardex
