/*
 * Builds the pages of the database restore wizard and runs the restore from them. The source page
 * sends the user down one of two paths: volumes are copied from floppies or a folder into the
 * wizard's shared archive engine and then tested, joined, unpacked and imported, or a single quick
 * archive is picked from a list and restored in one call. The long restores go through RunWorker
 * as a pair of functions: the first does the work and leaves its outcome in m_result, the second
 * turns that outcome into icons, texts and log lines. The pages steer the user by switching the
 * wizard buttons, so Next comes on when a step has left something to go on with.
 */
#include "CRestorePages.h"
#include "ui/HeaderCaptions.h"

#include "CArchiveDatabase.h"
#include "CProgressBarSink.h"
#include "CWizardDlg.h"
#include "QuickArchiveFiles.h"

#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Returns the label so that a page can keep it and change its text later; several pages add an
// empty one as a status line and fill it when the work ends. The window is the label's parent and
// deletes it.
QLabel* AddText(QVBoxLayout* layout, QWidget* window, const QString& text)
{
    auto* label = new QLabel(text, window);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

// Sets the four buttons in one go, so a page that calls it from OnPageShown inherits no button
// state from the page shown before. The order of the flags is back, next, cancel, finish.
void SetButtons(CWizardDlg* owner, bool back, bool next, bool cancel, bool finish)
{
    owner->EnableBack(back);
    owner->EnableNext(next);
    owner->EnableCancel(cancel);
    owner->EnableFinish(finish);
}

// Fills one CArchiveStep per text and lays it out as a grid row of icon, caption and bar. The
// caller's array must have at least as many elements as texts, because the index is used for both
// without a check.
void BuildSteps(QVBoxLayout* layout, QWidget* window, CArchiveStep* steps, const QStringList& texts)
{
    auto* grid = new QGridLayout;
    for (int i = 0; i < texts.size(); ++i) {
        steps[i].icon = new QLabel(window);
        steps[i].icon->setFixedSize(16, 16);
        steps[i].label = new QLabel(texts[i], window);
        steps[i].bar = new QProgressBar(window);
        steps[i].bar->setRange(0, 100);
        steps[i].bar->setValue(0);
        grid->addWidget(steps[i].icon, i, 0);
        grid->addWidget(steps[i].label, i, 1);
        grid->addWidget(steps[i].bar, i, 2);
        // State 0 is the starting look of a step. The run pages later set 1 for a step that was
        // done and -1 for the one that failed.
        steps[i].SetState(0);
    }
    layout->addLayout(grid);
}

// Starts with a space because the callers put it straight after the program name: "...bazy danych
// " + app + " naciśnij przycisk 'Anuluj'." It holds Polish letters in a plain char string, hence
// QString::fromUtf8 where it is used.
const char* const kCommonEnding =
    " naciśnij przycisk 'Anuluj'.\nNaciśnij klawisz 'Następny' w celu podjęcia próby naprawy archiwum i kontynuowania "
    "odtwarzania.";

} // namespace

// ---- 414 ----

void CRestoreIntroPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Kreator odtwarzania bazy danych."));
    AddText(m_layout, m_window,
            QStringLiteral("Kreator odtworzy bazę danych programu %1 z kopii zapasowej.\n\nUWAGA! Obecna zawartość bazy "
                           "zostanie zastąpiona zawartością kopii.\n\nNaciśnij \"Następny\", aby kontynuować.")
                .arg(m_params.appName));
    m_layout->addStretch();
    m_log->WriteLine(QStringLiteral("Kreator odtwarzania bazy danych został uruchomiony."));
    CleanTempFiles();
}

// Back is off, as the wizard starts here.
void CRestoreIntroPage::OnPageShown() { SetButtons(m_owner, false, true, true, false); }

bool CRestoreIntroPage::CanCancel()
{
    return ConfirmQuit(QStringLiteral("Działanie kreatora odtwarzania bazy danych zostało przerwane."));
}

// ---- 434 ----

