#include "settings/slots.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(Slots, UsedExactlyWhenPeriodicityIsPresentAndNotMinusOne) {
    const struct {
        const char* ini;
        bool used;
    } cases[] = {
        {"", false},
        {"PERIODICITY2=-1\r\n", false},
        {"PERIODICITY2=\r\n", false},
        {"PERIODICITY2=0\r\n", true},
        {"PERIODICITY2=11\r\n", true},
        {"periodicity2=1\r\n", true},
        // Unreadable, yet used: the schedule reports it rather than passing over it.
        {"PERIODICITY2=x\r\n", true},
        // Another slot's keys say nothing about this one.
        {"PERIODICITY1=1\r\nPERIODTIME2=10:00\r\nREESTRDIR2=/srv\r\n", false},
    };
    for (const auto& c : cases) {
        SettingsStore store;
        store.parse(c.ini);
        EXPECT_EQ(IsSlotUsed(store, 2), c.used) << c.ini;
    }
}

}  // namespace
}  // namespace vardex
