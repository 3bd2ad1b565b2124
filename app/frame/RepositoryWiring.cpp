#include "RepositoryWiring.h"

#include "MainFrameServices.h"
#include "circulation/CUDS.h"
#include "db/AppContext.h"
#include "repository/CReadersImportDlg.h"

void InstallRepositoryServices()
{
    FrameServices().importReaders = [] {
        if (CUDS* uds = GetUDS())
            uds->CloseCirculationWindows();
        CReadersImportDlg dlg(nullptr, &VeyApp().m_mainConnection);
        dlg.exec();
    };
}
