/*
 * Picks a descriptions file or a dictionary on an FTP server, or a descriptions file fetched
 * earlier, and passes it on to the import dialog. RunInternetImportDialog() builds the window,
 * Open() asks for the mode and StartListing() reads the server's lists in a thread. That thread
 * and the downloader leave their results as state that OnTimer() collects twice a second, with
 * m_statusCode saying what is still to be handled: 0 a listing awaited, 1 nothing new, higher
 * values an event. A confirmed import ends in CloseToImport(), and the import itself runs after
 * this window is gone.
 */
#include "CInternetImportDlg.h"

#include "CFtpAccountDlg.h"
#include "CFtpModeDlg.h"
#include "CImportDlg.h"
#include "ImportPending.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kImportQuestion = QStringLiteral("Czy chcesz zaimportować pobrane opisy?       ");
const QString kImportedAlready = QStringLiteral("Wskazane opisy były już importowane.\r\nCzy mimo to chcesz wykonać import?");
const QString kDictionaryQuestion = QStringLiteral("Czy chcesz zaimportować pobrany słownik?       ");
const QString kDictionaryImportedAlready =
    QStringLiteral("Ta wersja słownika była już importowana.\r\nCzy mimo to chcesz wykonać import?");
} // namespace

CInternetImportDlg::CInternetImportDlg(QWidget* parent, CSQLConnection* bank, const QString& localFolder,
                                       const FtpImport::ServerSettings& settings)
    : QDialog(parent), m_bank(bank), m_settings(settings), m_lists(bank, localFolder)
{
    setWindowTitle(QStringLiteral("Import danych z internetu"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_kind = new QComboBox(this);
    m_kind->addItems({QStringLiteral("opisy bibliograficzne"), QStringLiteral("słownik haseł osobowych")});
    m_kind->setEnabled(false);
    connect(m_kind, QOverload<int>::of(&QComboBox::activated), this, &CInternetImportDlg::OnKind);
    top->addWidget(m_kind, 1);
    auto* link = new QLabel(this);
    link->setTextFormat(Qt::RichText);
    // The address goes into an HTML attribute, so it is escaped; a quotation mark in it would
    // otherwise end the href early.
    link->setText(QStringLiteral("<a href=\"%1\"><u>Opis zbiorów</u></a>").arg(m_settings.collectionsPage.toHtmlEscaped()));
    link->setToolTip(QStringLiteral(" Kliknij, aby sprawdzić zawartość zbiorów na serwerze. "));
    link->setOpenExternalLinks(true);
    top->addWidget(link);
    layout->addLayout(top);

    m_source[0] = new QRadioButton(QStringLiteral("Pobieranie plików z serwera"), this);
    m_source[1] = new QRadioButton(QStringLiteral("Import z pobranych wcześniej plików"), this);
    m_serverGroup = new QGroupBox(this);
    auto* serverLayout = new QVBoxLayout(m_serverGroup);
    serverLayout->addWidget(m_source[0]);
    m_serverList = new QComboBox(m_serverGroup);
    m_serverList->setEnabled(false);
    serverLayout->addWidget(m_serverList);
    m_size = new QLabel(m_serverGroup);
    serverLayout->addWidget(m_size);
    m_hideImported = new QCheckBox(QStringLiteral("&Nie pokazuj zaimportowanych plików"), m_serverGroup);
    m_hideDownloaded = new QCheckBox(QStringLiteral("N&ie pokazuj pobranych plików"), m_serverGroup);
    serverLayout->addWidget(m_hideImported);
    serverLayout->addWidget(m_hideDownloaded);
    layout->addWidget(m_serverGroup);

    m_localGroup = new QGroupBox(this);
    auto* localLayout = new QVBoxLayout(m_localGroup);
    localLayout->addWidget(m_source[1]);
    m_localList = new QComboBox(m_localGroup);
    localLayout->addWidget(m_localList);
    const int fontSize = VeyApp().m_settings ? VeyApp().m_settings->m_nFontSize : 0;
    m_hideLocalImported = new QCheckBox(fontSize == 12 ? QStringLiteral("&Nie pokazuj zaimportowanych")
                                                       : QStringLiteral("&Nie pokazuj zaimportowanych plików"),
                                        m_localGroup);
    localLayout->addWidget(m_hideLocalImported);
    layout->addWidget(m_localGroup);

    m_dictionaryGroup = new QGroupBox(this);
    auto* dictLayout = new QHBoxLayout(m_dictionaryGroup);
    dictLayout->addWidget(new QLabel(QStringLiteral("Data wydania słownika"), m_dictionaryGroup));
    m_dictionaryDate = new QLabel(m_dictionaryGroup);
    dictLayout->addWidget(m_dictionaryDate);
    m_newDictionary = new QLabel(QStringLiteral("NOWY"), m_dictionaryGroup);
    m_newDictionary->hide();
    dictLayout->addWidget(m_newDictionary);
    m_dictionaryGroup->setEnabled(false);
    layout->addWidget(m_dictionaryGroup);

    auto* progress = new QGridLayout;
    const char* const captions[3] = {"Pozostały czas", "Średni transfer [B/s]", "Odebrano bajtów"};
    m_timeLeft = new QLabel(this);
    m_rate = new QLabel(this);
    m_received = new QLabel(this);
    QLabel* values[3] = {m_timeLeft, m_rate, m_received};
    for (int i = 0; i < 3; ++i) {
        m_captions[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        m_captions[i]->hide();
        progress->addWidget(m_captions[i], i, 0);
        progress->addWidget(values[i], i, 1);
    }
    layout->addLayout(progress);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_animation = new QProgressBar(this);
    // A range from 0 to 0 makes QProgressBar show a moving busy indicator instead of a share.
    m_animation->setRange(0, 0);
    m_animation->setTextVisible(false);
    m_animation->hide();
    layout->addWidget(m_animation);
    m_status = new QLabel(this);
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("&Pobierz"), this);
    m_cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    connect(m_ok, &QPushButton::clicked, this, &CInternetImportDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CInternetImportDlg::reject);
    m_account = new QPushButton(QStringLiteral("&Konto serwera..."), this);
    connect(m_account, &QPushButton::clicked, this, &CInternetImportDlg::OnAccount);
    buttons->insertWidget(0, m_account);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_source[0], &QRadioButton::clicked, this, [this] { OnSource(0); });
    connect(m_source[1], &QRadioButton::clicked, this, [this] { OnSource(1); });
    connect(m_hideImported, &QCheckBox::clicked, this, &CInternetImportDlg::FillServerList);
    connect(m_hideDownloaded, &QCheckBox::clicked, this, &CInternetImportDlg::FillServerList);
    connect(m_hideLocalImported, &QCheckBox::clicked, this, &CInternetImportDlg::FillLocalList);
    // This signal also comes from changes made in code, which is why FillServerList() blocks it
    // during a refill. The clicked and activated signals above are not sent by setChecked() or
    // setCurrentIndex(), so OnSource() and OnKind() can set their own widgets without being called
    // again.
    connect(m_serverList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CInternetImportDlg::ShowSize);

    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);

    // The worker's questions and messages are shown on the window's thread; once the window is closing
    // they are answered Yes and dropped.
    m_downloader.askYesNo = [this](const QString& text) {
        // The blocking queued call holds the worker until the window's thread has run the lambda,
        // which keeps the captured references valid; made from the window's own thread it would
        // deadlock. m_closing is looked at again inside because the window may start closing
        // between the sending and the running.
        bool yes = true;
        if (!m_closing)
            QMetaObject::invokeMethod(
                this, [&] { yes = m_closing || AskYesNo(text); }, Qt::BlockingQueuedConnection);
        return yes;
    };
    m_downloader.message = [this](const QString& text) {
        if (!m_closing)
            QMetaObject::invokeMethod(
                this, [&] {
                    if (!m_closing)
                        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
                },
                Qt::BlockingQueuedConnection);
    };
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &CInternetImportDlg::OnTimer);
}