void CRestoreSourcePage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Źródło plików archiwum bazy."));
    AddText(m_layout, m_window, QStringLiteral("Wybierz, skąd mają zostać odczytane pliki kopii zapasowej bazy danych:"));
    m_floppy = new QRadioButton(QStringLiteral("stacja &dyskietek"), m_window);
    m_folder = new QRadioButton(QStringLiteral("&katalog na dysku"), m_window);
    m_quick = new QRadioButton(QStringLiteral("&szybka archiwizacja"), m_window);
    // Radio buttons with the same parent widget exclude each other in Qt, so no button group is
    // needed.
    for (QRadioButton* b : {m_floppy, m_folder, m_quick})
        m_layout->addWidget(b);
    // One choice is set from the start, so Next can be on at once; left as it is, it leads to page
    // 436.
    m_quick->setChecked(true);
    m_layout->addStretch();
}

void CRestoreSourcePage::OnPageShown() { SetButtons(m_owner, true, true, true, false); }

// Turns the checked button into the number of the next page. The final 0 is reached when no button
// is checked, which clicking can't bring about, since one button of the group stays checked.
int CRestoreSourcePage::GetNextPage()
{
    if (m_floppy->isChecked())
        return 419;
    if (m_folder->isChecked())
        return 429;
    if (m_quick->isChecked())
        return 436;
    return 0;
}

// ---- 419, 429 ----

void CVolumeCopyPage::BuildCopyControls(const QString& title, const QString& instruction, const QString& copyText)
{
    // The order of the calls below fixes the positions in the layout. CFolderReadPage later
    // inserts its path row by index, so a widget added or moved here shifts that row too.
    AddTitle(title);
    AddText(m_layout, m_window, instruction);
    m_copyButton = new QPushButton(copyText, m_window);
    m_layout->addWidget(m_copyButton, 0, Qt::AlignLeft);
    m_barLabel = new QLabel(QStringLiteral("Kopiowanie pliku..."), m_window);
    m_bar = new QProgressBar(m_window);
    m_layout->addWidget(m_barLabel);
    m_layout->addWidget(m_bar);
    // The bar and its caption show up just for the time of a copy; Copy shows them and hides them
    // again.
    m_barLabel->hide();
    m_bar->hide();
    m_status = AddText(m_layout, m_window, QString());
    m_layout->addStretch();
}

// Next is off until Copy has run, so the page can't be passed without an attempt to copy. The old
// result text is cleared to match.
void CVolumeCopyPage::OnPageShown()
{
    SetButtons(m_owner, true, false, true, false);
    m_status->clear();
}

// Runs the given copy function to its end and picks the message by the sign of its result: below 0
// the severe texts, above 0 the error texts, 0 success. The page gets the longer text with advice,
// the log the short one. Whatever the callback needs, such as the engine's parameters, must be set
// before the call.
void CVolumeCopyPage::Copy(const std::function<int()>& copy, const QString& severe, const QString& severeLog,
                           const QString& errors, const QString& errorsLog)
{
    // The copy asks the user for the next medium and about read errors: it runs on the window's thread.
    m_status->hide();
    // With the wizard buttons and the copy button off, no second copy and no change of page can
    // start while this one is still talking to the user.
    SetButtons(m_owner, false, false, false, false);
    m_copyButton->setEnabled(false);
    m_barLabel->show();
    m_bar->show();
    // The sink lives on the stack and the engine is given its address, so ClearProgressCtrl has to
    // come before this function returns.
    CProgressBarSink sink(m_bar);
    CVolumeArchive& engine = m_owner->m_engine;
    engine.SetProgressCtrl(&sink);
    m_copyResult = copy();
    engine.ClearProgressCtrl();
    m_barLabel->hide();
    m_bar->hide();
    if (m_copyResult < 0) {
        m_status->setText(severe);
        m_log->WriteLine(severeLog);
    } else if (m_copyResult > 0) {
        m_status->setText(errors);
        m_log->WriteLine(errorsLog);
    } else {
        m_status->setText(QStringLiteral("Kopiowanie plików zostało zakończone pomyślnie. Naciśnij klawisz 'Następny'."));
        m_log->WriteLine(QStringLiteral("Kopiowanie plików zostało zakończone pomyślnie."));
    }
    m_status->show();
    // After errors the restore page may still test and repair the set.
    m_owner->EnableCancel(true);
    // Next is turned on in all three outcomes, even after severe errors.
    m_owner->EnableNext(true);
    m_owner->EnableBack(true);
    m_copyButton->setEnabled(true);
}

void CFloppyReadPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    BuildCopyControls(QStringLiteral("Kopiowanie z dyskietek..."),
                      QStringLiteral("     Przygotuj dyskietki z kopią zapasową bazy danych. \n     Jeżeli masz już przygotowane "
                                     "dyskietki naciśnij przycisk \"Kopiowanie\"."),
                      QStringLiteral("&Kopiowanie"));
    // The button exists since BuildCopyControls, so the connection has to follow that call. With
    // m_window as context, Qt drops the connection when the window is destroyed and the lambda is
    // not run after that.
    QObject::connect(m_copyButton, &QPushButton::clicked, m_window, [this] { OnCopy(); });
}

void CFloppyReadPage::OnCopy()
{
    m_log->WriteLine(QStringLiteral("Rozpoczęto operację kopiowania plików z dyskietek."));
    const QString app = m_params.appName;
    Copy([this] { return m_owner->m_engine.CopyVolumesFromFloppies(); },
         QStringLiteral("Podczas kopiowania dyskietek wykryto poważne błędy!\nJeżeli chcesz powtórzyć operację kopiowania z "
                        "dyskietek naciśnij przycisk 'Kopiuj'.\nŻeby przerwać odtwarzanie kopii zapasowej bazy danych ") +
             app + QString::fromUtf8(kCommonEnding),
         QStringLiteral("Podczas kopiowania dyskietek wykryto poważne błędy!"),
         QStringLiteral("Podczas kopiowania wykryto błędy!Jeżeli chcesz powtórzyć operację kopiowania z dyskietek naciśnij "
                        "przycisk 'Kopiuj'.\nŻeby przerwać odtwarzanie kopii zapasowej bazy danych ") +
             app + QString::fromUtf8(kCommonEnding),
         QStringLiteral("Podczas kopiowania wykryto błędy!"));
}

void CFolderReadPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    BuildCopyControls(QStringLiteral("Kopiowanie plików z katalogu."),
                      QStringLiteral("     Podaj ścieżkę dostępu do plików kopii zapasowej bazy danych. \n     "),
                      QStringLiteral("&Kopiuj"));
    auto* row = new QHBoxLayout;
    m_folderEdit = new QLineEdit(m_window);
    // The path can't be typed: it comes from the parameters or from OnBrowse. The edit just
    // displays m_folderPath, and OnCopy reads the member, so both must be changed together.
    m_folderEdit->setReadOnly(true);
    m_browseButton = new QPushButton(QStringLiteral("&Przeglądaj"), m_window);
    row->addWidget(m_folderEdit, 1);
    row->addWidget(m_browseButton);
    // Index 2 counts the items already in the layout and puts the row above the copy button, after
    // the title and the instruction.
    m_layout->insertLayout(2, row);
    m_folderPath = m_params.localPath;
    m_folderEdit->setText(m_folderPath);
    QObject::connect(m_browseButton, &QPushButton::clicked, m_window, [this] { OnBrowse(); });
    QObject::connect(m_copyButton, &QPushButton::clicked, m_window, [this] { OnCopy(); });
}

void CFolderReadPage::OnBrowse()
{
    const QString chosen =
        BrowseForVolumeFolder(m_window, QStringLiteral("Wybierz katalog z plikami archiwizacji programu ") + m_params.appName);
    // An empty result leaves the earlier folder in place.
    if (chosen.isEmpty())
        return;
    m_folderPath = chosen;
    m_folderEdit->setText(chosen);
    // Moves the view to the end of the text, so a path longer than the field shows its last
    // folders.
    m_folderEdit->setCursorPosition(int(chosen.size()));
}

