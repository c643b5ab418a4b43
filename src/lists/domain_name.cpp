#include "lists/domain_name.h"

#include "common/text.h"
#include "lists/punycode.h"

#include <idn2.h>

#include <algorithm>
#include <memory>

namespace vardex {
namespace {

// A name that can stand on a line of a list.
bool IsPrintableWithoutBlanks(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
    });
}

constexpr size_t kLongestLabel = 63;

// The code points of a label of up to kLongestLabel of them, kept without allocation.
class LabelPoints {
public:
    bool add(char32_t point) {
        if (m_size == kLongestLabel) {
            return false;
        }
        m_points[m_size++] = point;
        return true;
    }
    std::u32string_view view() const { return {m_points, m_size}; }

private:
    char32_t m_points[kLongestLabel];
    size_t m_size = 0;
};

// One label of letters, digits and hyphens, the letters Latin or Cyrillic, in lower case;
// false for any other character or a label too long. Cyrillic capitals map to their small
// letters, as UTS #46 maps them.
bool ReadCyrillicLabel(std::string_view label, LabelPoints& points) {
    for (size_t i = 0; i < label.size(); ++i) {
        const auto byte = static_cast<unsigned char>(label[i]);
        char32_t point = byte;
        const bool small =
            (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-';
        if (byte >= 'A' && byte <= 'Z') {
            point = byte + ('a' - 'A');
        } else if (!small && (byte == 0xD0 || byte == 0xD1) && i + 1 < label.size()) {
            const auto next = static_cast<unsigned char>(label[++i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = char32_t((byte & 0x1F) << 6 | (next & 0x3F));
            if (point >= 0x410 && point <= 0x42F) {
                point += 0x20;
            } else if (point == 0x401) {
                point = 0x451;
            }
            if (!((point >= 0x430 && point <= 0x44F) || point == 0x451)) {
                return false;
            }
        } else if (!small) {
            return false;
        }
        if (!points.add(point)) {
            return false;
        }
    }
    return true;
}

// Nearly every international name of the registry is Russian: Cyrillic letters, Latin
// letters, digits and hyphens, which need no normalisation and no mapping beyond lower
// case, and whose ASCII form is their labels' Punycode. They are converted here, several
// times faster than libidn2's general path; nullopt leaves every other name to it, as
// well as labels whose hyphens IDNA restricts and forms too long for DNS.
std::optional<std::string> CyrillicToAscii(std::string_view name) {
    std::string ascii;
    for (size_t start = 0; start <= name.size();) {
        const size_t dot = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, dot - start);
        LabelPoints read;
        if (!ReadCyrillicLabel(label, read) || read.view().empty()) {
            return std::nullopt;
        }
        const std::u32string_view points = read.view();
        if (!ascii.empty()) {
            ascii += '.';
        }
        // libidn2 applies the hyphen rules to every label of an international name, the
        // ASCII ones too ("-.рф" is refused, "xn--…" is checked as an A-label).
        const bool hyphens = points.front() == '-' || points.back() == '-' ||
                             (points.size() >= 4 && points[2] == '-' && points[3] == '-');
        if (hyphens) {
            return std::nullopt;
        }
        const bool international =
            std::any_of(points.begin(), points.end(), [](char32_t c) { return c >= 0x80; });
        if (!international) {
            ascii.append(points.begin(), points.end());
        } else {
            const std::string encoded = "xn--" + Punycode(points);
            if (encoded.size() > kLongestLabel) {
                return std::nullopt;
            }
            ascii += encoded;
        }
        start = dot + 1;
    }
    if (ascii.size() > kLongestDnsName) {
        return std::nullopt;
    }
    return ascii;
}

std::optional<std::string> InternationalToAscii(const std::string& name) {
    if (auto ascii = CyrillicToAscii(name)) {
        return ascii;
    }
    struct Idn2Free {
        void operator()(char* text) const { idn2_free(text); }
    };
    // Registry names are written as people type them; the transitional mapping is the
    // fallback for the few (with "ß" and the like) the strict one refuses.
    for (int mapping : {IDN2_NONTRANSITIONAL, IDN2_TRANSITIONAL}) {
        char* converted = nullptr;
        if (idn2_to_ascii_8z(name.c_str(), &converted, IDN2_NFC_INPUT | mapping) == IDN2_OK) {
            const std::unique_ptr<char, Idn2Free> owned(converted);
            return ToLowerAscii(owned.get());
        }
    }
    return std::nullopt;
}

bool IsSchemeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

}  // namespace

std::string_view HostOfNameValue(std::string_view value) {
    const size_t scheme = value.find("://");
    if (scheme != std::string_view::npos && scheme > 0 &&
        std::all_of(value.begin(), value.begin() + scheme, IsSchemeCharacter)) {
        value.remove_prefix(scheme + 3);
        value = value.substr(0, value.find_first_of("/?#"));
        if (const size_t at = value.rfind('@'); at != std::string_view::npos) {
            value.remove_prefix(at + 1);
        }
    }
    const size_t colon = value.rfind(':');
    if (colon != std::string_view::npos && colon + 1 < value.size() &&
        value.size() - colon - 1 <= 5 &&
        std::all_of(value.begin() + colon + 1, value.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        value = value.substr(0, colon);
    }
    return value;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> DomainToAscii(std::string_view value) {
    value = Trim(value);
    if (value.ends_with('.')) {
        value.remove_suffix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> ascii =
        IsAscii(value) ? ToLowerAscii(value) : InternationalToAscii(std::string(value));
    if (!ascii || ascii->empty() || !IsPrintableWithoutBlanks(*ascii)) {
        return std::nullopt;
    }
    return ascii;
}

bool IsDnsName(std::string_view name, size_t longest) {
    if (name.empty() || name.size() > longest) {
        return false;
    }
    size_t label = 0;
    for (char c : name) {
        if (c == '.') {
            if (label == 0) {
                return false;
            }
            label = 0;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_' || (c >= 'A' && c <= 'Z');
        if (!allowed || ++label > 63) {
            return false;
        }
    }
    return label > 0;
}

}  // namespace vardex