CInternetImportDlg::~CInternetImportDlg()
{
    // The workers end on their own (their transfers have time limits); the window waits for them, so
    // they never outlive what they report into. Their questions are answered while it waits.
    m_closing = true;
    // m_closing is set first so that a question coming now is answered without a window. Waiting
    // in 20 ms slices with events processed in between lets a blocked worker go on; one long wait
    // would leave both threads waiting for each other.
    m_downloader.RequestAbort();
    // A question the worker has just sent is answered by the events processed here.
    while (!m_downloader.Wait(20))
        QCoreApplication::processEvents();
    // A std::thread destroyed while joinable ends the program. The listing thread asks this window
    // nothing, so a plain join is enough.
    if (m_listing.joinable())
        m_listing.join();
}

bool CInternetImportDlg::AskYesNo(const QString& text)
{
    return VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
}

FtpAccount CInternetImportDlg::Account() const
{
    FtpAccount a;
    a.server = m_settings.server;
    a.user = m_settings.user;
    a.password = m_settings.password;
    // The passive flag comes from the mode chosen for this run, not from the stored settings: mode
    // 1 gives true, mode 2 false.
    a.passive = m_mode == 1;
    return a;
}

// Has to be called before exec(): it empties the pending files, resets the controls, asks for the
// mode and starts the listing. When it returns false, neither the timer nor the listing thread has
// been started.
bool CInternetImportDlg::Open()
{
    ImportPending() = {};
    m_cancel->setText(QStringLiteral("&Anuluj"));
    m_source[0]->setEnabled(false);
    m_source[1]->setEnabled(false);
    m_serverGroup->setEnabled(false);
    m_localList->setEnabled(false);
    m_hideImported->setChecked(true);
    m_hideDownloaded->setChecked(true);
    m_hideLocalImported->setChecked(true);
    m_statusCode = 0;
    m_local = m_lists.LocalFiles();
    m_localNotImported = m_lists.NotImported(m_local);
    // A shorter filtered list means that something was imported: 5 local files with 3 not imported
    // gives true, while 5 of 5 gives false and the box, having nothing to hide, is disabled.
    m_someLocalImported = m_localNotImported.size() < m_local.size();
    m_hideLocalImported->setEnabled(m_someLocalImported);
    FillLocalList();
    // Comes after FillLocalList(), which can enable the button.
    m_ok->setEnabled(false);
    m_dataKind = 0;

    if (chooseMode) {
        m_mode = chooseMode();
    } else {
        CFtpModeDlg modeDlg(this);
        modeDlg.exec();
        m_mode = modeDlg.Mode();
    }
    if (m_mode == 0)
        return false;
    m_source[0]->setChecked(true);
    m_sourceKind = 0;
    m_timer.start();
    StartListing();
    return true;
}

