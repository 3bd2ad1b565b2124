#pragma once
// A Z39.50 server of the tests on 127.0.0.1 at a free port: yaz-ztest (canned records; a term starting
// with digits gives that many hits; database "Slow5" answers late) or zebrasrv over a folder of ours.

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class Z3950TestServer {
public:
    ~Z3950TestServer() { Stop(); }

    bool Start(const QString& program, const QStringList& argsBeforeAddress, const QString& workingDir = QString())
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port = probe.serverPort();
        probe.close();
        if (!workingDir.isEmpty())
            m_process.setWorkingDirectory(workingDir);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, argsBeforeAddress + QStringList{QStringLiteral("tcp:127.0.0.1:%1").arg(port)});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200))
                return true;
            if (m_process.state() != QProcess::Running)
                return false;
            QTest::qWait(50);
        }
        return false;
    }
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString Host(const QString& database) const { return QStringLiteral("127.0.0.1:%1/%2").arg(port).arg(database); }

    qint64 pid() const { return m_process.processId(); }
    quint16 port = 0;

private:
    QProcess m_process;
};
