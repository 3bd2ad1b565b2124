// VEY Lumetra: the main program.
#include "app/admin/CAdminSchemaUpgradeHost.h"
#include "app/frame/ArchiveWiring.h"
#include "app/startup/CCommandLine.h"
#include "app/startup/CVEY2000App.h"
#include "backup/ISchemaUpgradeHost.h"
#include "ui/ProgramUi.h"
#include "ui/VeyMessageBoxUi.h"

#include <QApplication>
#include <QLocale>

#include <memory>

namespace {

// A scheduler (cron, a systemd timer) starts the unattended jobs with no desktop. They show no window,
// so where no display is given they run on the offscreen platform instead of failing to start.
void PlatformForJobsWithoutWindows(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (CCommandLine::RunsWithoutWindows(arguments))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char** argv)
{
    PlatformForJobsWithoutWindows(argc, argv);
    auto polishDates = std::make_unique<ProgramUi::PolishToolkitDates>();
    QApplication qapp(argc, argv);
    polishDates.reset();
    QApplication::setApplicationName(QStringLiteral("VEYLumetra"));
    InstallWidgetMessageBoxes();
    // Qt's texts in Polish, the program's icon, data in labels as plain text; the login library's
    // dialogs, shown in this process, share them.
    ProgramUi::Prepare();
    // Numbers are shown the Polish way (decimal comma); dates are written by the program itself.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    CVEY2000App app;
    // The schema upgrade's dialogs (heading initialisation, description and index updates).
    SetSchemaUpgradeHost(&AdminSchemaUpgradeHost());
    // The backup and restore wizards, the quick archive and the SQL error dialog.
    InstallArchiveServices();
    // Stage one: nothing is undone when it fails; the process ends.
    if (!app.InitApplication())
        return app.m_stageOneExitCode;
    // Stage two: the main window.
    if (!app.InitInstance())
        return app.ExitInstance();
    const int code = qapp.exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
