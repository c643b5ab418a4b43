/*
 * Adapts QTimer to the ControllerTimer interface, so the controller's timers run on Qt's event
 * loop in the thread that made them. QtTimerFactory returns each timer as an owned object.
 */
#include "service/qt_timers.h"

#include <QTimer>

namespace vardex {
namespace {

class QtControllerTimer final : public ControllerTimer {
public:
    QtControllerTimer(const std::string& name, std::chrono::milliseconds interval,
                      std::function<void()> handler) {
        m_timer.setObjectName(QString::fromStdString(name));
        m_timer.setInterval(interval);
        // PreciseTimer asks for millisecond accuracy instead of the coarse default, which may fire
        // a few percent early or late.
        m_timer.setTimerType(Qt::PreciseTimer);
        // The handler runs for as long as m_timer lives; destroying the timer drops the connection
        // with it.
        QObject::connect(&m_timer, &QTimer::timeout, std::move(handler));
    }

    void setInterval(std::chrono::milliseconds interval) override { m_timer.setInterval(interval); }
    std::chrono::milliseconds interval() const override { return m_timer.intervalAsDuration(); }
    void setEnabled(bool enabled) override {
        // Calling start on an active QTimer would restart its countdown, so enabling an already
        // running timer leaves its phase unchanged.
        if (enabled && !m_timer.isActive()) {
            m_timer.start();
        } else if (!enabled) {
            m_timer.stop();
        }
    }
    bool enabled() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

}  // namespace

std::unique_ptr<ControllerTimer> QtTimerFactory::create(const std::string& name,
                                                        std::chrono::milliseconds interval,
                                                        std::function<void()> handler) {
    return std::make_unique<QtControllerTimer>(name, interval, std::move(handler));
}

}  // namespace vardex
