/*
 * Fills the repository and reader-import hooks with lambdas that look up the controller when a
 * command runs, so a missing controller makes the command do nothing. Two hooks live on the
 * controller itself, the import dialog and the window factory, so the controller must exist before
 * this installer runs.
 */
#include "RepositoryWiring.h"

#include "CMainFrame.h"
#include "MainFrameServices.h"
#include "app/startup/CVEY2000App.h"
#include "circulation/CUDS.h"
#include "circulation/CUDSWindows.h"
#include "db/AppContext.h"
#include "repository/CLstRep.h"
#include "repository/CReadersImportDlg.h"

#include <QMdiSubWindow>

void InstallRepositoryServices(CMainFrame& frame)
{
    // The command "Import czytelników" is the controller's; the dialog it runs is the repository's.
    FrameServices().importReaders = [] {
        if (CUDS* uds = GetUDS())
            uds->ImportReaders();
    };
    if (CUDS* uds = GetUDS())
        uds->m_readerImportDialog = [] {
            CReadersImportDlg dlg(nullptr, &VeyApp().m_mainConnection);
            dlg.exec();
        };
    // The repository window is one of the lending desk's windows: the controller opens and keeps it.
    if (CUDS* uds = GetUDS())
        uds->Windows().m_repositoryTemplate.factory = [](int) -> QWidget* {
            // The view gets both connections and a callback that opens the repository through the
            // application object, or directly when there is none.
            auto* view = new CLstRep(nullptr, &VeyApp().m_repositoryConnection, &VeyApp().m_mainConnection, [] {
                CVEY2000App* app = CVEY2000App::Instance();
                return app ? app->ConnectRepository() : VeyApp().m_repositoryConnection.Open();
            });
            view->m_userId = [] {
                const CVEY2000App* app = CVEY2000App::Instance();
                return app ? app->m_userId : 0;
            };
            return view;
        };
    FrameServices().openRepository = [] {
        CUDS* uds = GetUDS();
        if (!uds)
            return;
        CUDSWindows& w = uds->Windows();
        // Read before OpenRepository, which may fill m_repository. The initial update then runs
        // for a window made by this call, not for one that was already open.
        const bool opening = !w.m_repository;
        uds->OpenRepository();
        if (opening && w.m_repository)
            if (auto* view = dynamic_cast<CLstRep*>(w.m_repository->widget()))
                view->OnInitialUpdate();
    };
}
