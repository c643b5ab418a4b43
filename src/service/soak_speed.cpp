/*
 * Reads the soak speed; ParseInteger's bounds of 2 and 3600 decide whether the variable's value is
 * used.
 */
#include "service/soak_speed.h"

#include "common/text.h"

#include <cstdlib>

namespace vardex {

std::optional<int> SoakSpeed() {
    const char* value = std::getenv("VARDEX_SOAK_SPEED");
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto speed = ParseInteger(value, 2, 3600);
    return speed ? std::optional<int>(int(*speed)) : std::nullopt;
}

}  // namespace vardex
