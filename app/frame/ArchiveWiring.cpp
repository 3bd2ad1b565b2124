/*
 * Connects the archive wizard and the backup dialogs to the start-up code, through one services
 * object, and to the administration code, through hook functions. Each backup, archive, deletion
 * or restore call makes a new CArchiveWizard, copies the caller's parameters into it and runs it,
 * so no wizard state passes from one call to the next. After a successful backup or restore only
 * the fast path is copied back to the caller; the quick archive and the deletion return a text and
 * a success flag instead.
 */
#include "ArchiveWiring.h"

#include "app/admin/AdminCommands.h"
#include "app/startup/CVEY2000App.h"
#include "app/startup/IStartupServices.h"
#include "backup/CArchiveReminderDlg.h"
#include "backup/CArchiveWizard.h"
#include "backup/CSqlErrorDlg.h"
#include "backup/PgTools.h"
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/CProgramSettings.h"

#include <QApplication>
#include <QWidget>

namespace {

CVolumeArchiveParams FromStartup(const CArchiveParams& p)
{
    CVolumeArchiveParams a;
    a.fastPath = p.fastPath;
    a.localPath = p.localPath;
    a.databaseName = p.databaseName;
    a.webCatalogueName = p.webCatalogueName;
    a.appName = p.appName;
    a.archivePrefix = p.programLogin;
    a.dataSource = p.dataSource;
    a.tempFolder = p.tempFolder;
    a.programVersion = p.programVersion;
    a.schemaVersion = p.schemaVersion;
    a.sqlUser = p.sqlUser;
    a.sqlPassword = p.sqlPassword;
    return a;
}

// Fills the same fields as FromStartup from differently named sources. A field added to
// CVolumeArchiveParams has to be filled in both functions, or one of the two ways into the wizard
// runs with its default.
CVolumeArchiveParams FromRestore(const RestoreParameters& p)
{
    CVolumeArchiveParams a;
    a.fastPath = p.fastBackupFolder;
    a.localPath = p.localArchiveFolder;
    a.databaseName = p.databaseName;
    a.webCatalogueName = p.webCatalogueDatabase;
    a.appName = p.applicationName;
    a.archivePrefix = p.programLogin;
    a.dataSource = p.dataSource;
    a.tempFolder = p.tempFolder;
    a.programVersion = p.programVersion;
    a.schemaVersion = p.schemaVersion;
    a.sqlUser = p.sqlUser;
    a.sqlPassword = p.sqlPassword;
    return a;
}

// The restore offered after a failed conversion has no parameters from its caller: those of the
// program's own database.
RestoreParameters DefaultRestoreParameters()
{
    RestoreParameters p;
    if (CProgramSettings* settings = VeyApp().m_settings)
        p.fastBackupFolder = settings->GetFastPath();
    p.localArchiveFolder = VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("LocalPath"));
    if (const CVEY2000App* app = CVEY2000App::Instance()) {
        p.databaseName = app->m_mainDbName;
        p.sqlUser = app->m_sqlUser;
        p.sqlPassword = app->m_sqlPassword;
    }
    // The data source is asked for the name only when there is no application object or its
    // database name is empty.
    if (p.databaseName.isEmpty())
        p.databaseName = PgTools::FromDataSource(p.dataSource, QString(), QString(), QString()).database;
    p.tempFolder = VeyPaths::WorkingSubfolder(QStringLiteral("TEMP")) + QLatin1Char('/');
    return p;
}

class ArchiveStartupServices : public IStartupServices {
public:
    bool RunBackup(CArchiveParams& params, QWidget* parent) override
    {
        CArchiveWizard wizard;
        wizard.m_params = FromStartup(params);
        if (!wizard.RunBackup(parent))
            return false;
        // Reached only on success, so a run that returned false leaves the caller's path as it
        // was.
        params.fastPath = wizard.m_params.fastPath;
        return true;
    }
    QString RunQuickArchive(const CArchiveParams& params, bool& succeeded) override
    {
        CArchiveWizard wizard;
        wizard.m_params = FromStartup(params);
        return wizard.RunQuickArchive(&succeeded);
    }
    QString DeleteOldQuickArchives(const CArchiveParams& params, const QString& date, bool& succeeded) override
    {
        CArchiveWizard wizard;
        wizard.m_params = FromStartup(params);
        return wizard.DeleteOldQuickArchives(date, &succeeded);
    }
    void RunArchiveReminder() override
    {
        CArchiveReminderDlg dlg(QApplication::activeWindow());
        dlg.exec();
    }
};

} // namespace

void InstallArchiveServices()
{
    // Static because only the address is handed over: the object has to live on after this
    // function returns.
    static ArchiveStartupServices services;
    SetStartupServices(&services);
    AdminServicesHooks& hooks = AdminServices();
    hooks.runRestoreWizard = [](QWidget* owner, RestoreParameters* params) {
        RestoreParameters defaults;
        // A null params is pointed at the local defaults, so the lines below serve both cases
        // without another check. The path written back at the end then goes into that local and is
        // dropped with it.
        if (!params) {
            defaults = DefaultRestoreParameters();
            params = &defaults;
        }
        CArchiveWizard wizard;
        wizard.m_params = FromRestore(*params);
        if (!wizard.RunRestore(owner))
            return false;
        params->fastBackupFolder = wizard.m_params.fastPath;
        return true;
    };
    hooks.showSqlError = [](const QString& text) { CSqlErrorDlg::Show(text, QApplication::activeWindow()); };
}
