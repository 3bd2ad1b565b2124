/*
 * Builds the import window and steers one import run from the Start button. Import asks for a
 * backup first, then has a CReaderImportSource pick and open the export file, counts its records
 * and hands the source to a CReaderImport that does the writing. That object reports back through
 * callbacks into the log and the progress bar. The pickers, the date and the virtual-library flag
 * are function members set in the constructor, so they can be replaced any time before Import is
 * called.
 */
#include "CReadersImportDlg.h"

#include "CReaderImport.h"
#include "CReaderImportSource.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

// Without a connection passed in, the dialog works on the application's main one. The pointer is
// only kept, so the connection must outlive the dialog.
CReadersImportDlg::CReadersImportDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent), m_conn(connection ? connection : &VeyApp().m_mainConnection)
{
    setWindowTitle(QStringLiteral("Import"));
    m_browseFolder = [](const QString& title) { return BrowseForFolder(title); };
    m_browseFile = [](const QString& title) { return BrowseForFile(title); };
    m_today = [] { return QDate::currentDate(); };
    // With no settings object the flag counts as false, and Import then insists on the backup.
    m_virtualLibrary = [] { return VeyApp().m_settings && VeyApp().m_settings->m_nVirtualLibrary == 1; };

    auto* group = new QGroupBox(QStringLiteral(" Rodzaj importu "), this);
    // Neither kind is preselected; Import has to catch the case where the user chose none.
    m_pupils = new QRadioButton(QStringLiteral("Uczniowie (Tessel)"), group);
    m_teachers = new QRadioButton(QStringLiteral("Nauczyciele (Skarvo)"), group);
    m_info = new QPushButton(QStringLiteral("Informacja"), group);
    auto* gl = new QHBoxLayout(group);
    gl->addWidget(m_pupils);
    gl->addWidget(m_teachers);
    gl->addStretch();
    gl->addWidget(m_info);

    m_importExisting = new QCheckBox(QStringLiteral("Importuj istniejących"), this);
    m_log = new QPlainTextEdit(this);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setReadOnly(true);
    m_progress = new QProgressBar(this);
    m_start = new QPushButton(QStringLiteral("&Start"), this);
    m_start->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_importExisting);
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_log, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(m_start, &QPushButton::clicked, this, &CReadersImportDlg::Import);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_info, &QPushButton::clicked, this, &CReadersImportDlg::OnInfo);
    connect(m_importExisting, &QCheckBox::clicked, this, &CReadersImportDlg::OnImportExisting);
}

void CReadersImportDlg::OnInfo()
{
    VeyMessageBox(QStringLiteral("Import wykonywany jest z programów z serii Lumetra (format SOU 1.0).\nAby dowiedzieć "
                                 "się jak wyeksportować dane, zapoznaj się z instrukcją dostępną w tych programach.\n\n"
                                 "Pamiętaj! Ze względów bezpieczeństwa przed importem musisz wykonać archiwizację.\n"
                                 "Program wymaga wskazania jej przed importem."),
                  Vey::MB_OK | Vey::MB_ICONINFORMATION);
}

void CReadersImportDlg::OnImportExisting(bool checked)
{
    if (!checked)
        return;
    // The question is put in the negative: Yes means the user does not want the option, so the box
    // is unticked again, while No keeps it and brings the warning about changed surnames.
    if (VeyMessageBox(QStringLiteral("Nie używaj tej opcji jeżeli nie wiesz do czego służy.\r\nCzy jesteś pewien, "
                                     "że nie chcesz jej użyć ?"),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
        // setChecked does not emit clicked, the signal this slot is connected to, so the slot is
        // not entered a second time.
        m_importExisting->setChecked(false);
    } else {
        VeyMessageBox(QStringLiteral("Nazwiska importowanych czytelników mogą zostać zmodyfikowane."));
    }
}

void CReadersImportDlg::AppendLog(const QString& text)
{
    // Added at the end, not the whole log set again: a long run's log grows line by line in constant time.
    QTextCursor end(m_log->document());
    // This cursor belongs to the document, not to the widget, so the user's own cursor and
    // selection are not moved; the read-only flag stops typing but not this insertion.
    end.movePosition(QTextCursor::End);
    end.insertText(text + QStringLiteral("\r\n"));
}

int CReadersImportDlg::CheckTodaysBackup(QDateTime& found)
{
    VeyMessageBox(QStringLiteral("Przed importem danych należy wykonać archiwizację bazy danych.\n\nWskaż w "
                                 "następnym kroku folder z dzisiejszą archiwizacją."),
                  Vey::MB_OK | Vey::MB_ICONINFORMATION);
    const QString folder = m_browseFolder(QStringLiteral("Proszę wskazać folder z dzisiejszą archiwizacją bazy danych."));
    // Cleared before the cancel test, so that a cancelled pick cannot leave an earlier date with
    // the caller.
    found = QDateTime();
    if (folder.isEmpty())
        return 0;
    return CReaderImport::FindBackup(folder, found);
}

// Locks the window against a second start, closing by its button or a change of options during a
// run. The information button is not in the list and stays usable.
void CReadersImportDlg::EnableControls(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(m_start), static_cast<QWidget*>(m_close),
                       static_cast<QWidget*>(m_pupils), static_cast<QWidget*>(m_teachers),
                       static_cast<QWidget*>(m_importExisting), static_cast<QWidget*>(m_log)})
        w->setEnabled(on);
}

