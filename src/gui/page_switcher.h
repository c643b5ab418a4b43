#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QBoxLayout;
class QButtonGroup;
class QStackedWidget;
class QWidget;

namespace vardex {

struct PageButton {
    QString caption;
    QString name;
};

// Pages whose tabs are hidden, switched by a row of buttons; the button of the page
// shown stays pressed. The buttons are made first so that the keyboard reaches them
// before the page.
class PageSwitcher : public QObject {
    Q_OBJECT
public:
    // The buttons go into buttonRow; stack() is for the caller to place.
    PageSwitcher(QBoxLayout* buttonRow, const std::vector<PageButton>& buttons, QWidget* parent);

    // The page of the next button; the first page added is shown.
    void addPage(QWidget* page, const QString& pageName);
    void showPage(int index);
    // Shows the page that holds the widget; false when no page of this switcher does.
    bool showPageHolding(const QWidget* widget);

    QStackedWidget* stack() const { return m_stack; }

private:
    QButtonGroup* m_buttons;
    QStackedWidget* m_stack = nullptr;
};

}  // namespace vardex
