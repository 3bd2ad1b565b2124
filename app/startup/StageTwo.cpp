// The members of the application object that belong to stage two: the instance initialisation and
// the exit (their work is CStageTwo's), the once-only database rebuild and the repository command.
#include "db/AppContext.h"
#include "CStageTwo.h"
#include "CVEY2000App.h"
#include "db/VeyMessageBox.h"

bool CVEY2000App::InitInstance()
{
    return CStageTwo::Make(*this).InitInstance();
}

int CVEY2000App::ExitInstance()
{
    CStageTwo* stage = CStageTwo::Of(this);
    if (!stage) {
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        return 0;
    }
    return stage->ExitInstance();
}

int CVEY2000App::RunDatabaseRebuild(bool subjectHeadings, bool personalHeadings, bool descriptions, bool copyNumbering)
{
    CStageTwo* stage = &CStageTwo::Make(*this);
    if (stage->m_rebuildDone)
        return 1;
    ShowStatus(false);
    // Done only once it has succeeded: a cancelled or failed rebuild is offered again.
    if (!stage->m_runRebuild || !stage->m_runRebuild(subjectHeadings, personalHeadings, descriptions, copyNumbering))
        return 0;
    stage->m_rebuildDone = true;
    return 1;
}

void CVEY2000App::OnRepositoryCreate()
{
    VeyMessageBox(QStringLiteral("Musisz utworzyć bazę ręcznie"));
}
