/*
 * Builds and runs the modal "О программе" dialog from the values ReadAboutInfo returns: a bold
 * version panel, the maker's contacts beside the program icon, a group of captioned links, a
 * credits line and a row of buttons. Addresses become clickable labels that the desktop opens
 * itself. The help and change-list buttons open local documents found by OpenDocument. The dialog
 * lives on the stack and blocks in exec, so everything its buttons touch stays alive while they
 * can be clicked.
 */
#include "gui/about_box.h"

#include "common/program_folder.h"
#include "gui/app_icons.h"
#include "support/about_info.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vardex {
namespace {

// The explicit length means the view needs no terminating null, so a view into a larger buffer
// converts only its own characters.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A label that shows its address and opens it.
QLabel* LinkLabel(const QString& address, QWidget* parent) {
    const QString target =
        address.contains('@') && !address.contains("://") ? "mailto:" + address : address;
    auto* label =
        new QLabel(QString("<a href=\"%1\">%2</a>").arg(target, address.toHtmlEscaped()), parent);
    // Qt hands the clicked link to the desktop itself, so no slot for linkActivated is needed.
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setWordWrap(true);
    return label;
}

// A document of the program: beside the executable in docs/, else where a package puts
// the documents, else in the source tree it was built from.
void OpenDocument(const QString& name) {
    // Each later location is tried only when the file is missing from the one before. If none has
    // it, the last path is still passed to openUrl.
    QString path = QString::fromStdString(ProgramFolder()) + "docs/" + name;
    if (!QFile::exists(path)) {
        path = QString(VARDEX_INSTALLED_DOCS_DIR) + "/" + name;
    }
    if (!QFile::exists(path)) {
        path = QString(VARDEX_DOCS_DIR) + "/" + name;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace

void ShowAboutBox(QWidget* parent, const std::function<void()>& remoteAssistance) {
    const AboutInfo info = ReadAboutInfo();
    QDialog dialog(parent);
    dialog.setObjectName("TFAbout");
    dialog.setWindowTitle("О программе");
    auto* layout = new QVBoxLayout(&dialog);

    auto* version = new QLabel(QString::fromStdString(info.versionLine), &dialog);
    version->setObjectName("pnlVers");
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    version->setFrameShape(QFrame::StyledPanel);
    version->setMargin(6);
    layout->addWidget(version);

    auto* maker = new QHBoxLayout;
    auto* logo = new QLabel(&dialog);
    // The icon is drawn at 32 px and kept at the top, so it sits beside the first contact line and
    // not at the middle of the column.
    logo->setPixmap(NormalIcon().pixmap(32, 32));
    logo->setAlignment(Qt::AlignTop);
    maker->addWidget(logo);
    auto* contacts = new QVBoxLayout;
    contacts->addWidget(new QLabel(Text(info.makerName), &dialog));
    contacts->addWidget(LinkLabel(Text(info.makerSite), &dialog));
    contacts->addWidget(new QLabel("Техническая поддержка: " + Text(info.supportPhone), &dialog));
    contacts->addWidget(LinkLabel(Text(info.supportEmail), &dialog));
    contacts->addWidget(new QLabel("Отдел продаж:", &dialog));
    contacts->addWidget(LinkLabel(Text(info.salesEmail), &dialog));
    // Stretch factor 1 gives the contacts column all the spare width and leaves the logo at its
    // pixmap size.
    maker->addLayout(contacts, 1);
    layout->addLayout(maker);

    auto* links = new QGroupBox("Полезные ссылки", &dialog);
    auto* linkLayout = new QVBoxLayout(links);
    // Each link takes two rows, with its caption above its address; an empty list leaves the group
    // box empty.
    for (const AboutLink& link : info.links) {
        linkLayout->addWidget(new QLabel(Text(link.caption), links));
        linkLayout->addWidget(LinkLabel(Text(link.address), links));
    }
    layout->addWidget(links);

    auto* credits = new QLabel(
        "Значки окон: стандартный набор Qt и тема рабочего стола; значок программы нарисован "
        "для Vardex.",
        &dialog);
    credits->setWordWrap(true);
    layout->addWidget(credits);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* help = buttons->addButton("С&правка по программе", QDialogButtonBox::ActionRole);
    help->setObjectName("btnHelp");
    // The & in a button's text marks its keyboard mnemonic; here it is Alt+У.
    QPushButton* assistance = buttons->addButton("&УД", QDialogButtonBox::ActionRole);
    assistance->setObjectName("BitBtn1");
    assistance->setToolTip("Удаленный доступ: запуск программы удаленного доступа");
    QPushButton* changes = buttons->addButton("Л&ист изменений", QDialogButtonBox::ActionRole);
    changes->setObjectName("BitBtn2");
    buttons->addButton("Закрыть", QDialogButtonBox::RejectRole);
    // The document buttons do not close the dialog; it stays open while the file opens.
    QObject::connect(help, &QPushButton::clicked, [] { OpenDocument("help.md"); });
    QObject::connect(changes, &QPushButton::clicked, [] { OpenDocument("changelog.md"); });
    // The reference capture holds because the connection's context is the dialog, which is
    // destroyed before this function returns. An empty remoteAssistance makes the button do
    // nothing.
    QObject::connect(assistance, &QPushButton::clicked, &dialog, [&] {
        if (remoteAssistance) {
            remoteAssistance();
        }
    });
    // Only the Close button has a role that ends the dialog; the three action-role buttons just
    // emit clicked.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Blocks until the dialog is closed; the dialog and all its child widgets are freed when it
    // leaves scope.
    dialog.exec();
}

}  // namespace vardex
