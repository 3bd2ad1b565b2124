/*
 * Runs a search on up to two servers, lists the records found, and lets the user preview one, take
 * it into the editor or save them all to the bank. ApplySearch and OnNew store the search and
 * start a timer; OnStart then starts one worker for each selected server. The signals of the
 * workers arrive queued on the window's thread, where each readable record becomes a converter in
 * m_converters and a row in the list. OnSave hands copies of the record lines to a thread, whose
 * last queued call removes the saved records. The buttons, Idle and the timer keep searching and
 * saving apart.
 */
#include "CZ39ResultForm.h"

#include "CCodePageBox.h"
#include "CZ3950Saver.h"
#include "CZ3950Worker.h"
#include "ImportCodePage.h"
#include "ImportProgress.h"
#include "RecordReading.h"

#include "db/VeyMessageBox.h"

#include <QCloseEvent>
#include <algorithm>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The engine's messages of a save thread, shown on the window's thread while the save waits.
class SaveMessages : public ImportProgress {
public:
    explicit SaveMessages(QObject* window) : m_window(window) {}
    void Message(const QString& text, unsigned icon) override
    {
        // The calling thread sleeps until the box is closed. Qt deadlocks on a blocking call made
        // from the receiver's own thread, so Message and AskYesNo may be called only from another
        // thread than the window's.
        QMetaObject::invokeMethod(
            m_window, [text, icon] { VeyMessageBox(text, Vey::MB_OK | icon); }, Qt::BlockingQueuedConnection);
    }
    bool AskYesNo(const QString& text) override
    {
        bool yes = false;
        // Capturing by reference works because the blocking call returns only after the lambda has
        // ended, while yes still exists.
        QMetaObject::invokeMethod(
            m_window,
            [&] { yes = VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES; },
            Qt::BlockingQueuedConnection);
        return yes;
    }

private:
    QObject* m_window;
};

} // namespace

CZ39ResultForm::CZ39ResultForm(QWidget* parent) : QWidget(parent)
{
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1303"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Autor"), QStringLiteral("Tytuł"), QStringLiteral("Wydawca"), QStringLiteral("Rok wyd.")});
    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("1685"));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(16);
    m_preview->setFont(font);
    m_status = new QLabel(QStringLiteral("Czekam na połączenie..."), this);
    m_status->setObjectName(QStringLiteral("1462"));
    m_count = new QLabel(QStringLiteral("Ilość opisów: 0"), this);
    m_count->setObjectName(QStringLiteral("1772"));
    const auto button = [this](const char* id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(id));
        return b;
    };
    m_take = button("1314", "Pobierz");
    m_stop = button("1687", "Stop");
    m_save = button("1688", "Zapisz");
    m_close = button("1343", "Zamknij");
    m_new = button("1313", "Nowe");

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addWidget(m_preview, 1);
    layout->addLayout(top, 1);
    auto* bottom = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_status);
    texts->addWidget(m_count);
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(new QLabel(QStringLiteral("strona kodowa:"), this));
    m_page = new CCodePageBox(QStringLiteral("rozpoznaj z rekordów"), this);
    pageRow->addWidget(m_page);
    pageRow->addStretch();
    texts->addLayout(pageRow);
    bottom->addLayout(texts, 1);
    for (QPushButton* b : {m_take, m_stop, m_save, m_close, m_new})
        bottom->addWidget(b);
    layout->addLayout(bottom);

    // There is nothing to add to before the first search. OnWorkerFinished enables the button, or
    // OnStart when no server was selected.
    m_new->setEnabled(false);
    m_timer = new QTimer(this);
    // One timeout starts one search. While the timer is active a search is pending, which OnSave
    // and OnPageChosen check because Idle does not count it.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CZ39ResultForm::OnStart);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CZ39ResultForm::OnSelectionChanged);
    connect(m_take, &QPushButton::clicked, this, &CZ39ResultForm::OnTake);
    connect(m_stop, &QPushButton::clicked, this, &CZ39ResultForm::OnStop);
    connect(m_save, &QPushButton::clicked, this, &CZ39ResultForm::OnSave);
    connect(m_new, &QPushButton::clicked, this, &CZ39ResultForm::OnNew);
    // activated comes only from a choice made by the user, so setting the page from code does not
    // repeat a search.
    connect(m_page, &QComboBox::activated, this, &CZ39ResultForm::OnPageChosen);
    connect(m_close, &QPushButton::clicked, this, [this] {
        // Inside another window, such as an MDI sub-window, the parent has to be closed, or its
        // empty frame would stay behind. A form that is itself the window closes directly.
        if (QWidget* w = window(); w && w != this && parentWidget())
            parentWidget()->close();
        else
            close();
    });
}

