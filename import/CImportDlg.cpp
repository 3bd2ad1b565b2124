/*
 * Drives one import at a time from a modal window. The public members and the widgets mirror one
 * another through ControlsToMembers() and MembersToControls(); OnImport() reads them, resets the
 * shared progress state, locks the controls and starts the engine. From then on the timer's
 * Refresh() copies a snapshot of that state to the labels and the bar, and calls
 * GiveControlsBack() once the worker is no longer busy. Files left in ImportPending() are imported
 * without a click when the window is first shown, descriptions before a dictionary.
 */
#include "CImportDlg.h"

#include "CCodePageBox.h"
#include "ImportCodePage.h"

#include "CImportFormatDlg.h"
#include "ImportPending.h"
#include "WorkerThread.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kHint = QStringLiteral("Wpisz ścieżkę i nazwę pliku");
}

ImportPendingFiles& ImportPending()
{
    // One instance for the whole program, handed out by reference, so the dialog that leaves file
    // names here and the one that takes them out work on the same object.
    static ImportPendingFiles files;
    return files;
}

bool CImportDlg::DialogProgress::AskYesNo(const QString& text)
{
    if (closing)
        return true;
    bool yes = false;
    // The lambda writes the answer by reference and it is read right after, so the call must have
    // finished on the window's thread when it returns. An answer other than Yes counts as No.
    RunOnThreadOf(m_dialog, [&] { yes = VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES; });
    return yes;
}

void CImportDlg::DialogProgress::Message(const QString& text, unsigned icon)
{
    if (closing)
        return;
    RunOnThreadOf(m_dialog, [&] { VeyMessageBox(text, Vey::MB_OK | icon); });
}

int CImportDlg::DialogProgress::AskFormat()
{
    if (closing)
        return -1;
    int choice = -1;
    RunOnThreadOf(m_dialog, [&] {
        if (m_dialog->answerFormat) {
            choice = m_dialog->answerFormat();
            return;
        }
        CImportFormatDlg dlg(m_dialog);
        // Acceptance is checked as well as the choice, because Choice() can still hold a picked
        // format after the window was closed with Esc.
        choice = dlg.exec() == QDialog::Accepted ? dlg.Choice() : -1;
    });
    return choice;
}

CImportDlg::CImportDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import danych bibliograficznych"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Wybór danych do importu"), this);
    auto* groupLayout = new QVBoxLayout(group);
    const char* kinds[3] = {"opisy bibliograficzne", "słownik haseł przedmiotowych", "słownik haseł osobowych"};
    for (int i = 0; i < 3; ++i) {
        m_kinds[i] = new QRadioButton(QString::fromUtf8(kinds[i]), group);
        groupLayout->addWidget(m_kinds[i]);
        // setChecked() does not send clicked, so MembersToControls() can set the buttons without
        // half-updated controls being copied back into the members. m_statement is still null here
        // but exists before a click can arrive.
        connect(m_kinds[i], &QRadioButton::clicked, this, [this, i] {
            m_statement->setEnabled(i == 0);
            ControlsToMembers();
        });
    }
    m_statement = new QCheckBox(QStringLiteral("twórz zestawienie"), group);
    groupLayout->addWidget(m_statement);
    connect(m_statement, &QCheckBox::clicked, this, [this] { ControlsToMembers(); });
    layout->addWidget(group);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("otwórz:"), this));
    m_path = new CVEYEdit(this);
    m_path->installEventFilter(this);
    connect(m_path, &QLineEdit::textEdited, this, [this] { ControlsToMembers(); });
    fileRow->addWidget(m_path, 1);
    m_browse = new QPushButton(QStringLiteral("&Przeglądaj..."), this);
    connect(m_browse, &QPushButton::clicked, this, &CImportDlg::OnBrowse);
    fileRow->addWidget(m_browse);
    layout->addLayout(fileRow);
    // The page the file is read in: recognised, or chosen to read the file again in another page that the
    // closing message named.
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(new QLabel(QStringLiteral("strona kodowa:"), this));
    m_page = new CCodePageBox(QStringLiteral("rozpoznaj z pliku"), this);
    pageRow->addWidget(m_page, 1);
    layout->addLayout(pageRow);

    auto* counts = new QGridLayout;
    m_label = new QLabel(QStringLiteral("Czas do zakończenia importu:"), this);
    m_counter = new QLabel(this);
    m_secondLabel = new QLabel(QStringLiteral("Czas do zakończenia importu:"), this);
    m_secondCounter = new QLabel(this);
    counts->addWidget(m_label, 0, 0);
    counts->addWidget(m_counter, 0, 1);
    counts->addWidget(m_secondLabel, 1, 0);
    counts->addWidget(m_secondCounter, 1, 1);
    layout->addLayout(counts);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_import = new QPushButton(QStringLiteral("&Importuj"), this);
    m_import->setEnabled(false);
    connect(m_import, &QPushButton::clicked, this, &CImportDlg::OnImport);
    m_close = new QPushButton(QStringLiteral("&Zamknij"), this);
    connect(m_close, &QPushButton::clicked, this, &CImportDlg::reject);
    buttons->addWidget(m_import);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    m_engine.dialog = &m_progress;
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CImportDlg::Refresh);
    m_timer.start();

    kind = 0;
    path = kHint;
    createStatement = 1;
    m_progress.noteFile = 0;
    m_secondLabel->clear();
    m_secondCounter->clear();
    MembersToControls();
}

