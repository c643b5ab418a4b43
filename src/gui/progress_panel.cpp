/*
 * Builds a framed panel with a bold title, a progress bar and a wrapping info label, and keeps it
 * hidden until it is placed. setProgress fills all three parts at once. placeOverWindow sizes the
 * panel from its parent window and stacks it on top.
 */
#include "gui/progress_panel.h"

#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

namespace vardex {

ProgressPanel::ProgressPanel(QWidget* window)
    : QFrame(window),
      m_title(new QLabel(this)),
      m_bar(new QProgressBar(this)),
      m_info(new QLabel(this)) {
    setObjectName("pnlProgress");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The background is filled so that the window's contents do not show through the overlay.
    setAutoFillBackground(true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setObjectName("pnlProgressTitle");
    m_bar->setObjectName("pnlProgressBar");
    m_bar->setMinimum(0);
    m_info->setObjectName("pnlProgressInfo");
    m_info->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_bar);
    layout->addWidget(m_info);
    hide();
}

void ProgressPanel::setProgress(int position, int maximum, const QString& info,
                                const QString& title) {
    m_title->setText(title);
    m_info->setText(info);
    // The range is set before the value because QProgressBar ignores a value outside its current
    // range; a maximum of 0 gives Qt's busy indicator.
    m_bar->setRange(0, maximum);
    m_bar->setValue(position);
}

void ProgressPanel::placeOverWindow() {
    const QWidget* window = parentWidget();
    // With a layout margin of 9 pixels, an 800-pixel window gives a margin of 18 and a width of
    // 764.
    const int margin = 2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    const int width = window->width() - 2 * margin;
    // A height that depends on the width is used when the layout provides one; a non-positive
    // result falls back to the size hint's height.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(margin, (window->height() - height) / 2, width, height);
    // Raised above the window's other children, which it overlaps.
    raise();
}

}  // namespace vardex