CZ39ResultForm::~CZ39ResultForm()
{
    for (auto& w : m_workers)
        if (w) {
            // Stop cuts short a call waiting for the server, so that Wait does not last until its
            // timeout.
            w->Stop();
            w->Wait();
        }
    // Destroying a std::thread that is still joinable terminates the program.
    if (m_saveThread && m_saveThread->joinable())
        m_saveThread->join();
}

void CZ39ResultForm::ApplySearch(const Z3950Search& search, int delayMs)
{
    m_search = search;
    // Starting an active timer restarts it, so a second call within the delay replaces the first
    // search and only the later one runs.
    m_timer->start(delayMs);
}

void CZ39ResultForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show maximises the window; later ones leave the size the user gave it.
    if (m_shown)
        return;
    m_shown = true;
    // The results window opens maximised in the main window.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
}

// True when no worker runs and no save is under way. A search that still waits for m_timer is not
// seen here, so callers that care test the timer as well.
bool CZ39ResultForm::Idle() const
{
    for (const auto& w : m_workers)
        if (w && w->Running())
            return false;
    return !m_busy;
}

void CZ39ResultForm::OnStart()
{
    // OnPageChosen calls this directly, without the timer.
    m_timer->stop();
    // From here on m_lastRun collects the records of this run alone, the ones OnPageChosen fetches
    // again under another page.
    m_lastRun.clear();
    for (int s = 0; s < 2; ++s) {
        m_started[s] = false;
        m_fetched[s] = m_hits[s] = 0;
    }
    if (m_search.nationalSelected == QStringLiteral("T"))
        StartWorker(CZ3950Client::NationalLibrary);
    if (m_search.orpegSelected == QStringLiteral("T"))
        StartWorker(CZ3950Client::Patron);
    // With no worker started no finished signal will come, so the buttons that OnNew or
    // OnPageChosen disabled are set here.
    if (!m_started[0] && !m_started[1]) {
        const bool any = !m_converters.empty();
        m_save->setEnabled(any);
        m_take->setEnabled(any);
        m_new->setEnabled(true);
    }
}

void CZ39ResultForm::StartWorker(int server)
{
    auto& worker = m_workers[server];
    // The worker is made once for each server and reused. Connecting its signals again for every
    // run would handle each record twice.
    if (!worker) {
        worker = std::make_unique<CZ3950Worker>(CZ3950Client::Server(server));
        connect(worker.get(), &CZ3950Worker::status, this, [this, server](const QString& text) {
            // The ORPEG server's progress counts both servers' records and hits.
            static const QString progress = QStringLiteral("Pobieram znalezione opisy: ");
            // The prefix must match the text CZ3950Worker::FetchLoop emits, or the worker's own
            // figures are shown. With 20 of 20 records from one server and 5 of 30 from the other
            // the line ends in "25 / 50".
            if (server == CZ3950Client::Patron && text.startsWith(progress))
                m_status->setText(progress + QStringLiteral("%1 / %2").arg(QString::number(m_fetched[0] + m_fetched[1]), QString::number(m_hits[0] + m_hits[1])));
            else
                m_status->setText(text);
        });
        connect(worker.get(), &CZ3950Worker::connectionError, this, [](const QString& text) { VeyMessageBox(text); });
        connect(worker.get(), &CZ3950Worker::record, this, [this, server](const QString& text, int fetched, int hits, bool damaged) {
            m_fetched[server] = fetched;
            m_hits[server] = hits;
            if (server == CZ3950Client::NationalLibrary)
                m_nationalFetched = true;
            // A record no page reads as text is refused; a reading not plainly its leader's is named.
            const auto reading = ImportCodePage::ReadingOfRecord(text);
            if (reading && reading->page == ImportCodePage::Undecided) {
                // A refused record gets no row, so it is named by its position in this server's
                // results, unlike the notes below, which use places in the list.
                m_unreadable << QString::number(fetched);
                return;
            }
            // This must come first: it appends the converter, so that back() is this record and
            // size() its place in the list counted from 1. With 12 records kept from earlier
            // searches, the first new one is named 13.
            OnRecord(text);
            m_lastRun.push_back(m_converters.back().get());
            if (damaged)
                m_damaged << QString::number(m_converters.size());
            const int declared = RecordReading::DeclaredInText(text);
            if (const int key = RecordReading::ReadingKey(text))
                m_lettered << key;
            if (reading && RecordReading::Named(*reading, declared)) {
                if (!reading->others.isEmpty())
                    m_readings << QStringLiteral("%1 – %2").arg(QString::number(m_converters.size()), ImportCodePage::ReadingNames(*reading));
                else
                    m_otherPages[reading->page * 16 + declared] << QString::number(m_converters.size());
            }
        });
        connect(worker.get(), &CZ3950Worker::finished, this, [this, server](bool, int fetched, int hits) {
            m_fetched[server] = fetched;
            m_hits[server] = hits;
            OnWorkerFinished(server);
        });
    }
    // Both values are set before Start, because the worker's thread reads them without a lock, and
    // again at every reconnect.
    worker->timeoutSeconds = timeoutSeconds;
    worker->codePage = m_page->Page();
    m_started[server] = true;
    // Closing, saving and taking stay blocked until OnWorkerFinished.
    m_close->setEnabled(false);
    m_save->setEnabled(false);
    m_take->setEnabled(false);
    m_new->setEnabled(false);
    m_stop->setEnabled(true);
    const bool national = server == CZ3950Client::NationalLibrary;
    worker->Start(national ? m_search.nationalHost : m_search.orpegHost,
                  national ? m_search.nationalQuery : m_search.orpegQuery);
}

