/*
 * Builds a row of checkable tool buttons and a stacked widget, and keeps the two in step. Button
 * ids run 0, 1, 2 in creation order, and pages are expected in the same order, so a button's id is
 * its page's stack index. A click reaches showPage, which switches the stack and presses the
 * matching button.
 */
#include "gui/page_switcher.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QStackedWidget>
#include <QToolButton>

namespace vardex {

PageSwitcher::PageSwitcher(QBoxLayout* buttonRow, const std::vector<PageButton>& buttons,
                           QWidget* parent)
    : QObject(parent), m_buttons(new QButtonGroup(this)) {
    // Exclusive, so pressing one button releases the one pressed before.
    m_buttons->setExclusive(true);
    for (const PageButton& page : buttons) {
        auto* button = new QToolButton(parent);
        button->setObjectName(page.name);
        button->setText(page.caption);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::StrongFocus);
        // The id is the number of buttons already in the group, so ids start at 0.
        m_buttons->addButton(button, int(m_buttons->buttons().size()));
        buttonRow->addWidget(button);
    }
    m_stack = new QStackedWidget(parent);
    connect(m_buttons, &QButtonGroup::idClicked, this, &PageSwitcher::showPage);
}

void PageSwitcher::addPage(QWidget* page, const QString& pageName) {
    page->setObjectName(pageName);
    const int index = m_stack->addWidget(page);
    if (index == 0) {
        // Only the first page becomes current with its button pressed; later pages wait for a
        // click.
        showPage(0);
    }
}

void PageSwitcher::showPage(int index) {
    m_stack->setCurrentIndex(index);
    // The button is checked here as well, so calls from code leave the right button pressed; an
    // index with no button only changes the page.
    if (QAbstractButton* button = m_buttons->button(index)) {
        button->setChecked(true);
    }
}

bool PageSwitcher::showPageHolding(const QWidget* widget) {
    // The first page in stack order that holds the widget wins.
    for (int index = 0; index < m_stack->count(); ++index) {
        if (m_stack->widget(index)->isAncestorOf(widget)) {
            showPage(index);
            return true;
        }
    }
    return false;
}

}  // namespace vardex
