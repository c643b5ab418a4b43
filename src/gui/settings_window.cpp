/*
 * Assembles the settings window from the page builders: a status line with three picture buttons,
 * a body of two page switchers and two groups, the save and cancel buttons, and a footer link. The
 * builders fill m_controls, and only afterwards does the constructor gather the value fields,
 * connect the rules and show a default form; that order must stay. A progress panel outside the
 * layouts floats over the window and is re-placed on resize. Closing never hides the window
 * itself; it only emits closeRequested.
 */
#include "gui/settings_window.h"

#include "common/product.h"
#include "gui/optional_spin_box.h"
#include "gui/page_switcher.h"
#include "gui/progress_panel.h"
#include "gui/required_mark.h"
#include "gui/settings_pages.h"
#include "support/about_info.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vardex {
namespace {

// A flat picture button with a standard icon. It is disabled and carries the later-stage hint
// until the caller turns it on.
QToolButton* MakePictureButton(const char* name, QStyle::StandardPixmap icon, const QString& what,
                               QWidget* parent) {
    QToolButton* button = MakeToolButton(name, what, parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    MarkAsLaterStage(button, what);
    return button;
}

}  // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(kProductTitle);
    // A style sheet set on the window reaches every child, so the required marks need no sheet per
    // field.
    setStyleSheet(kRequiredMarkStyle);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buildTopLine());
    layout->addLayout(buildBody(), 1);
    layout->addLayout(buildButtons());
    layout->addWidget(buildFooter());
    // The panel is created after the layouts and added to none of them, so it can be shown over
    // the window.
    m_progress = new ProgressPanel(this);

    const auto& c = m_controls;
    // Five value fields per row, then the remaining fields. The build calls above must already
    // have created every control listed here.
    for (const RowControls& row : c.rows) {
        m_valueFields.insert(m_valueFields.end(),
                             {row.periodicity, row.minutes, row.time, row.folder, row.storageDays});
    }
    m_valueFields.insert(m_valueFields.end(), {c.Edit3,     c.Edit2,     c.dbeReestrRequeryCnt,
                                               c.ComboBox2, c.ComboBox1, c.Edit4,
                                               c.Edit18,    c.Edit20,    c.Edit10,
                                               c.Edit11,    c.Edit12,    c.MaskEdit2,
                                               c.Edit6,     c.Edit5,     c.Edit17,
                                               c.Edit7,     c.Edit8,     c.Edit9,
                                               c.MaskEdit1, c.Edit14,    c.Edit19,
                                               c.Edit15,    c.Edit16,    c.MaskEdit3});
    // connectRules needs m_controls filled. setForm with a default SettingsForm then gives every
    // control its starting value.
    connectRules();
    setForm(SettingsForm{});
}

SettingsWindow::~SettingsWindow() = default;

QLayout* SettingsWindow::buildTopLine() {
    m_status = new QLabel("Ожидание запуска программы...", this);
    m_status->setObjectName("lblTime");
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_update =
        MakePictureButton("btnUpdate", QStyle::SP_BrowserReload, "Обновление программы", this);
    m_memo = MakePictureButton("btnMemo", QStyle::SP_FileDialogInfoView, "Памятка оператору связи",
                               this);
    m_about = MakePictureButton("btnAbout", QStyle::SP_MessageBoxInformation,
                                "Справка и информация о программе", this);
    // Only m_about is switched on. Replacing its tooltip drops the later-stage hint line that
    // MarkAsLaterStage added.
    m_about->setEnabled(true);
    m_about->setToolTip("Справка и информация о программе");
    connect(m_about, &QToolButton::clicked, this, &SettingsWindow::aboutRequested);

    auto* line = new QHBoxLayout;
    line->addWidget(m_status, 1);
    line->addWidget(m_update);
    line->addWidget(m_memo);
    line->addWidget(m_about);
    return line;
}