void CZ39ResultForm::OnRecord(const QString& text)
{
    auto converter = std::make_unique<CMarcRecordConverter>();
    converter->Convert(text);
    m_converters.push_back(std::move(converter));
    AddListItem(int(m_converters.size()) - 1);
    UpdateCount();
}

void CZ39ResultForm::AddListItem(int index)
{
    CMarcRecordConverter& converter = *m_converters[size_t(index)];
    converter.listKey = QString::number(index);
    auto* item = new QTreeWidgetItem(QStringList{converter.FirstName(), converter.Title(), converter.Publisher(), converter.Year()});
    // The row carries its index into m_converters, which the preview and OnTake use to find the
    // record. It holds only while no record is removed, so RemoveRecords builds all rows anew.
    item->setData(0, Qt::UserRole, index);
    m_list->insertTopLevelItem(index, item);
    // The columns as wide as their texts once the records of this turn are in (the list scrolls
    // sideways rather than cut a text).
    if (!m_fitPending) {
        // Records arriving in one turn of the event loop share a single resize, instead of
        // measuring the whole list for each of them.
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] {
            m_fitPending = false;
            for (int c = 0; c < m_list->columnCount(); ++c)
                m_list->resizeColumnToContents(c);
        });
    }
}

// Records are matched by address. The kept converters change owner but not address, so pointers to
// them stay valid, while those in removed dangle once m_converters is replaced.
void CZ39ResultForm::RemoveRecords(const std::vector<const CMarcRecordConverter*>& removed)
{
    std::vector<std::unique_ptr<CMarcRecordConverter>> kept;
    for (auto& c : m_converters)
        if (std::find(removed.begin(), removed.end(), c.get()) == removed.end())
            kept.push_back(std::move(c));
    m_converters = std::move(kept);
    m_preview->clear();
    m_list->clear();
    // The indexes are given out again: when record 1 of 0, 1 and 2 goes, the former 2 becomes 1.
    for (int i = 0; i < int(m_converters.size()); ++i)
        AddListItem(i);
    // As long as any record remains, one from the national library may be among them, so the flag
    // is dropped only with the last.
    if (m_converters.empty())
        m_nationalFetched = false;
    UpdateCount();
}

