/*
 * Encodes one label's code points by the RFC 3492 algorithm. The basic code points (below 0x80)
 * are copied first in their order, followed by a '-' when there are any. Each larger code point is
 * then taken in rising order of value, and a variable-length base-36 number is written for it;
 * that number holds the distance from the previous value and the code point's position. The bias
 * that sets the digit thresholds is recomputed by Adapt after every code point written.
 */
#include "lists/punycode.h"

#include <algorithm>

namespace vardex {
namespace {

// The parameters RFC 3492 sets for IDNA.
constexpr unsigned kBase = 36;
constexpr unsigned kTMin = 1;
constexpr unsigned kTMax = 26;
constexpr unsigned kSkew = 38;
constexpr unsigned kDamp = 700;
constexpr unsigned kInitialBias = 72;
constexpr char32_t kInitialN = 0x80;

char Digit(unsigned value) {
    // Values 0..25 become 'a'..'z' and values 26..35 become '0'..'9'; for example, 27 gives '1'.
    return char(value < 26 ? 'a' + value : '0' + (value - 26));
}

unsigned Adapt(unsigned delta, unsigned points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    unsigned k = 0;
    // The bound is (35 * 26) / 2 = 455. Each pass divides by 35 and adds 36 to k, so large deltas
    // give a larger bias.
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

}  // namespace

std::string Punycode(std::u32string_view label) {
    std::string out;
    for (char32_t c : label) {
        if (c < kInitialN) {
            out += char(c);
        }
    }
    const unsigned basic = unsigned(out.size());
    if (basic > 0) {
        out += '-';
    }
    char32_t n = kInitialN;
    unsigned delta = 0;
    unsigned bias = kInitialBias;
    // handled counts the code points already encoded, starting with the basic ones; the loop ends
    // once every code point of the label is counted.
    for (unsigned handled = basic; handled < label.size();) {
        // This is the smallest code point not below n, starting from the top of Unicode.
        char32_t next = U'\U0010FFFF';
        for (char32_t c : label) {
            if (c >= n) {
                next = std::min(next, c);
            }
        }
        // Moving from n to next skips next - n values for each of the handled + 1 insertion
        // positions.
        delta += unsigned(next - n) * (handled + 1);
        n = next;
        for (char32_t c : label) {
            if (c < n) {
                ++delta;
            } else if (c == n) {
                unsigned q = delta;
                for (unsigned k = kBase;; k += kBase) {
                    // The threshold t is held to the range 1..26: it is 1 when k <= bias, 26 when
                    // k >= bias + 26, and k - bias in between.
                    const unsigned t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                    if (q < t) {
                        break;
                    }
                    out += Digit(t + (q - t) % (kBase - t));
                    q = (q - t) / (kBase - t);
                }
                out += Digit(q);
                // The first adaptation divides delta by 700; every later one divides it by 2.
                bias = Adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return out;
}

}  // namespace vardex