void CInternetImportDlg::StartListing()
{
    // Assigning to a std::thread that is still joinable ends the program, so the previous listing
    // thread is joined first.
    if (m_listing.joinable())
        m_listing.join();
    m_status->setText(QStringLiteral("Pobieranie listy plików z serwera..."));
    m_animation->show();
    m_account->setEnabled(false);
    m_statusCode = 0;
    // Raised before the thread is created: raised after, it could overwrite the false of a listing
    // that had already ended, and OnTimer() would wait for good.
    m_listingRunning = true;
    const FtpAccount account = Account();
    m_listing = std::thread([this, account] {
        auto result = std::make_unique<FtpImport::Listing>(FtpImport::ListServer(account));
        {
            std::lock_guard<std::mutex> guard(m_listingLock);
            m_listingResult = std::move(result);
        }
        // Dropped after the result is stored, so a tick that sees false finds the result in place.
        m_listingRunning = false;
    });
}

void CInternetImportDlg::OnAccount()
{
    // The account is not changed while a listing or a download begun with the old one is under
    // way.
    if (m_listingRunning || m_downloader.Running())
        return;
    if (!RunFtpAccountDialog(this))
        return;
    // The server's lists are read again with the new account.
    m_settings = FtpImport::ReadServerSettings();
    if (m_mode != 0)
        StartListing();
}

void CInternetImportDlg::TakeListing()
{
    std::unique_ptr<FtpImport::Listing> result;
    {
        std::lock_guard<std::mutex> guard(m_listingLock);
        // Moved out under the lock, so a result is handled once: a further call before the status
        // changes gets null and returns. Null leaves the status at 0, and OnTimer() tries again at
        // its next tick.
        result = std::move(m_listingResult);
    }
    if (!result)
        return;
    if (m_listing.joinable())
        m_listing.join();
    m_animation->hide();
    m_account->setEnabled(true);
    for (const QString& e : std::as_const(result->errors))
        VeyMessageBox(e, Vey::MB_OK | Vey::MB_ICONERROR);
    m_server = result->descriptions;
    m_dictionaryName = result->dictionaryName;
    m_dictionarySize = result->dictionarySize;
    m_dictionaryDateText = result->dictionaryDate;
    RebuildLists();
    // The descriptions alone decide between success and failure; a missing dictionary shows up
    // later as an empty name in OnKind().
    if (!m_server.isEmpty()) {
        m_statusCode = 2;
        m_serverList->setEnabled(true);
        m_kind->setEnabled(true);
    } else {
        m_statusCode = 3;
        m_ok->setEnabled(false);
    }
}

