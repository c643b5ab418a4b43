/*
 * Keeps one QCoreApplication for the whole test process and pumps its event loop until a condition
 * holds or a limit passes, so tests wait for queued work without a fixed sleep.
 */
#include "qt_test_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vardex::test {

void EnsureQtApp() {
    if (QCoreApplication::instance()) {
        return;
    }
    // Static, because QCoreApplication keeps referring to argc and argv for as long as it lives.
    // The application itself is never deleted.
    static int argc = 1;
    static char name[] = "vardex_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

bool RunEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit.count()) {
        // Waits at most 50 ms per round, so done() and the time limit are checked again even when
        // no event arrives.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Asked once more, so a condition met during the last round still counts.
    return done();
}

}  // namespace vardex::test
