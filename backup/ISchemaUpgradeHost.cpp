/*
 * Supplies default answers for the schema upgrade steps that need the application, and runs the
 * setup program. SchemaUpgradeHost() returns the installed host or, when none is set, a default
 * whose dialogs only write a log line and return 1. The default reviver update does run, through
 * RunSetupProgram.
 */
#include "ISchemaUpgradeHost.h"

#include "CSchemaUpgrade.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

#include <QFileInfo>
#include <QProcess>

namespace {

ISchemaUpgradeHost g_defaultHost;
ISchemaUpgradeHost* g_host = nullptr;

void LogSkipped(const QString& what)
{
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(QStringLiteral("[Upgrade] %1: brak okna programu").arg(what));
}

} // namespace

ISchemaUpgradeHost::~ISchemaUpgradeHost() = default;

int ISchemaUpgradeHost::RunIndexRebuildDialog()
{
    LogSkipped(QStringLiteral("Aktualizacja indeksów"));
    return 1;
}

int ISchemaUpgradeHost::RunDatabaseInitDialog(int mode)
{
    LogSkipped(QStringLiteral("Aktualizacja bazy (%1)").arg(mode));
    return 1;
}

int ISchemaUpgradeHost::RunDatabaseRebuild(bool, bool, bool, bool)
{
    LogSkipped(QStringLiteral("Przebudowa bazy"));
    return 1;
}

bool ISchemaUpgradeHost::RunReviverUpdateTo108()
{
    const int code = RunSetupProgram(QStringLiteral("-UPDATETO108"));
    if (code == 0)
        return true;
    // A setup program that is missing or cannot start gives -1, which then appears here as the
    // error number.
    VeyMessageBox(QStringLiteral("Błąd aktualizacji bazy danych nr %1").arg(code), Vey::MB_OK | Vey::MB_ICONERROR);
    return false;
}

ISchemaUpgradeHost& SchemaUpgradeHost()
{
    return g_host ? *g_host : g_defaultHost;
}

void SetSchemaUpgradeHost(ISchemaUpgradeHost* host)
{
    // The host is not owned: it must live until it is replaced or reset with null.
    g_host = host;
}

int RunSetupProgram(const QString& switchText)
{
    const QString program = SchemaUpgrade::ProgramFolder() + QStringLiteral("/reviver");
    if (!QFileInfo(program).isExecutable())
        return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments({switchText});
    process.setWorkingDirectory(SchemaUpgrade::ProgramFolder());
    // The child writes to this process's own output, so no pipe can fill up while waitForFinished
    // blocks without a time limit.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return -1;
    process.waitForFinished(-1);
    // exitCode() means nothing after a crash, so that case gives -1 too.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}