// Run after a listing and after a descriptions download, since a fetched file changes which
// entries count as downloaded. Take 10 server files, 7 not imported and 10 not downloaded: the
// first box is enabled, and the second is disabled because it would hide nothing.
void CInternetImportDlg::RebuildLists()
{
    m_notImported = m_lists.NotImported(m_server);
    m_notDownloaded = m_lists.NotDownloaded(m_server);
    m_new = FtpImport::Lists::New(m_notImported, m_notDownloaded);
    m_someImported = m_notImported.size() < m_server.size();
    m_someDownloaded = m_notDownloaded.size() < m_server.size();
    m_hideImported->setEnabled(m_someImported);
    m_hideDownloaded->setEnabled(m_someDownloaded);
    FillServerList();
    m_local = m_lists.LocalFiles();
    m_localNotImported = m_lists.NotImported(m_local);
    m_someLocalImported = m_localNotImported.size() < m_local.size();
    FillLocalList();
}

void CInternetImportDlg::FillServerList()
{
    const QList<FtpEntry> shown = FtpImport::ShownServerList(m_hideImported->isChecked(), m_hideDownloaded->isChecked(),
                                                             m_server, m_notImported, m_notDownloaded, m_new);
    // Without the block, clearing and refilling would call ShowSize() along the way; it is called
    // once by hand at the end instead.
    const QSignalBlocker block(m_serverList);
    m_serverList->clear();
    for (const FtpEntry& e : shown)
        m_serverList->addItem(e.name, e.size);
    m_serverList->setCurrentIndex(shown.isEmpty() ? -1 : 0);
    ShowSize();
    // The button serves whichever source and kind is active, so refilling this list touches it
    // just when both point here. FillLocalList() keeps the same rule for its own source.
    if (m_sourceKind == 0 && m_dataKind == 0)
        m_ok->setEnabled(m_serverList->count() > 0 && !m_downloader.Running());
}

void CInternetImportDlg::FillLocalList()
{
    const QList<FtpEntry>& shown = m_hideLocalImported->isChecked() ? m_localNotImported : m_local;
    m_localList->clear();
    for (const FtpEntry& e : shown)
        m_localList->addItem(e.name, e.size);
    m_localList->setCurrentIndex(shown.isEmpty() ? -1 : 0);
    if (shown.isEmpty())
        m_localList->setEnabled(false);
    if (m_sourceKind == 1 && m_dataKind == 0)
        m_ok->setEnabled(m_localList->count() > 0);
}

void CInternetImportDlg::ShowSize()
{
    // The size was stored with the item when the list was filled, so it stays right when filtering
    // makes positions in the box differ from those in m_server.
    m_size->setText(m_serverList->currentIndex() < 0
                        ? QString()
                        : FtpImport::SizeText(m_serverList->currentData().toLongLong()));
}

// Called on a click and by OnKind() to restore the state. A filter box is enabled when its source
// is active and it has something to hide. The button's caption follows what OnOK() will do: fetch
// from the server, or import a local file at once.
void CInternetImportDlg::OnSource(int source)
{
    m_sourceKind = source;
    m_source[source]->setChecked(true);
    const bool server = source == 0;
    m_serverList->setEnabled(server && m_serverList->count() > 0);
    m_hideImported->setEnabled(server && m_someImported);
    m_hideDownloaded->setEnabled(server && m_someDownloaded);
    for (QLabel* c : m_captions)
        c->setEnabled(server);
    m_localList->setEnabled(!server && m_localList->count() > 0);
    m_hideLocalImported->setEnabled(!server && m_someLocalImported);
    m_ok->setText(server ? QStringLiteral("&Pobierz") : QStringLiteral("&Importuj"));
    m_ok->setEnabled(server ? m_serverList->count() > 0 : m_localList->count() > 0);
}

