/*
 * Checks PublishedDigest, which takes one line shaped like sha256sum output and returns its
 * 64-digit digest in lower case. Anything else makes it throw std::runtime_error.
 */
#include "update/package_digest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vardex {
namespace {

const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Accepted forms are the bare digest, or the digest with one trailing LF or CRLF. A file name may
// follow after two blanks, one blank, a tab, or " *". Upper-case digits come back lowered, as the
// last case checks against kDigest.
TEST(PublishedDigest, TakesTheSha256sumLineAndNothingElse) {
    const std::string upper = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    for (const std::string& line : {
             kDigest,
             kDigest + "\n",
             kDigest + "\r\n",
             kDigest + "  vardex-linux-amd64.tar.gz\n",
             kDigest + " *vardex-linux-amd64.tar.gz\n",
             kDigest + " vardex-linux-amd64.tar.gz",
             kDigest + "\tvardex-linux-amd64.tar.gz",
             upper + "  vardex-linux-amd64.tar.gz\r\n",
         }) {
        // Streaming the line names the failing case in the test output.
        EXPECT_EQ(PublishedDigest(line), kDigest) << '"' << line << '"';
    }
}

// Refused are a wrong digit count and anything glued to the digits. So are a separator with no
// name, a second line, a lone CR, leading blanks, a non-hex digit, or a 0x prefix that keeps the
// length at 64.
TEST(PublishedDigest, RefusesALineThatIsNotExactlyOneDigest) {
    for (const std::string& line : {
             std::string(),
             kDigest.substr(1),  // 63 digits
             kDigest + "0",      // a 65th digit
             kDigest + "0  vardex-linux-amd64.tar.gz",
             kDigest + "x",   // text right after the digits
             kDigest + "  ",  // blanks, but no name
             kDigest + " *",
             kDigest + "\n\n",  // a second line
             kDigest + "  name\nsecond line\n",
             kDigest + "  name\r",
             " " + kDigest,  // blanks before
             kDigest.substr(0, 63) + "g",
             "0x" + kDigest.substr(2),
             std::string("not a digest"),
         }) {
        EXPECT_THROW(PublishedDigest(line), std::runtime_error) << '"' << line << '"';
    }
}

}  // namespace
}  // namespace vardex
