#include "ReviverRunner.h"

#include "db/AppPaths.h"
#include "db/VeyMessageBox.h"

#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>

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
    if (proc.exitStatus() != QProcess::NormalExit) {
        // Ended by a signal: the code holds the signal's number, never a success.
        exitCode = proc.exitCode() > 0 ? -proc.exitCode() : -SIGKILL;
        return true;
    }
    exitCode = proc.exitCode();
    return true;
}

int RunReviver(const QString& switchText)
{
    int code = 0;
    if (RunElevated(ReviverPath(), {switchText}, code)) {
        if (code >= 0)
            return code;
        // It crashed: whatever it was to repair may be half done.
        VeyMessageBox(QStringLiteral("Program reviver przerwał pracę z powodu błędu (sygnał %1: %2).")
                          .arg(QString::number(-code), QString::fromLocal8Bit(strsignal(-code))));
        return -1;
    }
    if (code == EPERM)
        VeyMessageBox(QStringLiteral("Aby wykonać tą operację musisz uruchomić program jako administrator."));
    else
        VeyMessageBox(QStringLiteral("Błąd wykonania reviver.exe nr.: %1").arg(code));
    return -1;
}
