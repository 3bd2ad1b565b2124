#include "StatisticsWiring.h"

#include "app/startup/CVEY2000App.h"
#include "circulation/CStatsDlg.h"
#include "circulation/CUDS.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "MainFrameServices.h"

void InstallStatisticsServices()
{
    FrameServices().showStatistics = [] {
        if (CUDS* uds = GetUDS())
            uds->ShowStatistics();
    };
    // The repository kinds are offered when the repository database exists and this library is
    // registered in it.
    CStatsDlg::RepositoryPresent() = [] {
        CVEY2000App* app = CVEY2000App::Instance();
        const CProgramSettings* s = VeyApp().m_settings;
        return app && s && s->m_nRepoSchoolId != 0 && app->HasRepositoryDatabase();
    };
    CStatsDlg::ConnectRepository() = [] {
        CVEY2000App* app = CVEY2000App::Instance();
        return app && app->ConnectRepository();
    };
}
