/*
 * Creates one process-wide QApplication on the first call, using the offscreen platform unless
 * QT_QPA_PLATFORM is set; later calls return at once.
 */
#include "widgets_test_app.h"

#include <QApplication>

namespace vardex::test {

void EnsureWidgetsApp() {
    if (QApplication::instance()) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "vardex_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

}  // namespace vardex::test
