/*
 * Gives the settings pages one access point to the settings, connections and services of the
 * program. SettingsHost picks the installed host or the default one. In the default host some
 * calls go to a hook if one is set, others to the application object, with the application context
 * as the fallback.
 */
#include "CParamHost.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "CServerDlg.h"
#include "app/startup/CVEY2000App.h"
#include "db/VeyMessageBox.h"

#include <QMdiArea>
#include <QWidget>

namespace {
// Null selects the default host. Only the pointer is held here, so ownership stays with the
// caller.
CParamHost* g_installedHost = nullptr;
} // namespace

CParamHost& SettingsHost()
{
    // Created at the first call and kept to the end of the run, so hooks set on it survive while
    // another host is installed.
    static CParamHost defaultHost;
    return g_installedHost ? *g_installedHost : defaultHost;
}

void InstallSettingsHost(CParamHost* host)
{
    g_installedHost = host;
}

CParamHost::CParamHost() = default;
CParamHost::~CParamHost() = default;

CProgramSettings& CParamHost::Settings()
{
    // Without a settings object in the context, each call returns the same standalone one, so
    // changes last between calls. They are not carried over once the context has its own object.
    if (!VeyApp().m_settings) {
        static CProgramSettings standalone;
        return standalone;
    }
    return *VeyApp().m_settings;
}

CSQLConnection& CParamHost::MainConnection()
{
    return VeyApp().m_mainConnection;
}

CSQLConnection& CParamHost::RepositoryConnection()
{
    return VeyApp().m_repositoryConnection;
}

bool CParamHost::CloseAllDocuments(const QString& question)
{
    // The hook comes first and replaces the whole operation, including the question.
    if (closeAllDocuments)
        return closeAllDocuments(question);
    if (CVEY2000App* app = CVEY2000App::Instance())
        return app->CloseAllChildWindows(question);
    // Without the application object: the sub-windows of the main window's MDI area.
    auto* main = qobject_cast<QWidget*>(VeyApp().m_mainWindow);
    QMdiArea* area = main ? main->findChild<QMdiArea*>() : nullptr;
    // No main window, no MDI area and no open sub-window all count as nothing to close, so the
    // answer is true without asking.
    if (!area || area->subWindowList().isEmpty())
        return true;
    if (VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONWARNING) != Vey::IDYES)
        return false;
    area->closeAllSubWindows();
    return true;
}

void CParamHost::ReloadCirculationLists()
{
    if (reloadCirculationLists)
        reloadCirculationLists();
}

void CParamHost::GenerateReaderPasswords(QWidget* parent)
{
    if (generateReaderPasswords)
        generateReaderPasswords(parent);
}

void CParamHost::StartCardReader()
{
    if (startCardReader)
        startCardReader();
}

void CParamHost::StopCardReader()
{
    if (stopCardReader)
        stopCardReader();
}

bool CParamHost::RunInventoryBookDialog(QWidget* parent, CSQLConnection* connection, bool isNew, int bookId)
{
    // An unset hook gives false, the same as a cancelled dialog, so the caller sees no change.
    return runInventoryBookDialog ? runInventoryBookDialog(parent, connection, isNew, bookId) : false;
}

bool CParamHost::RunServerDialog(QWidget* parent, int serverId)
{
    // The connection comes from the virtual MainConnection, so a derived host that overrides only
    // that method also redirects this dialog.
    CServerDlg dlg(&MainConnection(), parent);
    dlg.m_nServerId = serverId;
    return dlg.exec() == QDialog::Accepted;
}

void CParamHost::RunQuickArchiveFilesDialog(QWidget* parent)
{
    if (runQuickArchiveFilesDialog)
        runQuickArchiveFilesDialog(parent);
}

int CParamHost::ChooseQuickArchiveFolder(QWidget* parent, const QString& currentFolder)
{
    // 0 stands for an unchanged folder, which is the right answer when no hook is set.
    return chooseQuickArchiveFolder ? chooseQuickArchiveFolder(parent, currentFolder) : 0;
}

bool CParamHost::RepositoryInUse()
{
    // The application object's flag takes precedence; the flag in the context counts only when no
    // such object exists.
    if (CVEY2000App* app = CVEY2000App::Instance())
        return app->m_repositoryFlag != 0;
    return VeyApp().m_repositoryFlag != 0;
}

bool CParamHost::ConnectRepository()
{
    if (CVEY2000App* app = CVEY2000App::Instance())
        return app->ConnectRepository();
    // Without the application object the repository connection is opened directly, and its result
    // is passed on.
    return RepositoryConnection().Open();
}
