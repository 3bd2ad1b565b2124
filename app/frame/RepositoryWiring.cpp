#include "RepositoryWiring.h"

#include "CMainFrame.h"
#include "MainFrameServices.h"
#include "app/startup/CVEY2000App.h"
#include "circulation/CUDS.h"
#include "db/AppContext.h"
#include "repository/CLstRep.h"
#include "repository/CReadersImportDlg.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {
// The one repository window of the main frame, while it is open.
QPointer<QMdiSubWindow> g_repositoryFrame;
}

void InstallRepositoryServices(CMainFrame& frame)
{
    FrameServices().importReaders = [] {
        if (CUDS* uds = GetUDS())
            uds->CloseCirculationWindows();
        CReadersImportDlg dlg(nullptr, &VeyApp().m_mainConnection);
        dlg.exec();
    };
    FrameServices().openRepository = [&frame] {
        QMdiArea* area = frame.MdiArea();
        if (!area)
            return;
        if (!g_repositoryFrame) {
            auto* view = new CLstRep(nullptr, &VeyApp().m_repositoryConnection, &VeyApp().m_mainConnection, [] {
                CVEY2000App* app = CVEY2000App::Instance();
                return app ? app->ConnectRepository() : VeyApp().m_repositoryConnection.Open();
            });
            view->m_userId = [] {
                const CVEY2000App* app = CVEY2000App::Instance();
                return app ? app->m_userId : 0;
            };
            QMdiSubWindow* sub = area->addSubWindow(view);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            view->setAttribute(Qt::WA_DeleteOnClose);
            g_repositoryFrame = sub;
            sub->show();
            view->OnInitialUpdate();
        }
        area->setActiveSubWindow(g_repositoryFrame);
    };
}
