#pragma once

#include "diff/registry_diff.h"
#include "settings/settings_store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vardex {

// DUMP_SHRINK: the largest share in per cent of its entries, or of its listed values, a
// new registry may lose against the one before; its default for anything but a whole
// number from 0 to 100.
int LargestShrinkPercent(const SettingsStore& settings);

// What is wrong with how much a registry holds: no entry at all, or fewer than
// (100 - largestShrinkPercent) per cent of the previous archive's entries; empty when
// nothing is. A registry that lost that much is more likely damaged or forged than real.
std::string RegistryVolumeProblem(std::uint64_t entries,
                                  std::optional<std::uint64_t> previousEntries,
                                  int largestShrinkPercent);

// Judges an archive a fetch saved: its entries against those of the folder's previous
// archive, from the changes when they could be found, otherwise counted anew. A problem
// is logged and mailed to EMAIL (unless MAILERR is "0"); the archive stays saved.
// Returns the problem, empty when there is none or the archive cannot be counted.
std::string CheckSavedArchiveVolume(const SettingsStore& settings, const std::string& archivePath,
                                    const std::optional<RegistryChanges>& sincePrevious);

}  // namespace vardex
