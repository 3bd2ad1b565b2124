/*
 * Runs a program to its end or its deadline, collecting its output in one buffer; the exit code is
 * not reported.
 */
#include "ExecCmd.h"

#include <QDeadlineTimer>
#include <QProcess>

QString ExecCmdError(const QString& message)
{
    return QStringLiteral("[ExecCmd] ERROR: ") + message + QLatin1Char('\n');
}

QString ExecCmd(const QString& commandLine, int timeoutMs)
{
    // No shell takes part, so pipes and redirections in the line reach the program as plain
    // arguments.
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty())
        return ExecCmdError(QStringLiteral("Unable to run process!"));
    const QString program = args.takeFirst();
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.setInputChannelMode(QProcess::ManagedInputChannel);
    proc.start(program, args, QIODevice::ReadOnly);
    if (!proc.waitForStarted(10000))
        return ExecCmdError(QStringLiteral("Unable to run process!"));

    // Read while the process runs: a full pipe would otherwise hold it up until the timeout.
    QByteArray out;
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                  : QDeadlineTimer(qint64(timeoutMs));
    while (proc.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            proc.kill();
            proc.waitForFinished(2000);
            break;
        }
        // Short waits let the loop recheck the process and the deadline: with 50 ms left it waits
        // at most 50, otherwise at most 200.
        const int slice = deadline.isForever() ? 200 : int(qBound(qint64(1), deadline.remainingTime(), qint64(200)));
        proc.waitForReadyRead(slice);
        out += proc.readAll();
    }
    // Picks up what arrived between the last read and the end of the process.
    out += proc.readAll();
    return QString::fromLocal8Bit(out);
}
