#pragma once
// A relay on 127.0.0.1 between a connection of the program and the test cluster that cuts the link at
// the next COMMIT once armed: before the server gets it (nothing is stored), or once the server has
// answered it (stored, but the answer never reaches the program). Every other connection, and every
// one after the cut, is relayed whole. The data sources it serves ask for no SSL, so it reads the
// protocol's messages as they go.

#include "tests/support/TestDb.h"

#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

class CommitCut {
public:
    enum Mode { BeforeCommit, AfterCommit };

    explicit CommitCut(Mode mode) : m_mode(mode)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listen, 8) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~CommitCut()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::thread& t : m_relays)
            t.join();
    }

    bool ok() const { return m_port != 0; }
    void Arm() { m_armed = true; }
    bool HasCut() const { return m_cut; }

    // The connection string of a database of the test cluster, through the relay.
    QString ConnectionString(const QString& database) const
    {
        QString s = TestDb::ConnectionString(database);
        s.replace(QStringLiteral("Servername=") + qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1")) + QLatin1Char(';'),
                  QStringLiteral("Servername=127.0.0.1;"));
        s.replace(QStringLiteral("Port=") + qEnvironmentVariable("PGPORT", QStringLiteral("5432")) + QLatin1Char(';'),
                  QStringLiteral("Port=") + QString::number(m_port) + QLatin1Char(';'));
        s.replace(QStringLiteral("SSLmode=prefer"), QStringLiteral("SSLmode=disable"));
        return s;
    }

private:
    static quint32 Be32(const QByteArray& b, qsizetype at)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }

    static bool SendAll(int fd, const char* data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    // A simple query or a parse message whose statement is a COMMIT (not one that only names the word,
    // as "READ COMMITTED" of a new session's settings).
    static bool IsCommit(const QByteArray& message)
    {
        QByteArray text;
        if (message.at(0) == 'Q')
            text = message.mid(5);
        else if (message.at(0) == 'P')
            text = message.mid(message.indexOf('\0', 5) + 1); // after the statement's name
        else
            return false;
        return text.trimmed().toUpper().startsWith("COMMIT");
    }

    void AcceptLoop()
    {
        for (;;) {
            const int client = accept(m_listen, nullptr, nullptr);
            if (client < 0 || m_stop) {
                if (client >= 0)
                    close(client);
                return;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_relays.emplace_back([this, client] { Relay(client); });
        }
    }

    void Relay(int client)
    {
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(qEnvironmentVariableIntValue("PGPORT")));
        inet_pton(AF_INET, qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1")).toLatin1().constData(), &a.sin_addr);
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(client);
            if (server >= 0)
                close(server);
            return;
        }
        QByteArray up, down;
        bool started = false;  // the start-up packet went by; typed messages follow
        bool commitSent = false;
        char buf[65536];
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!m_stop) {
            const int n = poll(fds, 2, 100);
            if (n < 0)
                break;
            if (n == 0)
                continue;
            if (fds[1].revents) {
                const ssize_t r = read(server, buf, sizeof buf);
                if (r <= 0)
                    break;
                if (!commitSent) {
                    if (!SendAll(client, buf, r))
                        break;
                } else {
                    // After the COMMIT went up: pass the answers on until the one that tells it was done.
                    down.append(buf, r);
                    bool done = false;
                    while (down.size() >= 5 && down.size() >= 1 + qsizetype(Be32(down, 1))) {
                        const qsizetype size = 1 + qsizetype(Be32(down, 1));
                        if (down.at(0) == 'C' && down.mid(5, 6) == "COMMIT") {
                            done = true;
                            break;
                        }
                        if (!SendAll(client, down.constData(), size))
                            break;
                        down.remove(0, size);
                    }
                    if (done) {
                        m_cut = true;
                        break;
                    }
                }
            }
            if (fds[0].revents) {
                const ssize_t r = read(client, buf, sizeof buf);
                if (r <= 0)
                    break;
                up.append(buf, r);
                bool cutNow = false;
                for (;;) {
                    qsizetype size = 0;
                    bool commit = false;
                    if (!started) {
                        if (up.size() < 8 || up.size() < qsizetype(Be32(up, 0)))
                            break;
                        size = Be32(up, 0);
                        const quint32 code = Be32(up, 4);
                        started = !(size == 8 && (code == 80877103u || code == 80877104u));
                    } else {
                        if (up.size() < 5 || up.size() < 1 + qsizetype(Be32(up, 1)))
                            break;
                        size = 1 + qsizetype(Be32(up, 1));
                        commit = m_armed && IsCommit(up.left(size));
                    }
                    if (commit && m_mode == BeforeCommit) {
                        m_armed = false;
                        m_cut = true;
                        cutNow = true;
                        break;
                    }
                    if (commit) {
                        m_armed = false;
                        commitSent = true;
                    }
                    if (!SendAll(server, up.constData(), size)) {
                        cutNow = true;
                        break;
                    }
                    up.remove(0, size);
                }
                if (cutNow)
                    break;
            }
        }
        close(client);
        close(server);
    }

    Mode m_mode;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false}, m_armed{false}, m_cut{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::list<std::thread> m_relays;
};
