#pragma once

namespace vardex::test {

// Makes the process's QApplication on first use, on the offscreen platform unless
// QT_QPA_PLATFORM names another; it stays to the end of the process.
void EnsureWidgetsApp();

}  // namespace vardex::test
