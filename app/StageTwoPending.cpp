// Stage two until the main frame is in place: a plain main window.
#include "AppContext.h"
#include "CVEY2000App.h"
#include "CWaitDlg.h"

#include <QMainWindow>

bool CVEY2000App::InitInstance()
{
    m_mainWindow = new QMainWindow;
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose);
    m_mainWindow->setWindowTitle(QStringLiteral("VEY Lumetra"));
    VeyApp().m_mainWindow = m_mainWindow;
    m_mainWindow->showMaximized();
    if (m_waitDlg)
        m_waitDlg->hide();
    return true;
}

int CVEY2000App::ExitInstance()
{
    VeyApp().m_mainConnection.Close();
    VeyApp().m_bankConnection.Close();
    return 0;
}