QLayout* SettingsWindow::buildBody() {
    auto* left = new QVBoxLayout;
    auto* mainButtons = new QHBoxLayout;
    // Each button pair gives a caption and an object name. Pages added next take the same order,
    // so showPage(0) shows tsOsn.
    m_mainPages = new PageSwitcher(
        mainButtons, {{"О&сновные", "SButton2"}, {"Д&ополнительные", "SButton1"}}, this);
    mainButtons->addStretch();
    m_mainPages->addPage(BuildMainPage(m_controls, this), "tsOsn");
    m_mainPages->addPage(BuildExtraPage(m_controls, this), "tsDop");
    left->addLayout(mainButtons);
    // Stretch 1 lets the pages take the spare height of the left column.
    left->addWidget(m_mainPages->stack(), 1);

    auto* right = new QVBoxLayout;
    right->addWidget(BuildCertificateGroup(m_controls, this));
    right->addWidget(BuildProxyGroup(m_controls, this));
    auto* deliveryButtons = new QHBoxLayout;
    m_deliveryPages = new PageSwitcher(
        deliveryButtons, {{"Соо&бщения", "btnPC_T1"}, {"FTP-се&рвер", "btnPC_T2"}}, this);
    deliveryButtons->addStretch();
    AddDeliveryPages(m_controls, *m_deliveryPages, this);
    right->addLayout(deliveryButtons);
    right->addWidget(m_deliveryPages->stack());
    right->addStretch();

    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    // The columns share the spare width 3 to 2; for example, 500 spare pixels split about 300 and
    // 200.
    body->addLayout(right, 2);
    return body;
}

QLayout* SettingsWindow::buildButtons() {
    auto* save = new QPushButton("Со&хранить и запустить", this);
    save->setObjectName("btnSave");
    auto* cancel = new QPushButton("О&тменить", this);
    cancel->setObjectName("btnCancel");
    connect(save, &QPushButton::clicked, this, &SettingsWindow::saveAndStartRequested);
    connect(cancel, &QPushButton::clicked, this, &SettingsWindow::closeRequested);

    auto* line = new QHBoxLayout;
    line->addStretch();
    line->addWidget(save);
    line->addWidget(cancel);
    return line;
}

QWidget* SettingsWindow::buildFooter() {
    const std::string_view address = ReadAboutInfo().makerSite;
    const QString site = QString::fromUtf8(address.data(), qsizetype(address.size()));
    auto* footer =
        new QLabel(QString("<a href=\"%1\">%2</a>").arg(site, site.toHtmlEscaped()), this);
    footer->setObjectName("lblSite");
    footer->setAlignment(Qt::AlignCenter);
    // The link reacts to the mouse only, and linkActivated opens the address with the desktop's
    // handler.
    footer->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    footer->setCursor(Qt::PointingHandCursor);
    connect(footer, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    return footer;
}

void SettingsWindow::focusControl(const std::string& controlName) {
    // Searches all descendants by object name; an unknown name leaves the window unchanged.
    auto* control = findChild<QWidget*>(QString::fromStdString(controlName));
    if (!control) {
        return;
    }
    // Asks the main switcher first and the delivery switcher only if the control is not on a main
    // page. Controls in the two groups sit outside both switchers and just take the focus.
    if (!m_mainPages->showPageHolding(control)) {
        m_deliveryPages->showPageHolding(control);
    }
    control->setFocus(Qt::OtherFocusReason);
}

void SettingsWindow::showMainPage() {
    m_mainPages->showPage(0);
}

void SettingsWindow::setStatusText(const QString& text) {
    m_status->setText(text);
    // repaint draws at once, so the text appears even while the caller keeps the event loop busy.
    m_status->repaint();
}

void SettingsWindow::showProgress(int position, int maximum, const QString& info,
                                  const QString& title) {
    m_progress->setProgress(position, maximum, info, title);
    // The panel is positioned only when it appears. While it stays shown, resizeEvent keeps it in
    // place.
    if (m_progress->isHidden()) {
        m_progress->placeOverWindow();
        m_progress->show();
    }
    m_progress->repaint();
}

void SettingsWindow::hideProgress() {
    m_progress->hide();
}

QAbstractButton* SettingsWindow::updateButton() const {
    return m_update;
}

QAbstractButton* SettingsWindow::memoButton() const {
    return m_memo;
}

QAbstractButton* SettingsWindow::aboutButton() const {
    return m_about;
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // Closing is the application's decision: it may keep running in the tray.
    event->ignore();
    emit closeRequested();
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
    // The base handler runs first. Only a visible panel follows the new size; a hidden one is
    // placed when it is next shown.
    QWidget::resizeEvent(event);
    if (!m_progress->isHidden()) {
        m_progress->placeOverWindow();
    }
}

}  // namespace vardex
