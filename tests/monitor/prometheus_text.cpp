/*
 * Checks Prometheus text format line by line with three regular expressions and collects the
 * sample values, so metric tests can compare a map rather than raw text.
 */
#include "prometheus_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace vardex::test {

std::map<std::string, double> ReadPrometheusText(const std::string& text) {
    static const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) \S.*)");
    static const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge))");
    // A sample is a metric name, an optional brace block of label="value" pairs whose values
    // escape only quote, backslash and n, one space, and a number with optional fraction and
    // exponent. A trailing timestamp or a NaN does not match.
    static const std::regex sample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\["\\n])*")"
        R"((?:,[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\["\\n])*")*\})? )"
        R"((-?[0-9]+(?:\.[0-9]+)?(?:e[+-]?[0-9]+)?))");
    std::map<std::string, double> samples;
    std::set<std::string> helped;
    std::set<std::string> typed;
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line must end";
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, help)) {
            EXPECT_TRUE(helped.insert(match[1]).second) << "second HELP: " << line;
        } else if (std::regex_match(line, match, type)) {
            EXPECT_TRUE(typed.insert(match[1]).second) << "second TYPE: " << line;
            // A counter family must have a name ending in _total; a gauge may have any name.
            EXPECT_TRUE(match[2] != "counter" || std::string(match[1]).ends_with("_total")) << line;
        } else if (std::regex_match(line, match, sample)) {
            EXPECT_TRUE(typed.count(match[1]) && helped.count(match[1]))
                << "sample before its HELP and TYPE: " << line;
            // The key is the name plus its label block as written, so slot="1" and slot="2" are
            // separate keys and a repeated sample fails.
            const std::string key = std::string(match[1]) + std::string(match[2]);
            EXPECT_TRUE(samples.emplace(key, std::stod(match[3])).second) << "twice: " << line;
        } else {
            ADD_FAILURE() << "not text format: \"" << line << "\"";
        }
    }
    return samples;
}

}  // namespace vardex::test
