/*
 * Runs the backup and restore wizards and the unattended archive jobs for the rest of the program.
 * Each wizard run builds its dialog and pages as locals, lets Prepare hand them the parameters,
 * and blocks in exec. The caller's m_params change only after a finished run, when the list page's
 * copy is taken back. The two quick archive calls open no wizard and work on a CArchiveDatabase
 * made from m_params.
 */
#include "CArchiveWizard.h"

#include "CArchiveDatabase.h"
#include "CBackupPages.h"
#include "CRestorePages.h"
#include "CWizardDlg.h"

#include "db/AppContext.h"
#include "db/VeyMessageBox.h"

#include <QDir>

namespace {

// Pages and template numbers are parallel lists: the iterator moves on once per page and nothing
// compares the lengths, so both must have the same count and order.
void Prepare(CWizardDlg& wizard, const CVolumeArchiveParams& params, std::initializer_list<CWizardPage*> pages,
             std::initializer_list<int> templates)
{
    wizard.m_params = params;
    wizard.m_engine.SetVersions(200, params.programVersion, params.schemaVersion);
    wizard.m_engine.SetParams(params);
    wizard.m_engine.SetWorkFolder(params.tempFolder);
    // The floppy drive's mount point (INI [Archiwizacja] "FloppyPath").
    wizard.m_engine.SetRemovableMediaFolder(
        VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("FloppyPath"), QStringLiteral("/media/floppy")));
    QDir().mkpath(params.tempFolder);
    auto id = templates.begin();
    for (CWizardPage* page : pages) {
        page->m_params = params;
        wizard.AddPage(page, *id++);
    }
}

} // namespace

CArchiveWizard::CArchiveWizard() = default;
CArchiveWizard::~CArchiveWizard() = default;

bool CArchiveWizard::RunBackup(QWidget* parent)
{
    CWizardDlg wizard(parent);
    wizard.SetPlaceholderId(1010);
    CBackupIntroPage intro;
    CQuickArchiveListPage list;
    CQuickArchiveRunPage run;
    CQuickArchiveDonePage done;
    // The order matters: CQuickArchiveRunPage::OnPageShown takes the folder from GetPage(1), so
    // the list page has to stay second.
    Prepare(wizard, m_params, {&intro, &list, &run, &done}, {407, 438, 440, 441});
    if (wizard.exec() != CWizardDlg::kFinish)
        return false;
    // OnSetFolder writes the chosen folder into the list page's own copy, which is why that copy
    // is the one returned.
    m_params = list.m_params;
    return true;
}

bool CArchiveWizard::RunRestore(QWidget* parent)
{
    CWizardDlg wizard(parent);
    wizard.SetPlaceholderId(1010);
    CRestoreIntroPage intro;
    CRestoreSourcePage source;
    CFloppyReadPage floppy;
    CFolderReadPage folder;
    CRestoreProgressPage progress;
    CQuickRestoreListPage quickList;
    CQuickRestoreRunPage quickRun;
    CRestoreDonePage done;
    CQuickRestoreDonePage quickDone;
    Prepare(wizard, m_params, {&intro, &source, &floppy, &folder, &progress, &quickList, &quickRun, &done, &quickDone},
            {414, 434, 419, 429, 418, 436, 437, 420, 442});
    if (wizard.exec() != CWizardDlg::kFinish)
        return false;
    VeyMessageBox(QStringLiteral("Odtwarzanie bazy zostało zakończone pomyślnie."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    m_params = quickList.m_params;
    return true;
}

QString CArchiveWizard::RunQuickArchive(bool* succeeded)
{
    CArchiveDatabase run(m_params);
    // Unattended: no window may wait for an answer.
    run.m_notify = [&run](const QString& text, unsigned flags) {
        run.m_log.WriteLine(text);
        return Vey::DefaultAnswer(flags);
    };
    run.m_showSqlError = [](const QString&) {};
    QString report;
    const int result = run.RunQuickArchive(report, true);
    // A QuickUnchecked result also reports false here, although an archive was written.
    if (succeeded)
        *succeeded = result == CArchiveDatabase::QuickOk;
    return report;
}

QString CArchiveWizard::DeleteOldQuickArchives(const QString& date, bool* succeeded)
{
    CArchiveDatabase run(m_params);
    return run.DeleteOldQuickArchives(date, succeeded);
}
