/*
 * Builds the right-hand parts of the settings window: the certificate and proxy groups, and the
 * message and FTP pages that AddDeliveryPages hands to a PageSwitcher as TabSheet1 and TabSheet2.
 * Each builder first stores every control in SettingsControls under its object name. It then
 * places the controls in a QFormLayout whose captions are buddies of their fields. Rows that hold
 * several widgets are built with NewLine and AddToLine, which add each widget to the line's own
 * layout.
 */
#include "gui/page_switcher.h"
#include "gui/settings_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace vardex {
namespace {

// Shared by Edit20 and its caption, so hovering over either one shows the same help.
constexpr const char* kCertMailHint =
    "Укажите один или несколько (через «;»)\n"
    "E-mail назначения, или оставьте значение по умолчанию.\n"
    "По умолчанию отправка будет произведена на E-mail назначения (для сообщений)";

// A line of a form holding several widgets; made before them, to keep the keyboard order.
QWidget* NewLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    // Zero margins line the line's widgets up with the single-widget fields of the form.
    layout->setContentsMargins(0, 0, 0, 0);
    return line;
}

// Returns the widget with its own type, so one expression can both place and store it. The line
// must already have a layout, which NewLine provides.
template <typename W>
W* AddToLine(QWidget* line, W* widget) {
    line->layout()->addWidget(widget);
    return widget;
}

QWidget* BuildMessagesPage(SettingsControls& c, QWidget* parent) {
    auto* page = new QWidget(parent);
    c.Edit6 = MakeLineEdit("Edit6", page);
    c.Edit5 = MakeLineEdit("Edit5", page);
    c.Edit17 = MakeLineEdit("Edit17", page);
    c.Edit17->setToolTip("Если заполнено то отправляется на указанный адрес");
    c.Edit7 = MakeLineEdit("Edit7", page);
    // The port field accepts 1 to 65535, the TCP port range without 0.
    c.Edit8 = MakeNumberEdit("Edit8", 1, 65535, page);
    c.Edit9 = MakeLineEdit("Edit9", page);
    c.MaskEdit1 = MakePasswordEdit("MaskEdit1", page);
    // The doubled backslash puts a single backslash into the caption.
    c.CheckBox6 = MakeCheckBox("CheckBox6", "Ис&пользовать SSL\\TLS", page);

    auto* fields = new QFormLayout(page);
    fields->addRow(MakeCaption("E-mail источник (откуда)", c.Edit6, page), c.Edit6);
    fields->addRow(MakeCaption("E-mail назначения (для сообщений)", c.Edit5, page), c.Edit5);
    // Keeps the caption so Edit17's tooltip can be copied onto it; the hint then shows over the
    // caption as well as the field.
    QLabel* registryMail = MakeCaption("E-mail назначения (для реестра)", c.Edit17, page);
    registryMail->setToolTip(c.Edit17->toolTip());
    fields->addRow(registryMail, c.Edit17);
    fields->addRow(MakeCaption("SMTP-хост", c.Edit7, page), c.Edit7);
    fields->addRow(MakeCaption("SMTP-порт", c.Edit8, page), c.Edit8);
    fields->addRow(MakeCaption("SMTP-логин", c.Edit9, page), c.Edit9);
    fields->addRow(MakeCaption("SMTP-пароль", c.MaskEdit1, page), c.MaskEdit1);
    // The single-argument addRow spans the check box across both form columns.
    fields->addRow(c.CheckBox6);
    return page;
}

QWidget* BuildFtpPage(SettingsControls& c, QWidget* parent) {
    auto* page = new QWidget(parent);
    c.Edit14 = MakeLineEdit("Edit14", page);
    c.Edit19 = MakeLineEdit("Edit19", page);
    // Same port range as Edit8: 1 to 65535.
    c.Edit15 = MakeNumberEdit("Edit15", 1, 65535, page);
    c.Edit16 = MakeLineEdit("Edit16", page);
    c.MaskEdit3 = MakePasswordEdit("MaskEdit3", page);

    auto* fields = new QFormLayout(page);
    fields->addRow(MakeCaption("Имя FTP-сервера", c.Edit14, page), c.Edit14);
    fields->addRow(MakeCaption("Путь на FTP-сервере", c.Edit19, page), c.Edit19);
    fields->addRow(MakeCaption("Порт", c.Edit15, page), c.Edit15);
    fields->addRow(MakeCaption("Логин", c.Edit16, page), c.Edit16);
    fields->addRow(MakeCaption("Пароль", c.MaskEdit3, page), c.MaskEdit3);
    return page;
}

}  // namespace