// Checks the folder before anything is changed. An empty or non-existent path gets the first
// message, a path that exists but is a file gets the second; in both cases the parameters, the log
// and the engine stay untouched. Emptiness is tested on the string itself, since a folder may also
// vanish after it was chosen.
void CFolderReadPage::OnCopy()
{
    const QFileInfo info(m_folderPath);
    if (m_folderPath.isEmpty() || !info.exists()) {
        VeyMessageBox(QStringLiteral("Podaj prawidłową nazwę katalogu!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (!info.isDir()) {
        VeyMessageBox(QStringLiteral("Podany katalog nie istnieje!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    m_params.localPath = m_folderPath;
    m_log->WriteLine(QStringLiteral("Rozpoczęto operację kopiowania plików z twardego dysku."));
    // The engine is shared by the wizard and must get the source folder picked on this page before
    // the copy starts.
    m_owner->m_engine.SetParams(m_params);
    m_owner->m_engine.SetWorkFolder(m_params.tempFolder);
    // mkpath also creates missing parent folders and is content with a folder that already exists.
    QDir().mkpath(m_params.tempFolder);
    const QString app = m_params.appName;
    const QString folder = m_folderPath;
    // The folder is captured by value, so the callback works on the path that was checked above.
    Copy([this, folder] { return m_owner->m_engine.CopyVolumesFromFolder(folder); },
         QStringLiteral("Podczas kopiowania dyskietek wykryto poważne błędy!\nJeżeli chcesz powtórzyć operację kopiowania "
                        "plików archiwizacyjnych naciśnij przycisk 'Kopiuj'.Jeżeli chcesz zmienić ścieżkę dostępu do plików "
                        "archiwizacyujnych naciśnij przycisk 'Przeglądaj'.\nŻeby przerwać odtwarzanie kopii zapasowej bazy "
                        "danych ") +
             app + QString::fromUtf8(kCommonEnding),
         QStringLiteral("Podczas kopiowania z dysku wykryto poważne błędy!"),
         QStringLiteral("Podczas kopiowania wykryto błędy!Jeżeli chcesz powtórzyć operację kopiowania plików "
                        "archiwizacyjnych naciśnij przycisk 'Kopiuj'.\nŻeby przerwać odtwarzanie kopii zapasowej bazy danych ") +
             app + QString::fromUtf8(kCommonEnding),
         QStringLiteral("Podczas kopiowania z dysku wykryto błędy!"));
}

// ---- 418 ----

void CRestoreProgressPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Odtwarzanie zawartości bazy"));
    BuildSteps(m_layout, m_window, m_steps,
               {QStringLiteral("1. Testowanie spójności archiwum bazy."), QStringLiteral("2. Łączenie pliku archiwum."),
                QStringLiteral("3. Dekompresja pliku archiwum."), QStringLiteral("4. Import archiwum bazy danych.")});
    m_resultLine = AddText(m_layout, m_window, QStringLiteral("- - -"));
    m_layout->addStretch();
}

// Starts the whole restore as soon as the page is shown, with no button to press. Steps, bars and
// fonts are reset first, so that a repeated run doesn't show the marks of the previous one.
void CRestoreProgressPage::OnPageShown()
{
    SetButtons(m_owner, false, false, false, false);
    m_resultLine->clear();
    for (CArchiveStep& s : m_steps) {
        s.SetState(0);
        s.bar->setValue(0);
        QFont f = s.label->font();
        f.setBold(false);
        s.label->setFont(f);
    }
    struct Sinks {
        CProgressBarSink test, join, unpack, import;
    };
    // The sinks, the database run and the two counters are used by the functions handed to
    // RunWorker and must outlive this method. Shared pointers captured by value keep them alive as
    // long as those functions exist.
    auto sinks = std::shared_ptr<Sinks>(new Sinks{CProgressBarSink(m_steps[0].bar), CProgressBarSink(m_steps[1].bar),
                                                  CProgressBarSink(m_steps[2].bar), CProgressBarSink(m_steps[3].bar)});
    auto run = std::shared_ptr<CArchiveDatabase>(MakeDatabaseRun());
    auto failedStep = std::make_shared<int>(0);
    auto reached = std::make_shared<int>(0);
    // A plain pointer: the engine belongs to the wizard, which has to stay alive until the worker
    // is done.
    CVolumeArchive* engine = &m_owner->m_engine;
    engine->SetWorkFolder(m_params.tempFolder);
    // The engine's messages are shown on the window's thread.
    engine->m_notify = [this](const QString& text, unsigned flags) { return Notify(text, flags); };
    const QString database = m_params.databaseName;
    // The same letter goes to the test and to the join, so both look at the same set of volumes.
    const QString letter = m_params.appName == QLatin1String("VEYLumetra") ? QStringLiteral("v") : QStringLiteral("c");
    RunWorker(
        [this, run, sinks, failedStep, reached, engine, database, letter] {
            // Notes the step just begun. The completion function compares it with failedStep to
            // tell finished steps from those not started.
            auto step = [&](int n) { *reached = n; };
            // 1. The test (and the repair when needed).
            step(1);
            engine->SetProgressCtrl(&sinks->test);
            // The files of a run are named after the database: for "baza" the test writes
            // "baza.test" and the join "baza.bak.zip".
            const int tested = engine->TestArchive(letter, database + QStringLiteral(".test"), 1);
            engine->ClearProgressCtrl();
            // These two codes end the restore, and both are reported as -33. Other results go on,
            // and the engine's counters of missing and damaged parts then decide about a repair.
            if (tested == -33 || tested == -6) {
                Notify(QStringLiteral("Wystąpił błąd podczas procedury testowania archiwum!"), Vey::MB_OK | Vey::MB_ICONERROR);
                *failedStep = 1;
                m_result = -33;
                return;
            }
            m_result = 0;
            if (engine->m_nMissing > 0 || engine->m_nDamaged > 0) {
                Notify(QStringLiteral("W archiwum wystąpiły błędy.\nProgram spróbuje je naprawić..."), Vey::MB_OK | Vey::MB_ICONWARNING);
                // 0 is success for the repair. Without it the join is not tried, and the current
                // database has not been touched yet.
                if (engine->RepairArchive() != 0) {
                    Notify(QStringLiteral("Archiwum nie dało się naprawić."), Vey::MB_OK | Vey::MB_ICONERROR);
                    *failedStep = 1;
                    m_result = -1;
                    return;
                }
                Notify(QStringLiteral("Archiwum zostało naprawione."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
                // 1 means success after a repair. The later steps overwrite it just on failure or
                // when the database was not reopened, so it reaches the completion function and
                // adds the sentence about repaired errors.
                m_result = 1;
            }
            // 2. The join.
            step(2);
            engine->SetProgressCtrl(&sinks->join);
            const int joined = engine->JoinArchive(letter, database + QStringLiteral(".bak.zip"));
            engine->ClearProgressCtrl();
            // Removed before the join's result is looked at, so the test file goes away on failure
            // too.
            QFile::remove(engine->WorkFolder() + database + QStringLiteral(".test"));
            if (joined != 0) {
                Notify(QStringLiteral("Odbudowanie archiwum nie udało się."), Vey::MB_OK | Vey::MB_ICONERROR);
                *failedStep = 2;
                m_result = -2;
                return;
            }
            // 3. The unpacking.
            step(3);
            m_log->WriteLine(QStringLiteral("Rozpoczęcie dekompresji pliku '") + database + QStringLiteral(".bak.zip'"));
            int unpacked = 0;
            // An exception from the archive is logged and turned into 0, so it takes the same
            // failure path as a bad return value.
            try {
                unpacked = engine->Unpack(engine->WorkFolder(), engine->WorkFolder() + database + QStringLiteral(".bak.zip"),
                                          &sinks->unpack);
            } catch (const ArchiveFileException& e) {
                m_log->WriteLine(QString::fromStdString(e.what()));
                unpacked = 0;
            }
            // Unpack reports success with 1, unlike the repair and the join, where 0 is success.
            if (unpacked != 1) {
                m_log->WriteLine(QStringLiteral("Dekompresja archiwum nie udała się."));
                Notify(QStringLiteral("Dekompresja archiwum nie udała się."), Vey::MB_OK | Vey::MB_ICONERROR);
                *failedStep = 3;
                m_result = -3;
                return;
            }
            m_log->WriteLine(QStringLiteral("Dekompresja archiwum przebiegła pomyślnie."));
            // 4. The import.
            step(4);
            // The first step that changes the database; up to here a failure leaves it as it was.
            // The unpacked file is deleted afterwards whatever the result.
            const int imported = run->RestoreDatabaseFromBackup(engine->m_unpackedPath, &sinks->import);
            QFile::remove(engine->m_unpackedPath);
            // Compared before the test for negative values, so this outcome is kept apart from a
            // failed import: failedStep stays 0 and step 4 is marked as done.
            if (imported == CArchiveDatabase::RestoredNotReopened) {
                // Restored: told so already; the program must start again.
                m_result = imported;
            } else if (imported < 0) {
                Notify(QStringLiteral("Import archiwum nie udał się."), Vey::MB_OK | Vey::MB_ICONERROR);
                *failedStep = 4;
                m_result = -4;
            }
        },
        [this, failedStep, reached, engine] {
            // The callback captures this page while the engine belongs to the wizard, so it is
            // taken away once the work is over.
            engine->m_notify = nullptr;
            // Steps before the reached one are done; the reached one counts as done if nothing
            // failed. When unpacking fails, reached and failedStep are both 3: steps 1 and 2 get
            // 1, step 3 gets -1 below, and step 4 keeps 0.
            for (int i = 0; i < 4; ++i)
                if (i + 1 < *reached || (i + 1 == *reached && *failedStep == 0))
                    m_steps[i].SetState(1);
            if (*failedStep > 0)
                m_steps[*failedStep - 1].SetState(-1);
            const QString begin = QStringLiteral("Operacja odtwarzania kopii archiwalnej bazy danych ");
            // Checked first for the same reason as in the worker. Next stays off and the user can
            // just leave with Cancel.
            if (m_result == CArchiveDatabase::RestoredNotReopened) {
                m_resultLine->setText(CArchiveDatabase::RestoredNotReopenedText());
                m_log->WriteLine(CArchiveDatabase::RestoredNotReopenedText());
                m_owner->EnableCancel(true);
            } else if (m_result < 0) {
                m_resultLine->setText(begin + m_params.appName + QStringLiteral(" zakończyła się błędem!"));
                m_log->WriteLine(begin + QStringLiteral("VEY Lumetra  zakończyła się błędem!"));
                m_owner->EnableCancel(true);
            } else {
                QString end = QStringLiteral(" została zakończona pomyślnie.");
                QString logEnd = end;
                // The page text has a line break before the extra sentence, the log text has none,
                // so the log entry stays on one line.
                if (m_result == 1) {
                    end += QStringLiteral("\nPodczas odtwarzania wykryto kilka błędów, ale udało się je naprawić");
                    logEnd += QStringLiteral("Podczas odtwarzania wykryto kilka błędów, ale udało się je naprawić");
                }
                m_resultLine->setText(begin + m_params.appName + end);
                m_log->WriteLine(begin + m_params.appName + logEnd);
                m_owner->EnableNext(true);
            }
        });
}

// ---- 436 ----

void CQuickRestoreListPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Odtwarzanie szybkiej archiwizacji."));
    m_list = new QTreeWidget(m_window);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Data i godzina"), QStringLiteral("Rozmiar pliku"), QStringLiteral("Wersja bazy"),
                             QStringLiteral("Suma kontrolna"), QStringLiteral("Nazwa pliku"), QStringLiteral("Status")});
    // Starting widths in the order of the captions above. The loop runs over six columns, so a new
    // column needs a caption, a width and a higher limit here and in FillList.
    const int widths[] = {140, 75, 70, 90, 120, 100};
    for (int i = 0; i < 6; ++i) {
        m_list->setColumnWidth(i, widths[i]);
        m_list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
    WidenToCaptions(m_list->header());
    m_layout->addWidget(m_list, 1);
    m_summary = AddText(m_layout, m_window, QString());
    auto* row = new QHBoxLayout;
    // The label shows a shortened path; the full one is in m_params.fastPath, and that is what the
    // list is read from.
    m_folder = new QLabel(ShortenArchivePath(m_params.fastPath), m_window);
    auto* button = new QPushButton(QStringLiteral("Ustaw ścieżkę..."), m_window);
    row->addWidget(m_folder, 1);
    row->addWidget(button);
    m_layout->addLayout(row);
    QObject::connect(button, &QPushButton::clicked, m_window, [this] { OnSetFolder(); });
    QObject::connect(m_list, &QTreeWidget::itemClicked, m_window,
                     [this](QTreeWidgetItem* item, int) { OnRowClicked(m_list->indexOfTopLevelItem(item)); });
}

// Next stays off until OnRowClicked accepts a row, and the folder is read again, so archives added
// or deleted in the meantime show up correctly.
void CQuickRestoreListPage::OnPageShown()
{
    SetButtons(m_owner, true, false, true, false);
    FillList();
}

void CQuickRestoreListPage::FillList()
{
    m_list->clear();
    // The rows are about to be replaced, so the old choice is dropped; otherwise page 437 could
    // get a file name from the previous folder.
    m_selectedFile.clear();
    bool searchError = false;
    const QList<QuickArchiveFile> files = QuickArchiveFiles::List(m_params.fastPath, &searchError);
    if (files.isEmpty()) {
        // The placeholder row carries "<brak>" in column 4, the file name column. OnRowClicked
        // recognises the row by that text, so both places must keep the same string.
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("<brak plików archiwizacji>"), QString(), QString(),
                                                                QString(), QStringLiteral("<brak>")}));
        WidenToCells(m_list);
        m_summary->setText(QStringLiteral("Nie ma plików szybkiej archiwizacji."));
        return;
    }
    qint64 total = 0;
    for (const QuickArchiveFile& f : files) {
        auto* item = new QTreeWidgetItem(QStringList{QuickArchiveFiles::DateText(f.modified), QuickArchiveFiles::SizeText(f.size),
                                                     f.versionText, QuickArchiveFiles::ChecksumText(f.name), f.name,
                                                     QuickArchiveFiles::StatusText(m_params.fastPath, f.name)});
        for (int i = 0; i < 6; ++i)
            item->setTextAlignment(i, Qt::AlignCenter);
        m_list->addTopLevelItem(item);
        total += f.size;
    }
    WidenToCells(m_list);
    m_summary->setText(
        QStringLiteral("Łącznie zarchiwizowane pliki zajmują %1 przestrzeni dyskowej.").arg(QuickArchiveFiles::MegabytesText(total)));
}

// Decides whether the clicked archive may be restored and switches Next to match. The name is
// stored before the checks, so m_selectedFile alone doesn't mean that the file was accepted; the
// Next button does.
void CQuickRestoreListPage::OnRowClicked(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    m_list->setCurrentItem(item);
    m_selectedFile = item->text(4);
    if (m_selectedFile == QLatin1String("<brak>")) {
        m_owner->EnableNext(false);
        return;
    }
    // Characters 4 to 6 of the file name are compared with our schema version as bytes, not as
    // numbers. This works while both are three characters wide, hence "%3d": version 95 becomes "
    // 95", and "100" is still greater because a space sorts before digits. With version 120, "121"
    // is refused, while "120" and "119" pass.
    const QByteArray fileVersion = m_selectedFile.mid(3, 3).toLatin1();
    const QByteArray ours = QString::asprintf("%3d", m_params.schemaVersion).toLatin1();
    if (fileVersion > ours) {
        VeyMessageBox(QStringLiteral("Ta archiwizacja pochodzi z nowszej wersji programu. Aby ją odtworzyć musisz zaktualizować "
                                     "program."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
        m_owner->EnableNext(false);
        return;
    }
    m_owner->EnableNext(true);
}

void CQuickRestoreListPage::OnSetFolder()
{
    const QString chosen =
        BrowseForFolder(m_window, QStringLiteral("Wybierz katalog z plikami szybkiej archiwizacji ") + m_params.appName);
    if (chosen.isEmpty())
        return;
    m_params.fastPath = chosen;
    // The list reads the page's own parameters and page 437 reads the wizard's, so the folder is
    // written to both.
    m_owner->m_params.fastPath = chosen;
    m_folder->setText(ShortenArchivePath(chosen));
    // Refills the list from the new folder and turns Next off again, since the earlier selection
    // no longer holds.
    OnPageShown();
}

int CQuickRestoreListPage::GetNextPage()
{
    m_owner->m_params.fastPath = m_params.fastPath;
    return 437;
}

// ---- 437 ----

void CQuickRestoreRunPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Odtwarzanie szybkiej archiwizacji bazy"));
    BuildSteps(m_layout, m_window, m_steps,
               {QStringLiteral("1. Testowanie spójności archiwum bazy."), QStringLiteral("2. Dekompresja pliku archiwum."),
                QStringLiteral("3. Import archiwum bazy danych.")});
    m_status = AddText(m_layout, m_window, QString());
    m_layout->addStretch();
}

// Runs the restore of the selected quick archive as soon as the page is shown. It takes the file
// name from the list page and the folder from the wizard's parameters, so both must be settled
// before this page opens.
void CQuickRestoreRunPage::OnPageShown()
{
    SetButtons(m_owner, false, false, false, false);
    m_status->clear();
    for (CArchiveStep& s : m_steps) {
        s.SetState(0);
        s.bar->setValue(0);
    }
    QString file;
    // The list page is found by its position, so 5 must follow any change in the order of the
    // pages. If another page sits there, the cast gives null and the file name stays empty.
    if (auto* list = dynamic_cast<CQuickRestoreListPage*>(m_owner->GetPage(5)))
        file = list->m_selectedFile;
    QString folder = m_owner->m_params.fastPath;
    // Adds the separator that the path needs: "D:/kopie" becomes "D:/kopie/". An empty folder is
    // left empty, because a lone slash would point to the root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    m_params.fastPath = folder;
    const QString path = folder + file;
    struct Sinks {
        CProgressBarSink decode, unpack, import;
    };
    auto sinks = std::shared_ptr<Sinks>(new Sinks{CProgressBarSink(m_steps[0].bar), CProgressBarSink(m_steps[1].bar),
                                                  CProgressBarSink(m_steps[2].bar)});
    // This path uses the engine inside the database run, not the wizard's shared one, so its work
    // folder has to be set here.
    auto run = std::shared_ptr<CArchiveDatabase>(MakeDatabaseRun());
    run->m_engine.SetWorkFolder(m_params.tempFolder);
    RunWorker([this, run, sinks, path] { m_result = run->RestoreQuickArchive(path, &sinks->decode, &sinks->unpack, &sinks->import); },
              [this] {
                  // RestoreQuickArchive does the three steps in one call, so the failed step is
                  // worked out from its result code. A decoding failure and a bad checksum both
                  // belong to step 1; a code not listed here gives 0, meaning no failed step.
                  const int failed = m_result == CArchiveDatabase::RestoreQuickDecodeFailed || m_result == CArchiveDatabase::RestoreQuickBadChecksum
                                         ? 1
                                     : m_result == CArchiveDatabase::RestoreQuickUnpackFailed ? 2
                                     : m_result == CArchiveDatabase::RestoreQuickImportFailed ? 3
                                                                                              : 0;
                  // With failed at 2, step 1 gets 1, step 2 gets -1 and step 3 keeps its starting
                  // look. With 0, all three are marked as done.
                  for (int i = 0; i < 3; ++i) {
                      if (failed == 0 || i + 1 < failed)
                          m_steps[i].SetState(1);
                      else if (i + 1 == failed)
                          m_steps[i].SetState(-1);
                  }
                  const QString begin = QStringLiteral("Operacja odtwarzania kopii archiwalnej bazy danych ") + m_params.appName;
                  // Must come before the other branches: failed is 0 for this code too, so it
                  // would otherwise end up as a plain success and turn Next on.
                  if (m_result == CArchiveDatabase::RestoreQuickRestart) {
                      m_status->setText(CArchiveDatabase::RestoredNotReopenedText());
                      m_log->WriteLine(CArchiveDatabase::RestoredNotReopenedText());
                      m_owner->EnableCancel(true);
                  } else if (failed) {
                      m_status->setText(begin + QStringLiteral(" zakończyła się błędem!"));
                      m_log->WriteLine(begin + QStringLiteral(" zakończyła się błędem!"));
                      m_owner->EnableCancel(true);
                  } else {
                      m_status->setText(begin + QStringLiteral(" została zakończona pomyślnie."));
                      m_log->WriteLine(begin + QStringLiteral(" została zakończona pomyślnie."));
                      m_owner->EnableNext(true);
                  }
              });
}

// ---- 420, 442 ----

void CRestoreDonePage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Gratulacje!"));
    AddText(m_layout, m_window, QStringLiteral("Odtworzenie kopii archiwalnej bazy zakończyło się pomyślnie!"));
    m_layout->addStretch();
    CleanTempFiles();
    m_log->WriteLine(QStringLiteral("Kreator odtwarzania bazy danych został zakończony pomyślnie."));
}

// Just Finish is on: the restore is over and can't be cancelled or stepped back into from here.
void CRestoreDonePage::OnPageShown() { SetButtons(m_owner, false, false, false, true); }

void CQuickRestoreDonePage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Gratulacje!"));
    AddText(m_layout, m_window, QStringLiteral("Odtworzenie kopii archiwalnej bazy zakończyło się pomyślnie!"));
    m_layout->addStretch();
}

// Unlike CRestoreDonePage, Back stays on beside Finish.
void CQuickRestoreDonePage::OnPageShown() { SetButtons(m_owner, true, false, false, true); }
