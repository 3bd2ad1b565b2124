#pragma once
// A Z39.50 server of the tests on 127.0.0.1 at a free port: yaz-ztest (canned records; a term starting
// with digits gives that many hits; database "Slow5" answers late) or zebrasrv over a folder of ours
// (StartZebra: the packaged MARC 21 rules with the indexes the searches need).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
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
    static bool ZebraInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("zebrasrv")).isEmpty() && QFile::exists(ZebraTab() + "/marc21.abs"); }

    // Zebra over the records in dir/records: *.mrc in UTF-8, *.mrc8 in MARC-8, indexed afresh; *.nobrief in
    // UTF-8 without the brief element set the client asks for, so each comes back as the server's diagnostic.
    bool StartZebra(const QString& dir)
    {
        if (!WriteAbs(dir + "/marc21u.abs", "utf-8") || !WriteAbs(dir + "/marc21m8.abs", "marc8") ||
            !WriteAbs(dir + "/marc21nb.abs", "utf-8", false) || !QDir(dir).mkpath("reg"))
            return false;
        QFile cfg(dir + "/zebra.cfg");
        if (!cfg.open(QIODevice::WriteOnly))
            return false;
        cfg.write(QStringLiteral("profilePath: .:%1\nattset: bib1.att\nindex: icu.idx\nencoding: utf-8\n"
                                 "recordType.mrc: grs.marcxml.marc21u\nrecordType.mrc8: grs.marcxml.marc21m8\n"
                                 "recordType.nobrief: grs.marcxml.marc21nb\n"
                                 "register: reg:10M\n")
                      .arg(ZebraTab())
                      .toUtf8());
        cfg.close();
        return RunTool("zebraidx", {"-c", "zebra.cfg", "-l", "zebraidx.log", "init"}, dir)
               && RunTool("zebraidx", {"-c", "zebra.cfg", "-l", "zebraidx.log", "update", "records"}, dir)
               && Start("zebrasrv", {"-c", "zebra.cfg", "-l", "zebrasrv.log"}, dir);
    }

    // Runs a tool in dir to its end; its output into outFile when one is named.
    static bool RunTool(const QString& program, const QStringList& args, const QString& dir, const QString& outFile = QString())
    {
        QProcess p;
        p.setWorkingDirectory(dir);
        if (!outFile.isEmpty())
            p.setStandardOutputFile(outFile);
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString Host(const QString& database) const { return QStringLiteral("127.0.0.1:%1/%2").arg(QString::number(port), database); }

    qint64 pid() const { return m_process.processId(); }
    quint16 port = 0;

private:
    static QString ZebraTab() { return QStringLiteral("/usr/share/idzebra-2.0/tab"); }
    // The packaged MARC 21 rules with the record's encoding and the indexes the searches need.
    static bool WriteAbs(const QString& path, const QString& encoding, bool brief = true)
    {
        QFile in(ZebraTab() + QStringLiteral("/marc21.abs"));
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QString text = QStringLiteral("encoding ") + encoding + QLatin1Char('\n') + QString::fromUtf8(in.readAll());
        if (!brief)
            text.remove(QRegularExpression(QStringLiteral("\nesetname B[^\n]*")));
        text.replace(QRegularExpression(QStringLiteral("\nmelm 100\\s+author,author:p\n")),
                     QStringLiteral("\nmelm 100\t\tauthor,author:p,Personal-name\nmelm 020$a\t\tISBN,Identifier-standard\n"));
        QFile out(path);
        return text.contains(QStringLiteral("Personal-name")) && out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) > 0;
    }

    QProcess m_process;
};