void CInternetImportDlg::OnKind(int kind)
{
    m_dataKind = kind;
    m_kind->setCurrentIndex(kind);
    if (kind == 0) {
        m_serverGroup->setEnabled(true);
        m_localGroup->setEnabled(true);
        m_source[0]->setEnabled(true);
        m_source[1]->setEnabled(true);
        m_dictionaryGroup->setEnabled(false);
        m_newDictionary->hide();
        // The remembered source settles the rest: with local files chosen before a switch to the
        // dictionary and back, OnSource(1) turns a filled local list on again and the caption
        // returns to Importuj.
        OnSource(m_sourceKind);
        return;
    }
    m_newDictionary->setVisible(m_lists.DictionaryIsNew(m_dictionaryName, m_dictionarySize));
    m_serverList->setEnabled(false);
    m_localList->setEnabled(false);
    m_source[0]->setEnabled(false);
    m_source[1]->setEnabled(false);
    m_hideImported->setEnabled(false);
    m_hideDownloaded->setEnabled(false);
    m_hideLocalImported->setEnabled(false);
    m_dictionaryGroup->setEnabled(true);
    m_dictionaryDate->setText(m_dictionaryDateText);
    m_ok->setText(QStringLiteral("&Pobierz"));
    // An empty name means that the listing brought no dictionary, so there is nothing to fetch.
    m_ok->setEnabled(!m_dictionaryName.isEmpty());
}

// Takes one of three paths: a local file goes straight to the import after one or two questions,
// while a server file or the dictionary becomes a download job whose end OnTimer() handles. A No
// to either question leaves the window open.
void CInternetImportDlg::OnOK()
{
    if (m_downloader.Running())
        return;
    CFtpDownloader::Job job;
    job.account = Account();
    job.localFolder = m_lists.LocalFolder();
    if (m_dataKind == 0 && m_sourceKind == 1) {
        const QString name = m_localList->currentText();
        if (name.isEmpty() || !AskYesNo(kImportQuestion))
            return;
        if (m_lists.WasImported(name, -1) && !AskYesNo(kImportedAlready))
            return;
        // Stored before closing, because the import dialog takes its file from here once this
        // window is gone.
        ImportPending().descriptionsFile = CFtpDownloader::LocalPath(m_lists.LocalFolder(), name);
        CloseToImport();
        return;
    }
    if (m_dataKind == 0) {
        if (m_serverList->currentIndex() < 0)
            return;
        job.kind = 0;
        job.remoteFolder = FtpImport::kDescriptionsFolder;
        job.remoteName = m_serverList->currentText();
        job.listedSize = m_serverList->currentData().toLongLong();
    } else {
        job.kind = 1;
        job.remoteFolder = FtpImport::kDictionaryFolder;
        job.remoteName = m_dictionaryName;
        job.listedSize = m_dictionarySize;
    }
    // The choices are locked while the download runs. OnTimer() reads the final status by
    // m_dataKind, so the kind must still be the one the job was started with.
    m_kind->setEnabled(false);
    m_serverList->setEnabled(false);
    m_hideImported->setEnabled(false);
    m_hideDownloaded->setEnabled(false);
    m_ok->setEnabled(false);
    m_source[0]->setEnabled(false);
    m_source[1]->setEnabled(false);
    for (QLabel* c : m_captions)
        c->hide();
    m_timeLeft->clear();
    m_rate->clear();
    m_received->clear();
    m_wasDownloading = true;
    m_downloader.Start(job);
    // Shows the new state at once instead of up to 500 ms later. m_wasDownloading is already set,
    // or this call would skip the download's state.
    OnTimer();
}

void CInternetImportDlg::CloseToImport()
{
    m_importChosen = true;
    m_timer.stop();
    // The base version is called because this class's own reject() can turn into an abort request
    // and keep the window open. The dialog ends as rejected in both cases, so the caller asks
    // ImportChosen() and not the result of exec().
    QDialog::reject();
}

