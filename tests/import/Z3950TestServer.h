#pragma once
// A Z39.50 server of the tests on 127.0.0.1 at a free port: yaz-ztest (canned records; a term starting
// with digits gives that many hits; database "Slow5" answers late) or zebrasrv over a folder of ours
// (StartZebra: the packaged MARC 21 rules with the indexes the searches need). Z3950TestProxy stands
// between a client and such a server and damages the records it forwards.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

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
    // UTF-8 without the brief element set the client asks for, so each comes back as the server's diagnostic;
    // files of the extensions in pages in those encodings (iconv's names). The server sends each record's
    // bytes as they are in its file.
    bool StartZebra(const QString& dir, const QList<QPair<QString, QString>>& pages = {})
    {
        if (!WriteAbs(dir + "/marc21u.abs", "utf-8") || !WriteAbs(dir + "/marc21m8.abs", "marc8") ||
            !WriteAbs(dir + "/marc21nb.abs", "utf-8", false) || !QDir(dir).mkpath("reg"))
            return false;
        QString types;
        for (const auto& [extension, encoding] : pages) {
            if (!WriteAbs(dir + "/marc21" + extension + ".abs", encoding))
                return false;
            types += QStringLiteral("recordType.%1: grs.marcxml.marc21%1\n").arg(extension);
        }
        QFile cfg(dir + "/zebra.cfg");
        if (!cfg.open(QIODevice::WriteOnly))
            return false;
        cfg.write(QStringLiteral("profilePath: .:%1\nattset: bib1.att\nindex: icu.idx\nencoding: utf-8\n"
                                 "recordType.mrc: grs.marcxml.marc21u\nrecordType.mrc8: grs.marcxml.marc21m8\n"
                                 "recordType.nobrief: grs.marcxml.marc21nb\n%2"
                                 "register: reg:10M\n")
                      .arg(ZebraTab(), types)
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

// A proxy on 127.0.0.1 at a free port in front of a server's port, run by the test thread's event loop.
// What the server sends is forwarded one whole message (BER element) at a time, after every occurrence of
// a damaged byte sequence has been put in place of the sound one (of the same length, so that the
// message's lengths hold).
class Z3950TestProxy : public QObject {
public:
    ~Z3950TestProxy() override
    {
        // The links end with the proxy (their handlers hold them).
        for (const auto& pair : m_pairs) {
            QObject::disconnect(pair->client, nullptr, nullptr, nullptr);
            QObject::disconnect(&pair->server, nullptr, nullptr, nullptr);
            pair->client->abort();
            pair->server.abort();
        }
    }

    bool Start(quint16 serverPort)
    {
        m_serverPort = serverPort;
        QObject::connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_listener.nextPendingConnection())
                Link(client);
        });
        if (!m_listener.listen(QHostAddress::LocalHost, 0))
            return false;
        port = m_listener.serverPort();
        return true;
    }
    QString Host(const QString& database) const { return QStringLiteral("127.0.0.1:%1/%2").arg(QString::number(port), database); }
    // Every later occurrence of sound in the server's messages becomes damaged.
    void Damage(const QByteArray& sound, const QByteArray& damaged)
    {
        Q_ASSERT(sound.size() == damaged.size());
        m_rules.push_back({sound, damaged});
    }

    quint16 port = 0;

private:
    struct Rule {
        QByteArray sound, damaged;
    };
    struct Pair {
        QTcpSocket* client = nullptr;
        QTcpSocket server;
        QByteArray pending; // the server's bytes of a message not yet whole
    };

    void Link(QTcpSocket* client)
    {
        auto pair = std::make_shared<Pair>();
        pair->client = client;
        client->setParent(this);
        QObject::connect(client, &QTcpSocket::readyRead, this, [pair] { pair->server.write(pair->client->readAll()); });
        QObject::connect(&pair->server, &QTcpSocket::connected, this, [pair] { pair->server.write(pair->client->readAll()); });
        QObject::connect(&pair->server, &QTcpSocket::readyRead, this, [this, pair] {
            pair->pending += pair->server.readAll();
            for (qsizetype whole; (whole = MessageLength(pair->pending)) > 0;) {
                QByteArray message = pair->pending.left(whole);
                pair->pending.remove(0, whole);
                for (const Rule& rule : m_rules)
                    message.replace(rule.sound, rule.damaged);
                pair->client->write(message);
            }
        });
        QObject::connect(client, &QTcpSocket::disconnected, this, [pair] { pair->server.disconnectFromHost(); });
        QObject::connect(&pair->server, &QTcpSocket::disconnected, this, [pair] { pair->client->disconnectFromHost(); });
        m_pairs.push_back(pair);
        pair->server.connectToHost(QHostAddress::LocalHost, m_serverPort);
    }

    // The length of the BER element that the bytes begin with; 0 while it is not whole.
    static qsizetype MessageLength(const QByteArray& b)
    {
        qsizetype at = 1;
        if (b.isEmpty())
            return 0;
        if ((b.at(0) & 0x1F) == 0x1F)
            while (at < b.size() && (b.at(at++) & 0x80)) {
            }
        if (at >= b.size())
            return 0;
        const auto first = static_cast<unsigned char>(b.at(at++));
        qsizetype length = first;
        if (first & 0x80) {
            const int digits = first & 0x7F;
            if (at + digits > b.size())
                return 0;
            length = 0;
            for (int i = 0; i < digits; ++i)
                length = length * 256 + static_cast<unsigned char>(b.at(at++));
        }
        return at + length <= b.size() ? at + length : 0;
    }

    QTcpServer m_listener;
    quint16 m_serverPort = 0;
    std::vector<Rule> m_rules;
    std::vector<std::shared_ptr<Pair>> m_pairs;
};