void CZ39ResultForm::OnWorkerFinished(int server)
{
    // finished is the last thing Run emits, so the thread is about to end and this join is short.
    if (m_workers[server])
        m_workers[server]->Wait();
    // The servers are numbered 0 and 1, so 1 - server is the other one. While it runs, the buttons
    // and the notes are left to its own end.
    const bool other = m_workers[1 - server] && m_workers[1 - server]->Running();
    if (other)
        return;
    if (server == CZ3950Client::NationalLibrary && m_hits[server] == 0) {
        m_save->setEnabled(false);
        m_take->setEnabled(false);
    }
    const bool any = !m_converters.empty();
    m_close->setEnabled(true);
    m_save->setEnabled(any);
    m_take->setEnabled(any);
    m_stop->setEnabled(false);
    m_new->setEnabled(true);
    // The damaged records are named by their places in the list, which stay until the next search or save.
    if (!m_damaged.isEmpty()) {
        const QString note = CZ3950Client::DamagedRecordsNote(m_damaged);
        m_damaged.clear();
        VeyMessageBox(note, Vey::MB_OK | Vey::MB_ICONWARNING);
    }
    for (const QString& note : RecordReading::OtherPageNotes(m_otherPages, m_lettered))
        VeyMessageBox(note, Vey::MB_OK | Vey::MB_ICONWARNING);
    // The lists behind the notes are emptied once used, so the next search reports only its own
    // records.
    m_otherPages.clear();
    m_lettered.clear();
    if (!m_readings.isEmpty()) {
        const QString note = ImportCodePage::AmbiguousReadingsNote(m_readings);
        m_readings.clear();
        VeyMessageBox(note, Vey::MB_OK | Vey::MB_ICONWARNING);
    }
    if (!m_unreadable.isEmpty()) {
        const QString note = ImportCodePage::UnreadableRecordsNote(m_unreadable);
        m_unreadable.clear();
        VeyMessageBox(note, Vey::MB_OK | Vey::MB_ICONWARNING);
    }
    // Emitted after the message boxes, so a listener finds the buttons set and the notes already
    // read.
    emit searchFinished();
}

void CZ39ResultForm::UpdateCount()
{
    m_count->setText(QStringLiteral("Ilość opisów: %1").arg(m_converters.size()));
}

void CZ39ResultForm::OnSelectionChanged()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    // RemoveRecords puts the shorter m_converters in place before it empties the list, so a row
    // may briefly carry an index past the end.
    if (index >= 0 && size_t(index) < m_converters.size())
        m_preview->setPlainText(m_converters[size_t(index)]->GetCardText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Fetches the records of the last search again, read with the page just chosen. Records of earlier
// searches keep their reading, and with nothing to fetch again the page simply applies to the next
// search.
void CZ39ResultForm::OnPageChosen()
{
    if (!Idle() || m_timer->isActive() || m_saveThread)
        return;
    std::vector<const CMarcRecordConverter*> again;
    // Going through m_converters rather than m_lastRun leaves out records that have since been
    // saved and removed.
    for (const auto& c : m_converters)
        if (std::find(m_lastRun.begin(), m_lastRun.end(), c.get()) != m_lastRun.end())
            again.push_back(c.get());
    if (again.empty())
        return;
    RemoveRecords(again);
    for (QPushButton* b : {m_new, m_save, m_take})
        b->setEnabled(false);
    // StartWorker reads the page from the box, so the same m_search now runs with the new choice.
    // The records come back at the end of the list.
    OnStart();
}

void CZ39ResultForm::OnStop()
{
    // Stop does not wait for the threads. Each worker still emits finished, and OnWorkerFinished
    // then enables the other buttons.
    for (auto& w : m_workers)
        if (w)
            w->Stop();
    m_stop->setEnabled(false);
    m_status->setText(QStringLiteral("Zatrzymuję serwis..."));
}

void CZ39ResultForm::OnTake()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !takeIntoEditor)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || size_t(index) >= m_converters.size())
        return;
    const CMarcRecordConverter& c = *m_converters[size_t(index)];
    takeIntoEditor(c.RecordLines(), c.documentType);
}

void CZ39ResultForm::ClearResults()
{
    m_preview->clear();
    m_list->clear();
    m_converters.clear();
    m_save->setEnabled(false);
    m_take->setEnabled(false);
    // With no record left, a later save must not name the national library as its source because
    // of an earlier search.
    m_nationalFetched = false;
    UpdateCount();
}

