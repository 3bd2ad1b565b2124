#pragma once
// A vsftpd on 127.0.0.1 for the tests of the import from the descriptions server: anonymous, read-only,
// serving a folder of the test with "opisy" and "hos" below it. Started on a free port, stopped with the
// object.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

class FtpTestServer {
public:
    FtpTestServer()
    {
        m_dir.setAutoRemove(true);
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther |
                                                QFile::ReadGroup | QFile::ExeGroup);
        QDir(m_dir.path()).mkpath(QStringLiteral("root/opisy"));
        QDir(m_dir.path()).mkpath(QStringLiteral("root/hos"));
        QDir(m_dir.path()).mkpath(QStringLiteral("empty"));
    }
    ~FtpTestServer() { Stop(); }

    QString Root() const { return m_dir.filePath(QStringLiteral("root")); }
    void Put(const QString& relative, const QByteArray& data) const
    {
        QFile f(QDir(Root()).filePath(relative));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(data);
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // extraConfig: more vsftpd settings, e.g. "port_enable=NO\n" for a server that takes passive connections only.
    bool Start(const QString& extraConfig = QString())
    {
        m_port = FreePort();
        const int pasv = FreePort();
        QFile conf(m_dir.filePath(QStringLiteral("vsftpd.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(QStringLiteral("listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                                  "anonymous_enable=YES\nno_anon_password=YES\nanon_root=%2\nlocal_enable=NO\n"
                                  "write_enable=NO\npasv_address=127.0.0.1\npasv_min_port=%3\npasv_max_port=%3\n"
                                  "secure_chroot_dir=%4\nseccomp_sandbox=NO\n")
                       .arg(QString::number(m_port), Root(), QString::number(pasv), m_dir.filePath(QStringLiteral("empty")))
                       .toUtf8());
        conf.write(extraConfig.toUtf8());
        conf.close();
        m_process.start(QStringLiteral("vsftpd"), {conf.fileName()});
        if (!m_process.waitForStarted(3000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
            if (s.waitForConnected(200))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return false;
    }
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(2000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
    }

private:
    static int FreePort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/vey-ftp-XXXXXX")};
    QProcess m_process;
    int m_port = 0;
};

// A misbehaving FTP server of our own (tests/import/fake_ftp.py): it announces one size for every file
// and sends another number of bytes, and logs every command it gets. Stopped with the object.
class FakeFtpServer {
public:
    ~FakeFtpServer()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    // listingBytes > 0: the listing repeats one line until about that many bytes are sent.
    // listing: the bytes of every listing as they stand (listingBytes then unused).
    bool Start(qint64 announcedSize, qint64 sentBytes, qint64 listingBytes = 0, const QByteArray& listing = QByteArray())
    {
        m_log = m_dir.filePath(QStringLiteral("commands.log"));
        QString listingFile;
        if (!listing.isEmpty()) {
            listingFile = m_dir.filePath(QStringLiteral("listing.txt"));
            QFile f(listingFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(listing) != listing.size())
                return false;
        }
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(VEY_SOURCE_DIR "/tests/import/fake_ftp.py"), m_log,
                         QString::number(announcedSize), QString::number(sentBytes), QString::number(listingBytes),
                         listingFile});
        if (!m_process.waitForStarted(3000) || !m_process.waitForReadyRead(5000))
            return false;
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }
    QString Address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }
    // The commands received so far, in order ("PASS ***" for the password).
    QStringList Commands() const
    {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_log;
    int m_port = 0;
};