void CInternetImportDlg::OnTimer()
{
    if (m_statusCode == 0 && !m_listingRunning.load())
        TakeListing();

    const CFtpDownloader::State s = m_downloader.Snapshot();
    // Tied to m_wasDownloading rather than to s.downloading, so the last state of a finished
    // download still reaches the widgets.
    if (m_wasDownloading) {
        m_animation->setVisible(s.animation == 1);
        m_status->setText(s.status);
        m_timeLeft->setText(s.timeLeft);
        m_rate->setText(s.rate);
        m_received->setText(s.received);
        if (s.clearSizeText)
            m_size->clear();
        for (QLabel* c : m_captions)
            c->setVisible(s.captionsVisible);
        m_bar->setRange(0, s.barMax);
        m_bar->setValue(s.barPos);
        m_cancel->setText(s.cancelCaption);
        m_cancel->setEnabled(s.cancelEnabled);
        if (!s.downloading) {
            // The flag falls so that the end is handled once, and the final code is taken from the
            // snapshot before Acknowledge() is called.
            m_wasDownloading = false;
            m_statusCode = s.statusCode;
            m_downloader.Acknowledge();
            m_kind->setEnabled(true);
            if (m_dataKind == 0) {
                m_serverList->setEnabled(m_serverList->count() > 0);
                m_ok->setEnabled(m_serverList->count() > 0);
            } else {
                m_ok->setEnabled(true);
            }
        }
    }

    if (m_statusCode <= 1)
        return;
    const int code = m_statusCode;
    // Set to 1 before acting on the code, so that a tick arriving while a question below is open
    // does not ask it again.
    m_statusCode = 1;
    if (code == 3)
        m_status->setText(QStringLiteral("Pobieranie listy nie powiodło się."));
    if (code == 2) {
        m_serverGroup->setEnabled(true);
        m_serverList->setEnabled(m_serverList->count() > 0);
        m_serverList->setFocus();
        m_status->setText(QStringLiteral("Lista plików załadowana."));
        m_hideImported->setEnabled(m_someImported);
        m_hideDownloaded->setEnabled(m_someDownloaded);
    }
    // OnOK() disabled these two boxes for the download; after code 5 RebuildLists() restores them
    // instead.
    if (code == 4 && m_dataKind == 0) {
        m_hideImported->setEnabled(m_someImported);
        m_hideDownloaded->setEnabled(m_someDownloaded);
    }
    m_cancel->setEnabled(true);
    m_cancel->setText(QStringLiteral("&Zamknij"));
    if (m_dataKind == 0) {
        m_source[0]->setEnabled(true);
        m_source[1]->setEnabled(true);
    }
    if (code == 5 && m_dataKind == 0) {
        bool import = AskYesNo(kImportQuestion);
        // Earlier imports are looked up by the name without its folder: folder/a.txt gives a.txt.
        // The pending path must already be filled in when code 5 arrives.
        const QString name = QFileInfo(ImportPending().descriptionsFile).fileName();
        if (import && m_lists.WasImported(name, -1))
            import = AskYesNo(kImportedAlready);
        // Done after Yes and No alike, since the download itself changes what the filters hide and
        // what the local list holds.
        RebuildLists();
        if (import)
            CloseToImport();
    } else if ((code == 5 || code == 6) && m_dataKind == 1) {
        bool import = AskYesNo(code == 5 ? kDictionaryQuestion
                                         : QStringLiteral("Ta wersja słownika znajduje się już na dysku lokalnym.\r\n"
                                                          "Czy chcesz zaimportować słownik?"));
        if (import && m_lists.WasImported(m_dictionaryName, -1))
            import = AskYesNo(kDictionaryImportedAlready);
        if (import)
            CloseToImport();
        else if (code == 6)
            ImportPending().dictionaryFile.clear();
    }
}

// While a download runs, closing becomes a request to stop and the window stays open. A listing in
// progress does not hold it: the window closes and the destructor joins the thread.
void CInternetImportDlg::reject()
{
    if (m_downloader.Running()) {
        // The worker asks at its next block whether to stop.
        m_downloader.RequestAbort();
        return;
    }
    m_timer.stop();
    QDialog::reject();
}

void RunInternetImportDialog(QWidget* parent, CSQLConnection* bank, const QString& localFolder)
{
    QDir().mkpath(localFolder);
    // Without a server there is nothing to connect to: the account comes first.
    if (FtpImport::ReadServerSettings().server.trimmed().isEmpty() && !RunFtpAccountDialog(parent))
        return;
    // Kept outside the block, so that the window and its threads are gone before the import dialog
    // opens.
    bool import = false;
    {
        // The settings are read again here, as the account dialog may just have changed them.
        CInternetImportDlg dlg(parent, bank, localFolder, FtpImport::ReadServerSettings());
        if (!dlg.Open())
            return;
        dlg.exec();
        import = dlg.ImportChosen();
    }
    if (import)
        RunImportDialog(parent);
}
