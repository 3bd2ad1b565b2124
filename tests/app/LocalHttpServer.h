#pragma once
// A local HTTP server for the notice tests: Python's http.server over a temporary folder, bound to
// 127.0.0.1 on a free port, stopped when the object goes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

class LocalHttpServer {
public:
    LocalHttpServer()
    {
        for (int attempt = 0; attempt < 5 && !m_ready; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                continue;
            m_port = probe.serverPort();
            probe.close();
            m_process.setStandardOutputFile(QProcess::nullDevice());
            m_process.setStandardErrorFile(QProcess::nullDevice());
            m_process.start(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), m_root.path(), QString::number(m_port)});
            if (!m_process.waitForStarted(5000))
                continue;
            for (int i = 0; i < 100 && !m_ready && m_process.state() == QProcess::Running; ++i) {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, m_port);
                m_ready = s.waitForConnected(100);
                if (!m_ready)
                    QThread::msleep(50);
            }
            if (!m_ready) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    ~LocalHttpServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    bool ok() const { return m_ready; }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Writes a file below the served folder.
    bool put(const QString& path, const QByteArray& bytes) const
    {
        const QString full = m_root.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

private:
    QTemporaryDir m_root;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ready = false;
};
