/*
 * Sets two main window hooks, which collect the settings, version text, connection and folder
 * their dialogs need at the moment of the call, not at installation.
 */
#include "BibExportFtpWiring.h"

#include "MainFrameServices.h"

#include "app/startup/CVEY2000App.h"
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "import/CBibExportDlg.h"
#include "import/CInternetImportDlg.h"

#include <QApplication>

void InstallBibExportFtpServices()
{
    FrameServices().exportDescriptions = [] {
        const CVEY2000App* app = CVEY2000App::Instance();
        // The installation's identifier in the 001 lines: a setting of the installation ([Eksport] "Instalacja").
        const QString installation = VeyApp().GetProfileString(QStringLiteral("Eksport"), QStringLiteral("Instalacja"));
        RunBibExportDialog(QApplication::activeWindow(), installation,
                           app ? app->m_dbVersionText : QStringLiteral("0.0"));
    };
    FrameServices().importFromInternet = [] {
        CVEY2000App* app = CVEY2000App::Instance();
        // Connects only when the bank is not connected yet. The result is not looked at: the
        // dialog opens either way and gets the connection in its present state.
        if (app && !VeyApp().m_bankConnection.IsConnected())
            app->ConnectBank();
        RunInternetImportDialog(nullptr, &VeyApp().m_bankConnection, VeyPaths::WorkingSubfolder(QStringLiteral("FTP")));
    };
}