QWidget* BuildCertificateGroup(SettingsControls& c, QWidget* parent) {
    auto* group = new QGroupBox("Сертификат", parent);
    c.ComboBox1 = MakeComboBox("ComboBox1", group);
    c.ComboBox1->addItems({"КриптоПро CSP", "Верба", "Домен-К"});

    QWidget* serialLine = NewLine(group);
    // Edit4 and the chooser share one line, while the row caption's buddy is Edit4 itself rather
    // than the line.
    c.Edit4 = AddToLine(serialLine, MakeLineEdit("Edit4", serialLine));
    c.chooseCertificate =
        AddToLine(serialLine, MakeToolButton("btnCertChoose", "Выбрать сертификат", serialLine));
    c.chooseCertificate->setIcon(group->style()->standardIcon(QStyle::SP_FileDialogListView));

    c.CheckBox5 = MakeCheckBox("CheckBox5", "Ув&едомлять об окончании срока", group);
    QWidget* daysLine = NewLine(group);
    QLabel* daysBefore = AddToLine(daysLine, new QLabel("действия сертификата за", daysLine));
    // Accepts 0 to 120.
    c.Edit18 = AddToLine(daysLine, MakeNumberEdit("Edit18", 0, 120, daysLine));
    // The minimum width is the width of five zeros in the field's current font.
    c.Edit18->setMinimumWidth(c.Edit18->fontMetrics().horizontalAdvance("00000"));
    // The buddy is set by hand because this label sits inside the line; the row's label cell holds
    // CheckBox5.
    daysBefore->setBuddy(c.Edit18);
    AddToLine(daysLine, new QLabel("дней", daysLine));

    c.Edit20 = MakeLineEdit("Edit20", group);
    c.Edit20->setToolTip(kCertMailHint);
    QLabel* certMail = MakeCaption("E-mail назначения (для уведомлений)", c.Edit20, group);
    certMail->setToolTip(kCertMailHint);

    auto* fields = new QFormLayout(group);
    fields->addRow(MakeCaption("Тип СКЗИ", c.ComboBox1, group), c.ComboBox1);
    fields->addRow(MakeCaption("Серийный № сертификата (без пробелов)", c.Edit4, group),
                   serialLine);
    // CheckBox5 takes the label column, and the days line is its field.
    fields->addRow(c.CheckBox5, daysLine);
    fields->addRow(certMail, c.Edit20);
    return group;
}

QWidget* BuildProxyGroup(SettingsControls& c, QWidget* parent) {
    auto* group = new QGroupBox("Прокси-сервер", parent);
    c.Edit10 = MakeLineEdit("Edit10", group);
    c.Edit11 = MakeNumberEdit("Edit11", 1, 65535, group);
    c.Edit12 = MakeLineEdit("Edit12", group);
    c.MaskEdit2 = MakePasswordEdit("MaskEdit2", group);

    auto* fields = new QFormLayout(group);
    fields->addRow(MakeCaption("Имя прокси-сервера", c.Edit10, group), c.Edit10);
    fields->addRow(MakeCaption("Порт", c.Edit11, group), c.Edit11);
    fields->addRow(MakeCaption("Логин", c.Edit12, group), c.Edit12);
    fields->addRow(MakeCaption("Пароль", c.MaskEdit2, group), c.MaskEdit2);
    return group;
}

void AddDeliveryPages(SettingsControls& c, PageSwitcher& switcher, QWidget* parent) {
    // Messages first, then FTP, matching the order of the switcher's buttons btnPC_T1 and btnPC_T2
    // set in buildBody.
    switcher.addPage(BuildMessagesPage(c, parent), "TabSheet1");
    switcher.addPage(BuildFtpPage(c, parent), "TabSheet2");
}

}  // namespace vardex
