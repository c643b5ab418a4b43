/*
 * Tests RegistryVolumeProblem, which returns empty text for an acceptable entry count and a reason
 * otherwise, and LargestShrinkPercent, which reads the allowed loss from DumpShrink.
 */
#include "exchange/registry_volume.h"

#include "settings/settings_keys.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(RegistryVolume, AnEmptyRegistryOrOneThatLostMoreThanTheShareIsAProblem) {
    const struct {
        std::uint64_t entries;
        std::optional<std::uint64_t> previous;
        int shrink;
        const char* problem;
    } cases[] = {
        {0, std::nullopt, 50, "в реестре нет ни одной записи"},
        {0, 0, 100, "в реестре нет ни одной записи"},
        {1, std::nullopt, 50, ""},
        {500, 1000, 50, ""},  // exactly half is still allowed
        {499, 1000, 50,
         "в реестре 499 записей против 1000 в предыдущем архиве, меньше 50 % "
         "прежнего"},
        {1, 1000, 100, ""},
        {999, 1000, 0,
         "в реестре 999 записей против 1000 в предыдущем архиве, меньше 100 % "
         "прежнего"},
        {5000, 1000, 0, ""},
        {1, 0, 50, ""},
    };
    // The rows fit a floor of previous × (100 − shrink) / 100: at 50 the floor for 1000 is 500, so
    // 499 fails; at 0 it is 1000; with no previous count, or zero, only emptiness fails.
    for (const auto& c : cases) {
        EXPECT_EQ(RegistryVolumeProblem(c.entries, c.previous, c.shrink), c.problem)
            << c.entries << " after " << c.previous.value_or(0) << " at " << c.shrink;
    }
}

TEST(RegistryVolume, TheShareIsDumpShrinkOrItsDefault) {
    for (const auto& [value, percent] : std::vector<std::pair<std::string, int>>{
             {"", 50}, {"20", 20}, {"0", 0}, {"100", 100}, {"101", 50}, {"-1", 50}, {"x", 50}}) {
        SettingsStore settings;
        settings.set(keys::DumpShrink, value);
        EXPECT_EQ(LargestShrinkPercent(settings), percent) << value;
    }
}

}  // namespace
}  // namespace vardex
