/*
 * Runs one export behind a wait message. A single-shot timer started in the constructor gives the
 * message time to appear, then the export runs in the GUI thread and its outcome becomes the
 * dialog's result code. The Excel path takes its rows from a grid and the Word path builds a
 * document from the database; both then ask for a name, write the file and report through one
 * shared last step. The public fields must be filled before the timer fires, as the export reads
 * them at that point. Two flags, for a running and for a finished export, decide whether the
 * dialog may be closed.
 */
#include "COfficeExportDlg.h"

#include "db/AppContext.h"
#include "COfficeExport.h"
#include "CVEYStatGrid.h"
#include "db/VeyMessageBox.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {
COfficeExportDlg::SaveNameHook& Hook()
{
    // One hook is shared by all dialogs. It is created empty at the first use, and an empty hook
    // means that the real save dialog is shown.
    static COfficeExportDlg::SaveNameHook hook;
    return hook;
}
} // namespace

COfficeExportDlg::SaveNameHook COfficeExportDlg::SetSaveNameHook(SaveNameHook hook)
{
    // Taken out before the overwrite, so that a caller can restore it later by passing the
    // returned value back in.
    SaveNameHook previous = Hook();
    Hook() = std::move(hook);
    return previous;
}

COfficeExportDlg::COfficeExportDlg(int target, QWidget* parent) : QDialog(parent), m_target(target)
{
    setWindowTitle(QStringLiteral("Eksport..."));
    m_message = new QLabel(GetMessageText(), this);
    m_message->setObjectName(QStringLiteral("message"));
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPixelSize(12);
    bold.setBold(true);
    m_message->setFont(bold);
    m_message->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &COfficeExportDlg::OnTimer);
    // The second counts from construction, but the timeout is delivered only once an event loop
    // runs, such as the one in exec().
    m_timer.start();
}

COfficeExportDlg::~COfficeExportDlg() = default;

QString COfficeExportDlg::GetMessageText() const
{
    // Any target other than TargetExcel counts as Word, here as in RunExport.
    return m_target == TargetExcel ? QStringLiteral("Proszę czekać - trwa tworzenie dokumentu Microsoft Excel")
                                   : QStringLiteral("Proszę czekać - trwa tworzenie dokumentu Microsoft Word");
}

void COfficeExportDlg::OnTimer()
{
    m_timer.stop();
    const bool ok = RunExport();
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

bool COfficeExportDlg::RunExport()
{
    // A direct call before the timeout cancels the pending one, so the export does not run a
    // second time.
    m_timer.stop();
    // The save dialog and the message boxes run event loops of their own, so a close request can
    // arrive in mid-export. On a repeated call m_done is already true, and this flag alone holds
    // the dialog open.
    m_running = true;
    const bool ok = m_target == TargetExcel ? ExportExcel() : ExportWord();
    m_running = false;
    m_done = true;
    return ok;
}

// A request to close the dialog before the export has run is ignored.
void COfficeExportDlg::reject()
{
    if (m_running || !m_done)
        return;
    QDialog::reject();
}

void COfficeExportDlg::closeEvent(QCloseEvent* event)
{
    // Same condition as in reject(), which does not see this event unless the base handler is
    // called.
    if (m_running || !m_done) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Sets m_FilePath only on success; after a cancel or an empty name the earlier path stays.
bool COfficeExportDlg::AskFileName(const QString& filter, const QString& suffix)
{
    QString path;
    int result;
    if (Hook()) {
        result = Hook()(filter, suffix, &path);
    } else {
        QFileDialog dialog(this, QString(), QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(suffix);
        result = dialog.exec();
        if (result == QDialog::Accepted)
            path = dialog.selectedFiles().value(0);
    }
    if (result != QDialog::Accepted)
        return false;
    if (path.isEmpty()) {
        VeyMessageBox(QStringLiteral("You must enter the name of saving file!"));
        return false;
    }
    // Needed for names from the hook, which bypass the dialog's default suffix. "list" becomes
    // "list.xlsx", while "list.old" already has a suffix and stays as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    m_FilePath = path;
    return true;
}

// A written file is opened with the desktop's handler; a failed write is reported.
bool COfficeExportDlg::Written(bool ok, const QString& error)
{
    if (!ok) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
        // taken for a placeholder.
        VeyMessageBox(QStringLiteral("Nie udało się zapisać pliku \"%1\".\n%2").arg(m_FilePath, error),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    // The result of opening is not looked at: the file is written, so the export counts as done
    // even if no program takes it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_FilePath));
    return true;
}

bool COfficeExportDlg::ExportExcel()
{
    // Without a grid the list is empty, and the export still goes on with no rows.
    const QList<QStringList> rows = m_pGrid ? COfficeExport::GridCells(*m_pGrid) : QList<QStringList>();
    if (!AskFileName(QStringLiteral("Skoroszyt Microsoft Excel (*.xlsx)"), QStringLiteral("xlsx")))
        return false;
    QString error;
    const bool ok = COfficeExport::WriteXlsx(m_FilePath, rows, &error);
    return Written(ok, error);
}

bool COfficeExportDlg::ExportWord()
{
    COfficeExport::Document doc;
    COfficeExport::StatementOptions options;
    options.statementId = m_StatementId;
    options.statementName = m_StatementName;
    options.sortColumn = m_SortColumn;
    options.ascending = m_Ascending != 0;
    options.includeSummary = m_IncludeSummary != 0;
    options.includeCopies = m_IncludeCopies != 0;
    QString error;
    // The database is read before the name is asked for, so a failed read ends here without a save
    // dialog.
    if (!COfficeExport::BuildStatementDocument(VeyApp().m_mainConnection, options, doc, &error)) {
        VeyMessageBox(QStringLiteral("Błąd odczytu danych z bazy.\n\n") + error.trimmed(), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    if (!AskFileName(QStringLiteral("Dokument Microsoft Word (*.docx)"), QStringLiteral("docx")))
        return false;
    int leftOut = 0;
    const bool ok = COfficeExport::WriteDocx(m_FilePath, doc, &error, &leftOut);
    // Shown before the document opens; dropped characters are a warning and leave the result true.
    if (ok && leftOut > 0)
        VeyMessageBox(QStringLiteral("Znaków, których dokument Word nie może zawierać (znaków sterujących i niedozwolonych), "
                                     "nie zapisano w dokumencie (znaków: %1).")
                          .arg(leftOut),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
    return Written(ok, error);
}
