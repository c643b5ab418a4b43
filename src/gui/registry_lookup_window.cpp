/*
 * Runs registry searches for the window. search parses the query field into LookupQuery values,
 * then starts a QThread that searches the chosen archive, checks its signature and fills a shared
 * Outcome. When the thread finishes, its handler on the GUI thread clears the busy state. It then
 * either runs search again, when one was asked for meanwhile, or shows the Outcome as one table
 * row per match. Stopping works through a shared atomic flag passed to the worker; setArchive, a
 * repeated search, the stop button and closing the window set it, and the destructor also waits
 * for the thread.
 */
#include "gui/registry_lookup_window.h"

#include "exchange/registry_signature.h"
#include "exchange/signature_check_beside.h"
#include "find/lookup_query.h"
#include "find/registry_lookup.h"
#include "gui/qt_text.h"
#include "gui/registry_archive_dialog.h"
#include "schedule/archive_retention.h"
#include "table/registry_table.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vardex {
namespace {

// Follows the order of the header labels set in the constructor; each enumerator is a column
// index.
enum Column { kQuery, kMatch, kValue, kEntry, kIncluded, kEntryType, kBlockType, kDecision };

// "от 2020-01-01 № 2-1 (ФНС)", without the parts the entry leaves out.
QString DecisionText(const LookupHit& hit) {
    // A part is added only when the entry has it, so an entry with only a number gives "№ 2-1".
    QStringList parts;
    if (!hit.decisionDate.empty()) {
        parts << "от " + ToQString(hit.decisionDate);
    }
    if (!hit.decisionNumber.empty()) {
        parts << "№ " + ToQString(hit.decisionNumber);
    }
    if (!hit.decisionOrg.empty()) {
        parts << "(" + ToQString(hit.decisionOrg) + ")";
    }
    return parts.join(' ');
}

// One row per match: an entry that matches a query in two ways gives two rows that repeat the
// entry's columns.
QTreeWidgetItem* HitRow(const LookupQuery& query, const LookupHit& hit, const LookupMatch& match) {
    auto* row = new QTreeWidgetItem;
    row->setText(kQuery, ToQString(query.text));
    row->setText(kMatch, ToQString(match.kind));
    row->setText(kValue, ToQString(match.value));
    row->setText(kEntry, ToQString(hit.id));
    row->setText(kIncluded, ToQString(hit.includeTime));
    row->setText(kEntryType, ToQString(EntryTypeText(hit.entryType)));
    row->setText(kBlockType, hit.blockType.empty() ? QString("default") : ToQString(hit.blockType));
    row->setText(kDecision, DecisionText(hit));
    return row;
}

}  // namespace

// Written only by the worker thread and read on the GUI thread after QThread::finished; it is held
// by shared_ptr so that it outlives whichever side ends last.
struct RegistryLookupWindow::Outcome {
    std::vector<LookupQuery> queries;
    std::optional<std::vector<LookupHit>> hits;  // nullopt: stopped, or the archive failed
    std::string error;
    SignatureVerdict verdict;
};

