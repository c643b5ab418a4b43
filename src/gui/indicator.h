#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractButton;
class QTimer;

namespace vardex {

// A picture button of the window that shows the state of a check: off (greyed), quiet,
// or alert, when it blinks: the alert picture for 2,800 ms, the plain one for 200 ms.
class Indicator : public QObject {
public:
    enum class State { Off, Quiet, Alert };

    Indicator(QAbstractButton& button, QIcon picture, QObject* parent = nullptr);

    void show(State state, const QString& hint);
    State state() const { return m_state; }
    // Whether the alert picture is up now; the tray shows the warning icon with it.
    bool alertShown() const { return m_alertShown; }
    // Called whenever the picture changes.
    std::function<void()> onPicture;

private:
    void blink();
    void draw(bool alert);

    QAbstractButton& m_button;
    QIcon m_picture;
    QIcon m_alertPicture;
    QTimer* m_blink = nullptr;
    State m_state = State::Off;
    bool m_alertShown = false;
};

}  // namespace vardex