void CReadersImportDlg::Import()
{
    // A virtual library skips the backup question altogether. Otherwise the search result and the
    // time found are both judged against m_today, and a refusal ends here, before the controls are
    // locked.
    if (!m_virtualLibrary()) {
        QDateTime found;
        const int r = CheckTodaysBackup(found);
        if (!CReaderImport::BackupIsFromToday(r, found, m_today())) {
            VeyMessageBox(QStringLiteral("Przed importem należy wykonać archiwizację bazy danych.\r\nImport nie może "
                                         "być kontynuowany."),
                          Vey::MB_OK | Vey::MB_ICONINFORMATION);
            return;
        }
    }
    EnableControls(false);
    bool success = false;
    // The run sits in a lambda so that each early return still reaches EnableControls(true) below;
    // a return straight out of Import from here on would leave the window locked.
    [&] {
        if (!m_pupils->isChecked() && !m_teachers->isChecked()) {
            VeyMessageBox(QStringLiteral("Wybierz rodzaj importu."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
            return;
        }
        CReaderImportSource source;
        source.m_kind = m_pupils->isChecked() ? CReaderImportSource::Pupils : CReaderImportSource::Teachers;
        source.m_browseFile = m_browseFile;
        // The source wants today as text, the dialog holds a QDate; going through m_today keeps
        // the backup check and the import on the same day when the date is replaced.
        source.m_today = [this] { return m_today().toString(QStringLiteral("yyyy-MM-dd")); };
        m_log->clear();
        const bool existing = m_importExisting->isChecked();
        // The question is whether to break off, so only a clear No lets the import go on.
        if (existing && VeyMessageBox(QStringLiteral("Wybrałeś opcję 'Importuj istniejących'.\r\nCzy chcesz przerwać "
                                                     "import ?"),
                                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDNO)
            return;
        if (!source.ChooseSource()) {
            m_log->setPlainText(QStringLiteral("Błąd konwertera:\r\n"));
            return;
        }
        if (!source.OpenSource()) {
            AppendLog(QString());
            VeyMessageBox(QStringLiteral("Otwarcie bazy źródłowej nie powiodło się."));
            return;
        }
        if (source.IsEmpty()) {
            VeyMessageBox(QStringLiteral("W podanej lokalizacji nie znaleziono czytelników do zaimportowania."),
                          Vey::MB_OK | Vey::MB_ICONINFORMATION);
            source.CloseSource();
            return;
        }
        // A first walk through the file only counts the records, to give the bar its range. It
        // leaves the source at its end, so whatever reads it next has to start with MoveFirst.
        int count = 0;
        for (source.MoveFirst(); !source.IsEOF(); source.MoveNext())
            ++count;
        m_progress->setRange(0, count);
        m_progress->setValue(0);

        CReaderImport run(m_conn);
        run.m_importExisting = existing;
        run.m_log = [this](const QString& t) { AppendLog(t); };
        run.m_progressPos = [this](int p) { m_progress->setValue(p); };
        run.m_progressStep = [this] { m_progress->setValue(m_progress->value() + 1); };
        // Names are checked before anything is written, and any non-zero result stops the run; the
        // box about equal names is shown only for a positive one. With existing readers allowed
        // the check is left out.
        if (!existing) {
            const int clash = run.CheckNames(source);
            if (clash != 0) {
                if (clash > 0)
                    VeyMessageBox(QStringLiteral("W danych do zaimportowania są czytelnicy o takich\r\nsamych "
                                                 "nazwiskach i imionach jak w bazie VEY Lumetra.\r\nNie można "
                                                 "kontynuować importu."));
                source.CloseSource();
                return;
            }
        }
        success = run.InsertAll(source) == CReaderImport::Result::Done;
    }();
    EnableControls(true);
    // After a finished import Start stays off, so the same window cannot import the file twice;
    // after a failed or cancelled run it is available again.
    if (success)
        m_start->setEnabled(false);
}