void CZ39ResultForm::OnSave()
{
    // A search asked for and not yet started is waited for like one running.
    if (!Idle() || m_timer->isActive() || m_saveThread || m_converters.empty())
        return;
    // The save thread finds the bank connected: connecting may ask or report, which only this thread does.
    if (connectBank && !connectBank())
        return;
    // m_busy makes Idle false, which keeps OnNew and OnPageChosen from removing converters that
    // handed points to.
    m_busy = true;
    m_mayClose = false;
    for (QPushButton* b : {m_close, m_save, m_take, m_new, m_stop})
        b->setEnabled(false);
    QList<QStringList> records;
    // The records handed to the save: those it saved leave the list; records not saved, and records a
    // search fetched meanwhile, stay.
    std::vector<const CMarcRecordConverter*> handed;
    for (const auto& c : m_converters) {
        records << c->RecordLines();
        handed.push_back(c.get());
    }
    // The flag and the query text are copied here, on the window's thread, since the save thread
    // must not read members that the window may change.
    const bool national = m_nationalFetched;
    const QString query = m_search.nationalDescription;
    // The thread's lambda shares ownership, so the object lasts as long as the save that uses it.
    auto messages = std::make_shared<SaveMessages>(this);
    m_saveThread = std::make_unique<std::thread>([this, records, handed, national, query, messages] {
        CZ3950Saver saver;
        saver.messages = messages.get();
        const CZ3950Saver::Result result = saver.Save(records, national, query, [this](int saved, int total) {
            // This call is queued and not waited for, so showing the progress does not hold up the
            // save.
            QMetaObject::invokeMethod(this, [this, saved, total] {
                m_status->setText(QStringLiteral("Zapisano: %1 / %2").arg(QString::number(saved), QString::number(total)));
            });
        });
        // Queued after all progress calls and therefore run after them. The thread has nothing
        // left to do by then, so the join is short.
        QMetaObject::invokeMethod(this, [this, result, handed] {
            if (m_saveThread && m_saveThread->joinable())
                m_saveThread->join();
            m_saveThread.reset();
            std::vector<const CMarcRecordConverter*> saved;
            for (int r = 0; r < int(handed.size()); ++r)
                if (!result.notSaved.contains(r))
                    saved.push_back(handed[size_t(r)]);
            RemoveRecords(saved);
            VeyMessageBox(result.Text(), result.Complete() ? Vey::MB_OK : Vey::MB_OK | Vey::MB_ICONWARNING);
            // Cleared only after the box is answered, so the window cannot be closed while the
            // result is still on the screen.
            m_busy = false;
            m_mayClose = true;
            m_close->setEnabled(true);
            m_new->setEnabled(true);
            m_save->setEnabled(!m_converters.empty());
            m_take->setEnabled(!m_converters.empty());
            // When nothing was saved the id is 0 and the name empty, as no statement was kept.
            emit saveFinished(result.statementId, result.name);
        });
    });
}

void CZ39ResultForm::OnNew()
{
    if (!Idle() || !runQueryDialog)
        return;
    // The dialog works on a copy, so cancelling it leaves the current search and its results
    // untouched.
    Z3950Search next = m_search;
    if (!runQueryDialog(this, m_converters.empty(), next))
        return;
    if (next.removePrevious || m_converters.empty()) {
        ClearResults();
    } else {
        // The old records stay, so the descriptions add up: "A" followed by "B" gives "A, B".
        // OnSave passes the national one on for the statement's comment, which then covers both
        // searches.
        next.nationalDescription = m_search.nationalDescription + QStringLiteral(", ") + next.nationalDescription;
        next.orpegDescription = m_search.orpegDescription + QStringLiteral(", ") + next.orpegDescription;
    }
    m_search = next;
    // Saving waits for the new search: it starts and ends before "Zapisz" can be used again.
    for (QPushButton* b : {m_new, m_save, m_take})
        b->setEnabled(false);
    m_timer->start(500);
}

// Tells the user what still has to end and returns false, or returns true without a message. The
// form's closeEvent relies on it, so closing is refused during a search or a save however it was
// asked for.
bool CZ39ResultForm::CanClose()
{
    for (const auto& w : m_workers)
        if (w && w->Running()) {
            VeyMessageBox(QStringLiteral("Najpierw należy zatrzymać wyszukiwanie"));
            return false;
        }
    if (!m_mayClose || m_busy) {
        VeyMessageBox(QStringLiteral("Operacja zapisywania opisów musi zostać zakończona"));
        return false;
    }
    return true;
}

void CZ39ResultForm::closeEvent(QCloseEvent* event)
{
    if (CanClose())
        event->accept();
    else
        event->ignore();
}
