#include "ReviverRunner.h"

#include "db/AppPaths.h"
#include "db/VeyMessageBox.h"

#include <QFileInfo>
#include <QProcess>

#include <cerrno>

QString ReviverPath()
{
    const QString dir = qEnvironmentVariable("VEY_PROGRAM_DIR", VeyPaths::ProgramFolder());
    return dir + QStringLiteral("/reviver");
}

bool RunElevated(const QString& program, const QStringList& parameters, int& exitCode)
{
    // The setup program needs no raised rights here: it works through the database server's own roles.
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.start(program, parameters);
    if (!proc.waitForStarted(-1)) {
        const QFileInfo fi(program);
        exitCode = !fi.exists() ? ENOENT : !fi.isExecutable() ? EACCES : EIO;
        return false;
    }
    proc.waitForFinished(-1);
    exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : 0;
    return true;
}

int RunReviver(const QString& switchText)
{
    int code = 0;
    if (RunElevated(ReviverPath(), {switchText}, code))
        return code;
    if (code == EPERM)
        VeyMessageBox(QStringLiteral("Aby wykonać tą operację musisz uruchomić program jako administrator."));
    else
        VeyMessageBox(QStringLiteral("Błąd wykonania reviver.exe nr.: %1").arg(code));
    return -1;
}
