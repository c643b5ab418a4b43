/*
 * Drives a button's icon to show a check's state: greyed for Off, plain for Quiet and blinking for
 * Alert. A single-shot timer calls blink, which alternates 200 ms of the plain picture with 2,800
 * ms of the picture with a red dot. draw sets the button's icon and calls onPicture on every
 * change. Calling show with Alert again does not restart a cycle already running.
 */
#include "gui/indicator.h"

#include <QAbstractButton>
#include <QPainter>
#include <QTimer>

namespace vardex {
namespace {

constexpr int kAlertMs = 2800;
constexpr int kPlainMs = 200;

// The picture with a red mark in its corner.
QIcon AlertPicture(const QIcon& picture) {
    QIcon alert;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap = picture.pixmap(size, size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
        painter.setBrush(QColor(0xD0, 0x20, 0x20));
        const qreal dot = size * 0.5;
        painter.drawEllipse(QRectF(size - dot - 0.5, 0.5, dot, dot));
        alert.addPixmap(pixmap);
    }
    return alert;
}

}  // namespace

Indicator::Indicator(QAbstractButton& button, QIcon picture, QObject* parent)
    : QObject(parent),
      m_button(button),
      m_picture(std::move(picture)),
      m_alertPicture(AlertPicture(m_picture)),
      m_blink(new QTimer(this)) {
    m_blink->setSingleShot(true);
    connect(m_blink, &QTimer::timeout, this, &Indicator::blink);
}

void Indicator::show(State state, const QString& hint) {
    m_state = state;
    m_button.setEnabled(true);
    m_button.setToolTip(hint);
    m_button.setAccessibleDescription(hint);
    if (state == State::Alert) {
        // A repeated Alert leaves a running cycle alone, so frequent refreshes do not reset it.
        if (!m_blink->isActive()) {
            // The plain phase first, as the blinking always begins.
            draw(false);
            m_blink->start(kPlainMs);
        }
        return;
    }
    // Any other state stops the timer before drawing, so no pending blink brings the red dot back.
    m_blink->stop();
    draw(false);
}

void Indicator::blink() {
    // The next picture is the opposite of the one shown: plain is followed by alert for 2,800 ms,
    // and alert by plain for 200 ms.
    const bool alert = !m_alertShown;
    draw(alert);
    m_blink->start(alert ? kAlertMs : kPlainMs);
}

void Indicator::draw(bool alert) {
    m_alertShown = alert;
    if (alert) {
        m_button.setIcon(m_alertPicture);
    } else if (m_state == State::Off) {
        // Off takes the disabled-mode pixmap at 24 px only and wraps it in a new icon; the button
        // itself stays enabled.
        m_button.setIcon(QIcon(m_picture.pixmap(24, 24, QIcon::Disabled)));
    } else {
        m_button.setIcon(m_picture);
    }
    // Called on every draw, even when the picture is the same as before.
    if (onPicture) {
        onPicture();
    }
}

}  // namespace vardex
