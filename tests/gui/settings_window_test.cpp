#include "gui/settings_window.h"

#include "widgets_test_app.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(SettingsWindow, Builds) {
    test::EnsureWidgetsApp();
    SettingsWindow window;
    window.show();
}

}  // namespace
}  // namespace vardex