RegistryLookupWindow::RegistryLookupWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmReestrFind");
    setWindowTitle("Поиск в реестре");
    chooseArchive = [](QWidget* owner, const QString& folder) {
        return ChooseRegistryArchive(owner, folder);
    };

    m_archiveLine = new QLabel(this);
    m_archiveLine->setObjectName("lblArchive");
    m_archiveLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_archiveLine->setWordWrap(true);
    auto* otherArchive = new QPushButton("Другой архив…", this);
    otherArchive->setObjectName("btnOtherArchive");
    connect(otherArchive, &QPushButton::clicked, this, &RegistryLookupWindow::chooseOtherArchive);

    m_query = new QLineEdit(this);
    m_query->setObjectName("edtQuery");
    m_query->setPlaceholderText("URL, имя домена, IP-адрес или подсеть; несколько — через пробел");
    auto* queryCaption = new QLabel("&Запрос:", this);
    queryCaption->setBuddy(m_query);
    m_searchButton = new QPushButton(this);
    m_searchButton->setObjectName("btnFind");
    connect(m_query, &QLineEdit::returnPressed, this, &RegistryLookupWindow::search);
    connect(m_searchButton, &QPushButton::clicked, this, &RegistryLookupWindow::searchOrStop);

    m_results = new QTreeWidget(this);
    m_results->setObjectName("tvResults");
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_results->setHeaderLabels({"Запрос", "Совпадение", "Значение", "Запись", "Включена",
                                "Тип записи", "Тип блокировки", "Решение"});

    m_status = new QLabel(this);
    m_status->setObjectName("lblStatus");
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_signature = new QLabel(this);
    m_signature->setObjectName("lblSignature");
    m_signature->setWordWrap(true);
    m_signature->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* archiveRow = new QHBoxLayout;
    archiveRow->addWidget(m_archiveLine, 1);
    archiveRow->addWidget(otherArchive);
    auto* queryRow = new QHBoxLayout;
    queryRow->addWidget(queryCaption);
    queryRow->addWidget(m_query, 1);
    queryRow->addWidget(m_searchButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(archiveRow);
    layout->addLayout(queryRow);
    layout->addWidget(m_results, 1);
    layout->addWidget(m_status);
    layout->addWidget(m_signature);

    // Sets the button text to "Найти". Because m_archive is still empty, setArchive only writes
    // "Архив не выбран" to the label and returns early.
    showBusy(false);
    setArchive({});
    resize(900, 420);
}

RegistryLookupWindow::~RegistryLookupWindow() {
    if (m_worker) {
        // The thread is a child of this window and its finished handler uses this, so it is asked
        // to stop and waited for before the window goes.
        m_stop->store(true);
        m_worker->wait();
    }
}

void RegistryLookupWindow::setSettings(const SettingsStore& settings) {
    m_settings = settings;
}

void RegistryLookupWindow::lookInFolder(const QString& folder) {
    m_folder = folder;
    // An empty folder skips the file search. The newest archive's name is joined with the folder
    // into a path, and an empty result means there is no archive.
    const std::string newest = folder.isEmpty() ? "" : FindNewestArchive(folder.toStdString());
    setArchive(newest.empty() ? QString() : QDir(folder).filePath(QString::fromStdString(newest)));
}

void RegistryLookupWindow::setArchive(const QString& path) {
    if (path.isEmpty()) {
        // The label is rewritten even for the same path, since the folder it names may have
        // changed in lookInFolder.
        m_archiveLine->setText(m_folder.isEmpty()
                                   ? QString("Архив не выбран")
                                   : "В папке " + m_folder + " нет архивов с реестром");
    } else {
        m_archiveLine->setText("Архив: " + path);
    }
    if (path == m_archive) {
        return;
    }
    // What was found is the old archive's answer.
    m_archive = path;
    // Without clearing the pending flag, the finished handler of the stopped search would search
    // again, now in the new archive.
    m_searchPending = false;
    stop();
    clearResults();
}

void RegistryLookupWindow::chooseOtherArchive() {
    // The dialog starts in the current archive's folder, or in m_folder when no archive is chosen.
    const QString folder = m_archive.isEmpty() ? m_folder : QFileInfo(m_archive).absolutePath();
    const QString chosen = chooseArchive(this, folder);
    // An empty choice means the dialog was cancelled, and the current archive is kept.
    if (!chosen.isEmpty()) {
        setArchive(chosen);
    }
}

void RegistryLookupWindow::searchOrStop() {
    if (busy()) {
        // The button only stops; clearing the flag drops a search that was asked for with Enter
        // while busy.
        m_searchPending = false;
        stop();
    } else {
        search();
    }
}

void RegistryLookupWindow::stop() {
    if (m_worker) {
        m_stop->store(true);
    }
}

