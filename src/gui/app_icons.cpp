/*
 * Paints the program's shield icons with QPainter at run time instead of loading image files.
 * DrawIcon paints one size, and MakeIcon gathers seven sizes into a QIcon. NormalIcon and
 * WarningIcon each build their icon once and then return it. Every coordinate is a fraction of the
 * side, so all sizes keep the same shape.
 */
#include "gui/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vardex {
namespace {

// A shield with a mark on it.
QPixmap DrawIcon(int size, const QColor& shield, bool warning) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All points scale with s: at size 32 the top of the shield is at (16, 1.28) and its bottom at
    // (16, 30.72).
    const qreal s = size;
    QPainterPath outline;
    outline.moveTo(s * 0.5, s * 0.04);
    outline.lineTo(s * 0.9, s * 0.18);
    outline.cubicTo(s * 0.9, s * 0.62, s * 0.72, s * 0.84, s * 0.5, s * 0.96);
    outline.cubicTo(s * 0.28, s * 0.84, s * 0.1, s * 0.62, s * 0.1, s * 0.18);
    outline.closeSubpath();
    // The outline's width grows with the size but never falls below 1 px: 16 px gets 1, and 48 px
    // gets 2.
    painter.setPen(QPen(shield.darker(160), qMax(1.0, s / 24)));
    painter.setBrush(shield);
    painter.drawPath(outline);

    // The mark's width is s/9, with 1.5 as the least: 16 px gives 1.78, and 128 px gives 14.2.
    QPen mark(Qt::white, qMax(1.5, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(mark);
    if (warning) {
        // The exclamation mark is a stroke plus a point; the round cap turns that point into a dot
        // as wide as the pen.
        painter.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.56));
        painter.drawPoint(QPointF(s * 0.5, s * 0.74));
    } else {
        QPainterPath check;
        check.moveTo(s * 0.3, s * 0.5);
        check.lineTo(s * 0.45, s * 0.65);
        check.lineTo(s * 0.72, s * 0.34);
        // The brush set for the shield would fill the open check path; clearing it leaves only the
        // stroke.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    }
    return pixmap;
}

QIcon MakeIcon(const QColor& shield, bool warning) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        icon.addPixmap(DrawIcon(size, shield, warning));
    }
    return icon;
}

}  // namespace

QIcon NormalIcon() {
    // Built on the first call only, under C++'s one-time initialisation of local statics; every
    // later call returns the same QIcon.
    static const QIcon icon = MakeIcon(QColor(0x1f, 0x6f, 0xb2), false);
    return icon;
}

QIcon WarningIcon() {
    static const QIcon icon = MakeIcon(QColor(0xe0, 0x8a, 0x00), true);
    return icon;
}

}  // namespace vardex
