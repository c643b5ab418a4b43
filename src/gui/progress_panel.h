#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

namespace vardex {

// The panel over the window that shows the progress of a long operation: a bold title,
// a bar and a line of information below it.
class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* window);

    void setProgress(int position, int maximum, const QString& info, const QString& title);
    // Centres the panel over its window, nearly as wide as the window.
    void placeOverWindow();

private:
    QLabel* m_title;
    QProgressBar* m_bar;
    QLabel* m_info;
};

}  // namespace vardex