CImportDlg::~CImportDlg()
{
    // A worker still running (the program is closing) stops at its next step without asking.
    m_progress.closing = true;
    // closing is already set, so a worker that reacts to this request gets its answer without
    // needing this thread, which blocks in Wait() next. The engine and the progress state are
    // members, so the worker has to be done before they are destroyed.
    m_progress.cancelRequest = 1;
    m_engine.Wait();
}

void CImportDlg::showEvent(QShowEvent* event)
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // The field's hint whole at the window's font.
    m_path->setMinimumWidth(m_path->fontMetrics().horizontalAdvance(kHint) + 16);
    QDialog::showEvent(event);
    // A window can be shown more than once; the flag lets the pending files start a single time.
    // The zero timer puts the start off until the event loop runs again, after this show event.
    if (!m_pendingStarted) {
        m_pendingStarted = true;
        QTimer::singleShot(0, this, &CImportDlg::StartPending);
    }
}

void CImportDlg::StartPending()
{
    ImportPendingFiles& pending = ImportPending();
    const QString descriptions = pending.descriptionsFile;
    const QString dictionary = pending.dictionaryFile;
    // Taken out before the start, so that opening the dialog again does not import the same files
    // a second time.
    pending.descriptionsFile.clear();
    pending.dictionaryFile.clear();
    if (!descriptions.isEmpty()) {
        kind = 0;
        createStatement = 1;
        path = descriptions;
        // OnImport() begins by copying the controls into the members, so the values set here must
        // reach the controls first or they would be overwritten.
        MembersToControls();
        m_progress.noteFile = 1;
        // A dictionary waits until the descriptions are in: both use the one engine.
        m_queuedDictionary = dictionary;
        OnImport();
        return;
    }
    if (!dictionary.isEmpty()) {
        kind = 2;
        path = dictionary;
        MembersToControls();
        m_progress.noteFile = 1;
        OnImport();
    }
}

bool CImportDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_path) {
        if (event->type() == QEvent::FocusIn && m_path->text() == kHint)
            m_path->clear();
        else if (event->type() == QEvent::FocusOut)
            OnPathLeft();
    }
    return QDialog::eventFilter(watched, event);
}

void CImportDlg::ControlsToMembers()
{
    for (int i = 0; i < 3; ++i)
        if (m_kinds[i]->isChecked())
            kind = i;
    createStatement = m_statement->isChecked() ? 1 : 0;
    path = m_path->text();
}

void CImportDlg::MembersToControls()
{
    m_kinds[std::clamp(kind, 0, 2)]->setChecked(true);
    m_statement->setChecked(createStatement != 0);
    if (m_path->text() != path)
        m_path->setText(path);
}

bool CImportDlg::FileReadable() const
{
    if (path.isEmpty() || path == kHint)
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

void CImportDlg::OnPathLeft()
{
    ControlsToMembers();
    if (!m_running)
        m_import->setEnabled(FileReadable());
}

void CImportDlg::OnBrowse()
{
    const QString chosen = chooseFile ? chooseFile()
                                      : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                     QStringLiteral("pliki tekstowe (*.txt);;wszystkie pliki (*.*)"));
    // A cancelled file window returns an empty string, which empties the field and disables the
    // import button.
    path = chosen;
    m_import->setEnabled(FileReadable());
    MembersToControls();
}

