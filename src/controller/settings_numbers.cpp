/*
 * Reads whole numbers from trimmed settings text. WholeNumberOr0 quietly falls back to 0, while
 * RequiredNumber throws.
 */
#include "controller/settings_numbers.h"

#include "common/text.h"

#include <stdexcept>

namespace vardex {

int WholeNumberOr0(const std::string& text) {
    const auto number = ParseInteger(Trim(text));
    // "-5", "2000000" and "abc" all give 0, the same as an empty value.
    if (!number || *number < 0 || *number > 1'000'000) {
        return 0;
    }
    return int(*number);
}

int RequiredNumber(const SettingsStore& settings, const std::string& key) {
    const std::string text = settings.get(key);
    const auto number = ParseInteger(Trim(text));
    if (!number || *number < -1 || *number > 2'000'000'000) {
        // The message quotes the text as stored, before trimming.
        throw std::invalid_argument("\"" + text + "\" не является целым числом (" + key + ")");
    }
    return int(*number);
}

}  // namespace vardex