void RegistryLookupWindow::search() {
    if (busy()) {
        // The field's queries are read again once the running search has stopped.
        m_searchPending = true;
        stop();
        return;
    }
    // Results are cleared before parsing, so a query error leaves an empty table and only its
    // message.
    clearResults();
    const QStringList texts =
        m_query->text().split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts);
    if (texts.isEmpty()) {
        m_status->setText("Введите запрос: URL, имя домена, IP-адрес или подсеть");
        return;
    }
    auto outcome = std::make_shared<Outcome>();
    for (const QString& text : texts) {
        const auto query = ParseLookupQuery(text.toStdString());
        // One unrecognized query aborts the whole search with a message naming that text, and no
        // thread is started.
        if (!query) {
            m_status->setText(ToQString(UnrecognizedQueryText(text.toStdString())));
            return;
        }
        outcome->queries.push_back(*query);
    }
    // Checked after parsing, so a bad query is reported even when no archive is chosen.
    if (m_archive.isEmpty()) {
        m_status->setText("Архив не выбран; укажите его кнопкой «Другой архив…»");
        return;
    }

    // A fresh flag for each search; the stop function below holds its own copy of the pointer, so
    // the flag lives as long as the thread needs it.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    const std::function<bool()> stopRequested = [stop = m_stop] { return stop->load(); };
    // The archive path and the settings are captured by value, so later calls to setArchive or
    // setSettings do not change a running search.
    m_worker = QThread::create([outcome, stopRequested, archive = m_archive.toStdString(),
                                settings = m_settings] {
        // The signature check and the search share the stop function; the verdict is stored after
        // the search, even when the search threw.
        SignatureCheckBeside signature(archive, RegistrySignatureTrust(settings), stopRequested);
        try {
            outcome->hits =
                FindInRegistry(archive, outcome->queries, stopRequested, signature.reader());
        } catch (const std::exception& e) {
            // After an exception, hits holds no value and the message is kept; showOutcome looks
            // at the error before it looks at hits.
            outcome->hits.reset();
            outcome->error = e.what();
        }
        outcome->verdict = signature.verdict();
    });
    // Parented to the window, so the window owns the thread object.
    m_worker->setParent(this);
    connect(m_worker, &QThread::finished, this, [this, outcome] {
        // deleteLater is used because the thread object is the sender of this signal. m_worker is
        // cleared first so that busy() is false when search is called again below.
        m_worker->deleteLater();
        m_worker = nullptr;
        showBusy(false);
        // A search asked for while this one ran discards this outcome and reads the field anew.
        if (m_searchPending) {
            m_searchPending = false;
            search();
            return;
        }
        showOutcome(*outcome);
    });
    showBusy(true);
    m_worker->start();
}

void RegistryLookupWindow::showBusy(bool busy) {
    m_searchButton->setText(busy ? "Остановить" : "Найти");
    if (busy) {
        m_status->setText("Идет поиск в реестре...");
    }
}

void RegistryLookupWindow::showOutcome(const Outcome& outcome) {
    if (!outcome.error.empty()) {
        m_status->setText("Ошибка: " + ToQString(outcome.error));
        return;
    }
    if (!outcome.hits) {
        m_status->setText("Прервано, поиск не завершен");
        return;
    }
    const std::vector<LookupHit>& hits = *outcome.hits;
    // Rows are grouped by query in the order of the field; hit.query is the index of the query the
    // hit answers.
    for (size_t query = 0; query < outcome.queries.size(); ++query) {
        bool found = false;
        for (const LookupHit& hit : hits) {
            if (hit.query != query) {
                continue;
            }
            for (const LookupMatch& match : hit.matches) {
                m_results->addTopLevelItem(HitRow(outcome.queries[query], hit, match));
            }
            found = true;
        }
        // A query with no hit still gets a row marked "не найден": two queries, one of which has a
        // hit with two matches, give three rows.
        if (!found) {
            auto* row = new QTreeWidgetItem;
            row->setText(kQuery, ToQString(outcome.queries[query].text));
            row->setText(kMatch, "не найден");
            m_results->addTopLevelItem(row);
        }
    }
    m_results->header()->resizeSections(QHeaderView::ResizeToContents);
    // The count is of hits, not rows, so a hit with two matches counts once.
    m_status->setText(QString("Найдено записей: %1").arg(hits.size()));
    // The verdict is shown only for a search that finished; the error and stop cases return before
    // this line.
    m_signature->setText(ToQString(SignatureVerdictLine(outcome.verdict)));
}

void RegistryLookupWindow::clearResults() {
    m_results->clear();
    m_status->clear();
    m_signature->clear();
}

void RegistryLookupWindow::closeEvent(QCloseEvent* event) {
    // Stops without waiting for the thread; with the pending flag cleared, the finished handler
    // that runs later only shows the outcome.
    m_searchPending = false;
    stop();
    event->accept();
}

}  // namespace vardex
