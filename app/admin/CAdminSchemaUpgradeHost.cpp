/*
 * Runs the maintenance dialogs for the schema upgrade and turns their outcome into 1 for done and
 * 0 for anything else. The host's methods pass on to the free functions here or to the application
 * object, so the start-up and the upgrade steps share the same dialogs.
 */
#include "CAdminSchemaUpgradeHost.h"

#include "CDatabaseInitDlg.h"
#include "CDatabaseInitJob.h"
#include "CDatabaseUpdateDlg.h"
#include "CDatabaseUpdateJob.h"
#include "CIndexRebuildDlg.h"
#include "CIndexRebuildJob.h"
#include "app/startup/CVEY2000App.h"

int RunHeadingInitialisationDialog(CSQLConnection& connection, int value)
{
    CDatabaseInitDlg dlg;
    dlg.m_connection = &connection;
    dlg.m_expected = value;
    dlg.exec();
    return dlg.Outcome() == CDatabaseInitJob::Done ? 1 : 0;
}

int RunDescriptionUpdateDialog(int mode)
{
    CDatabaseUpdateDlg dlg;
    dlg.m_mode = mode;
    dlg.exec();
    return dlg.Outcome() == CDatabaseUpdateJob::Done ? 1 : 0;
}

int RunIndexUpdateDialog()
{
    CIndexRebuildDlg dlg;
    dlg.exec();
    return dlg.Outcome() == CIndexRebuildJob::Done ? 1 : 0;
}

int CAdminSchemaUpgradeHost::RunIndexRebuildDialog()
{
    return RunIndexUpdateDialog();
}

int CAdminSchemaUpgradeHost::RunDatabaseInitDialog(int mode)
{
    // This opens the description update dialog, not the heading initialisation.
    return RunDescriptionUpdateDialog(mode);
}

int CAdminSchemaUpgradeHost::RunDatabaseRebuild(bool descriptions, bool subjectHeadings, bool formalHeadings, bool holdings)
{
    CVEY2000App* app = CVEY2000App::Instance();
    // The order of the arguments changes here: descriptions come first in this method but third in
    // the application's. Without an application object the answer is 0, not done.
    return app ? app->RunDatabaseRebuild(subjectHeadings, formalHeadings, descriptions, holdings) : 0;
}

CAdminSchemaUpgradeHost& AdminSchemaUpgradeHost()
{
    static CAdminSchemaUpgradeHost host;
    return host;
}