void CImportDlg::OnImport()
{
    ControlsToMembers();
    if (m_running)
        return;
    m_statement->setEnabled(false);
    m_path->setReadOnly(true);
    m_browse->setEnabled(false);
    m_import->setEnabled(false);
    for (QRadioButton* b : m_kinds)
        b->setEnabled(false);
    m_secondLabel->clear();
    m_secondCounter->clear();
    // The shared state is reset before Start(); done later, the reset could wipe out what the new
    // run has already reported.
    m_progress.SetSecond(QString(), QString());
    m_progress.SetCounter(QString());
    m_progress.SetLabel(QStringLiteral("Trwa przygotowanie do importu..."));
    m_progress.SetRange(0, 100);
    m_progress.cancelRequest = 0;
    m_progress.cancelEnabled = 0;
    // A statement goes with descriptions alone: kind 0 with the box ticked gives 1, kind 2 gives 0
    // whatever the box says.
    m_progress.createStatement = kind == 0 ? createStatement : 0;
    m_progress.codePageChoice = m_page->Page();
    m_page->setEnabled(false);
    m_counter->clear();
    m_label->setText(QStringLiteral("Trwa przygotowanie do importu..."));
    m_bar->setValue(0);
    m_close->setText(QStringLiteral("&Anuluj"));
    m_close->setEnabled(false);
    m_running = true;
    m_engine.dialog = &m_progress;
    m_engine.Start(path, kind);
}

void CImportDlg::Refresh()
{
    const ImportProgress::Snapshot s = m_progress.Read();
    // After a run the last texts stay up as long as the state keeps a label. Before the first run
    // the empty label leaves the constructor's caption alone.
    if (m_running || !s.label.isEmpty()) {
        m_label->setText(s.label);
        m_counter->setText(s.counter);
        m_secondLabel->setText(s.secondLabel);
        m_secondCounter->setText(s.secondCounter);
        // The range goes first because QProgressBar ignores a value outside its current range.
        m_bar->setRange(s.minimum, s.maximum);
        m_bar->setValue(s.position);
    }
    if (!m_running)
        return;
    // m_running together with busy at zero is the sign of a finished run, so busy has to be raised
    // before OnImport() returns to the event loop.
    if (m_progress.busy.load()) {
        m_close->setEnabled(m_progress.cancelEnabled.load() != 0);
        return;
    }
    GiveControlsBack();
}

void CImportDlg::GiveControlsBack()
{
    // Waits out the rest of the worker's thread after busy has fallen, before the engine can be
    // started again.
    m_engine.Wait();
    m_running = false;
    m_path->setReadOnly(false);
    // The import button is not enabled here: the path has to pass FileReadable() again through
    // OnPathLeft() or OnBrowse().
    m_browse->setEnabled(true);
    for (QRadioButton* b : m_kinds)
        b->setEnabled(true);
    m_statement->setEnabled(kind == 0);
    m_page->setEnabled(true);
    m_close->setText(QStringLiteral("&Zamknij"));
    m_close->setEnabled(true);
    m_progress.noteFile = 0;
    if (!m_queuedDictionary.isEmpty()) {
        kind = 2;
        path = m_queuedDictionary;
        // Emptied before OnImport(), otherwise the end of the dictionary's run would start it once
        // more. With both files pending the runs go kind 0, then kind 2, and the second return
        // here finds nothing queued. The dictionary follows however the first run ended.
        m_queuedDictionary.clear();
        MembersToControls();
        m_progress.noteFile = 1;
        OnImport();
    }
}

// The close button, Esc and the window's own close lead here. During a run the base call is left
// out, which keeps the window open.
void CImportDlg::reject()
{
    if (m_running) {
        // The worker asks at its next step whether to stop.
        m_progress.cancelRequest = 1;
        return;
    }
    if (!VeyApp().m_workingFolder.isEmpty())
        QDir::setCurrent(VeyApp().m_workingFolder);
    m_timer.stop();
    QDialog::reject();
}

void RunImportDialog(QWidget* parent)
{
    CImportDlg dlg(parent);
    dlg.exec();
}
