/*
 * Maps a stored periodicity index to its display name; any index outside the name table throws
 * std::out_of_range.
 */
#include "settings/periodicity.h"

#include <stdexcept>
#include <string>

namespace vardex {

std::string_view PeriodicityName(int index) {
    if (index < 0 || index >= int(PeriodicityNames.size())) {
        throw std::out_of_range("Неизвестная периодичность: " + std::to_string(index));
    }
    return PeriodicityNames[size_t(index)];
}

}  // namespace vardex
