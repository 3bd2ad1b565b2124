// VEY Lumetra: the main program.
#include "CVEY2000App.h"
#include "CWaitDlg.h"
#include "VeyMessageBoxUi.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VEYLumetra"));
    InstallWidgetMessageBoxes();
    // Numbers are shown the Polish way (decimal comma); dates are written by the program itself.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    CVEY2000App app;
    if (!app.InitApplication())
        return -1;
    // The main window of the run.
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("VEY Lumetra"));
    main.showMaximized();
    if (app.m_waitDlg)
        app.m_waitDlg->hide();
    return qapp.exec();
}
