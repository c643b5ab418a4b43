/*
 * Tests IsServiceProcess, which decides from the unit the process runs in whether it is the
 * program's service, and DesktopSessionPresent, which decides from DISPLAY and one other variable
 * whether a graphical session exists. Both take an injected lookup, so the cases need no real
 * environment.
 */
#include "service/run_mode.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(RunMode, OnlyTheProgramsOwnUnitIsTheService) {
    // Only the exact, case-sensitive "SrvVardex.service" counts. A lowercase name, a suffixed
    // name, a name without ".service", no unit at all, or another unit does not.
    const struct {
        std::optional<std::string> unit;
        bool service;
    } cases[] = {
        {"SrvVardex.service", true}, {std::nullopt, false},        {"user@1000.service", false},
        {"session-3.scope", false},  {"srvvardex.service", false}, {"SrvVardex2.service", false},
        {"SrvVardex", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsServiceProcess([&] { return c.unit; }), c.service) << c.unit.value_or("(none)");
    }
}

TEST(RunMode, TheTestProcessIsNotTheService) {
    // Without an injected lookup the real process is asked, and the test runner is not that unit.
    EXPECT_FALSE(IsServiceProcess());
}

TEST(RunMode, ADesktopSessionIsOneWithAnX11OrWaylandDisplay) {
    // An empty string counts as unset. With DISPLAY empty, a non-empty second variable alone still
    // makes a desktop session.
    const struct {
        const char* display;
        const char* wayland;
        bool desktop;
    } cases[] = {
        {":0", nullptr, true}, {nullptr, "wayland-0", true}, {nullptr, nullptr, false},
        {"", "", false},       {"", "wayland-1", true},
    };
    for (const auto& c : cases) {
        const bool desktop = DesktopSessionPresent([&](const char* name) {
            // Any name other than DISPLAY gets the second value, so the case does not depend on
            // which other variable is asked for.
            return std::string(name) == "DISPLAY" ? c.display : c.wayland;
        });
        EXPECT_EQ(desktop, c.desktop)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
    }
}

}  // namespace
}  // namespace vardex
