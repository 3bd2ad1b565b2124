#pragma once
// A proxy of the PostgreSQL protocol on 127.0.0.1 between the program's sessions and the test cluster, that
// makes one statement of an import fail as the server or the network would: the statements the sessions
// send after Arm are counted (each simple query of the driver, without the driver's own savepoints), and
// the chosen one is refused by the server with a chosen SQLSTATE, or its link is ended before it reaches
// the server, or after the server answered it (the answer lost), or the server is stopped there (every
// link ended and no new one taken until Restart). Several faults may be armed at once, each at a
// statement counted among all, or among those of its class (ClassOf: the third batch's COMMIT is the
// third COMMIT however many records the batches before held). The sessions reach it through
// ConnectionString.

#include "db/CSQLConnection.h"
#include "tests/support/LoopbackListener.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

class StatementFaultProxy {
public:
    enum class Kind {
        Refuse,     // the server refuses the statement (state)
        Cut,        // the link ends before the statement reaches the server
        AnswerLost, // the server runs the statement, the link ends before its answer comes back
        ServerDown, // the server stops before the statement: every link ends, none is taken until Restart
    };

    StatementFaultProxy(const QString& host, quint16 port) : m_upstreamHost(host), m_upstreamPort(port)
    {
        Listen(0);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~StatementFaultProxy()
    {
        m_quit = true;
        {
            std::lock_guard lock(m_mutex);
            if (m_listen >= 0)
                ::shutdown(m_listen, SHUT_RDWR);
        }
        m_acceptor.join();
        EndLinks();
        for (std::thread& t : m_pumps)
            t.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }

    // Every kind, with its name for a test's rows.
    static std::vector<std::pair<Kind, const char*>> Kinds()
    {
        return {{Kind::Refuse, "refused"}, {Kind::Cut, "link ended"}, {Kind::AnswerLost, "answer lost"}, {Kind::ServerDown, "server stopped"}};
    }

    // A proxy of the test cluster (PGHOST, PGPORT).
    StatementFaultProxy()
        : StatementFaultProxy(qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1")), quint16(qEnvironmentVariableIntValue("PGPORT")))
    {
    }

    // A connection of the program sent through the proxy while this lives (Opened: its link made there),
    // and straight to the server again afterwards.
    class Route {
    public:
        Route(const StatementFaultProxy& proxy, CSQLConnection& connection) : m_connection(connection), m_direct(connection.m_dsn)
        {
            m_connection.Close();
            m_connection.SetDSN(proxy.ConnectionString(m_direct));
            m_opened = m_connection.Open();
        }
        ~Route()
        {
            m_connection.Close();
            m_connection.SetDSN(m_direct);
            (void)m_connection.Open();
        }
        Route(const Route&) = delete;
        Route& operator=(const Route&) = delete;
        bool Opened() const { return m_opened; }

    private:
        CSQLConnection& m_connection;
        const QString m_direct;
        bool m_opened = false;
    };

    quint16 Port() const { return m_port; }

    // The connection string given, to the proxy and without encryption (the proxy reads what passes).
    QString ConnectionString(QString upstream) const
    {
        upstream.replace(QRegularExpression(QStringLiteral("Port=[0-9]+")), QStringLiteral("Port=%1").arg(m_port));
        upstream.replace(QRegularExpression(QStringLiteral("SSLmode=[a-z-]+"), QRegularExpression::CaseInsensitiveOption),
                         QStringLiteral("SSLmode=disable"));
        return upstream;
    }

    // A statement that fails: the at-th of all statements counted (cls empty) or of those of the class cls.
    struct Fault {
        QString cls;
        int at = 0;
        Kind kind = Kind::Refuse;
        QString state;
    };

    // The class of a statement: its text before its first quote, each run of digits as "#", cut to 60
    // characters ("SAVEPOINT vey_catalog_#", "COMMIT", "SELECT array_to_string(pg_temp.vey_import_batch(").
    static QString ClassOf(const QString& statement)
    {
        const qsizetype quote = statement.indexOf(QLatin1Char('\''));
        QString text = quote >= 0 ? statement.left(quote) : statement;
        text.replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("#"));
        return text.trimmed().left(60);
    }
    // How many statements of the same class as the at-th (from 1) came up to it, it included.
    static int OccurrenceOf(const QStringList& statements, qsizetype at)
    {
        const QString cls = ClassOf(statements.at(at - 1));
        int n = 0;
        for (qsizetype i = 0; i < at; ++i)
            n += ClassOf(statements.at(i)) == cls ? 1 : 0;
        return n;
    }

    // From now on the statements are counted (from 1); the one numbered at fails as kind says (0: none).
    void Arm(int at, Kind kind = Kind::Refuse, const QString& state = QString())
    {
        Arm(at > 0 ? QList<Fault>{Fault{QString(), at, kind, state}} : QList<Fault>{});
    }
    // From now on the statements are counted; each fault fails its statement once.
    void Arm(const QList<Fault>& faults)
    {
        std::lock_guard lock(m_mutex);
        m_statements.clear();
        m_classCounts.clear();
        m_faults = faults;
        m_firedFaults.assign(size_t(faults.size()), false);
        m_armed = true;
    }
    void Disarm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
        m_faults.clear();
        m_firedFaults.clear();
    }
    // The statements the work sends, counted with none failing.
    QStringList Counted(const std::function<void()>& work)
    {
        Arm(0);
        work();
        return Statements();
    }
    // The statements counted since Arm, as the sessions sent them.
    QStringList Statements() const
    {
        std::lock_guard lock(m_mutex);
        return m_statements;
    }
    // Whether every fault armed has failed its statement.
    bool Fired() const
    {
        std::lock_guard lock(m_mutex);
        return !m_firedFaults.empty() && std::all_of(m_firedFaults.cbegin(), m_firedFaults.cend(), [](bool f) { return f; });
    }
    // Whether the i-th fault armed (from 0) has failed its statement.
    bool Fired(qsizetype i) const
    {
        std::lock_guard lock(m_mutex);
        return i >= 0 && size_t(i) < m_firedFaults.size() && m_firedFaults.at(size_t(i));
    }
    bool Down() const { return m_down; }
    // The server is back: links are taken again.
    void Restart() { m_down = false; }

    // The refusal that stands for the statement: it fails with the state and the words given; a COMMIT
    // fails as one whose deferred check failed (the transaction is undone, the session is out of it).
    static QString Refusal(const QString& statement, const QString& state, const QString& words)
    {
        const QString raise = QStringLiteral("DO $vey_fault$BEGIN RAISE EXCEPTION '%1' USING ERRCODE = '%2'; END$vey_fault$").arg(words, state);
        const QString upper = statement.trimmed().toUpper();
        if (upper == QLatin1String("COMMIT") || upper == QLatin1String("END"))
            return QStringLiteral("ROLLBACK;") + raise;
        return raise;
    }
    // The words of a refusal by the proxy.
    static QString Words(const QString& state) { return QStringLiteral("odmowa testowa %1").arg(state); }

private:
    struct Link {
        int client = -1;
        int server = -1;
    };

    void Listen(quint16 port)
    {
        m_listen = ListenOnLoopback(port, 64);
        if (m_listen < 0)
            qFatal("StatementFaultProxy: cannot listen");
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }

    void AcceptLoop()
    {
        while (!m_quit) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0) {
                if (m_quit)
                    return;
                continue;
            }
            if (m_down) {
                // A stopped server takes no link.
                ::close(client);
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(m_upstreamPort);
            ::inet_pton(AF_INET, m_upstreamHost.toLatin1().constData(), &a.sin_addr);
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(server);
                ::close(client);
                continue;
            }
            auto link = std::make_shared<Link>(Link{client, server});
            std::lock_guard lock(m_mutex);
            m_links.push_back(link);
            m_pumps.emplace_back([this, link] { Pump(*link); });
        }
    }

    void EndLinks()
    {
        std::lock_guard lock(m_mutex);
        for (const auto& link : m_links) {
            ::shutdown(link->client, SHUT_RDWR);
            ::shutdown(link->server, SHUT_RDWR);
        }
    }

    static bool SendAll(int fd, const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // The driver's own parts of a simple query: its transaction's start and the savepoints of its statement
    // rollback, before the program's statement.
    static qsizetype DriverPrefix(const QByteArray& query)
    {
        static const std::regex prefix("^(BEGIN;|RELEASE _EXEC_SVP_[0-9a-fA-Fx]+;|SAVEPOINT _EXEC_SVP_[0-9a-fA-Fx]+;)+");
        std::cmatch m;
        if (std::regex_search(query.constData(), query.constData() + query.size(), m, prefix))
            return m.length(0);
        return 0;
    }
    static bool DriverOnly(const QByteArray& statement)
    {
        return statement.isEmpty() || statement.startsWith("ROLLBACK TO _EXEC_SVP_") || statement.startsWith("RELEASE _EXEC_SVP_")
               || statement.startsWith("SAVEPOINT _EXEC_SVP_");
    }

    enum class Action { Pass, Refuse, Cut, AnswerLost };

    // A query from a session: counted, and what becomes of it.
    Action Query(QByteArray& body)
    {
        const QByteArray query = body.left(body.size() - 1); // without its NUL
        const qsizetype driver = DriverPrefix(query);
        const QByteArray statement = query.mid(driver);
        std::lock_guard lock(m_mutex);
        if (!m_armed || DriverOnly(statement))
            return Action::Pass;
        const QString text = QString::fromUtf8(statement);
        m_statements << text;
        const QString cls = ClassOf(text);
        const int ofClass = ++m_classCounts[cls];
        qsizetype hit = -1;
        for (qsizetype i = 0; i < m_faults.size() && hit < 0; ++i) {
            const Fault& f = m_faults.at(i);
            if (!m_firedFaults.at(size_t(i)) && (f.cls.isEmpty() ? m_statements.size() == f.at : f.cls == cls && ofClass == f.at))
                hit = i;
        }
        if (hit < 0)
            return Action::Pass;
        m_firedFaults[size_t(hit)] = true;
        const Fault& fault = m_faults.at(hit);
        switch (fault.kind) {
        case Kind::Refuse:
            body = query.left(driver) + Refusal(text, fault.state, Words(fault.state)).toUtf8() + '\0';
            return Action::Refuse;
        case Kind::Cut:
            return Action::Cut;
        case Kind::AnswerLost:
            return Action::AnswerLost;
        case Kind::ServerDown:
            m_down = true;
            return Action::Cut;
        }
        return Action::Pass;
    }

    void Pump(Link link)
    {
        QByteArray fromClient, fromServer;
        bool started = false;       // the startup message has passed
        int singleBytes = 0;        // answers of one byte the server owes (to an encryption request)
        bool dropAnswer = false;    // the answer of the statement is held back; the link ends after it
        char buffer[65536];
        const auto close = [&] {
            ::shutdown(link.client, SHUT_RDWR);
            ::shutdown(link.server, SHUT_RDWR);
        };
        for (;;) {
            if (m_down && !dropAnswer) {
                close();
                break;
            }
            pollfd fds[2] = {{link.client, POLLIN, 0}, {link.server, POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0)
                break;
            if (fds[0].revents) {
                const ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    close();
                    break;
                }
                fromClient.append(buffer, n);
                bool ended = false;
                for (;;) {
                    if (!started) {
                        if (fromClient.size() < 8)
                            break;
                        const qint32 len = qFromBigEndian<qint32>(fromClient.constData());
                        if (fromClient.size() < len)
                            break;
                        const qint32 code = qFromBigEndian<qint32>(fromClient.constData() + 4);
                        if (code == 80877103 || code == 80877104)
                            ++singleBytes;
                        else
                            started = true;
                        SendAll(link.server, fromClient.left(len));
                        fromClient.remove(0, len);
                        continue;
                    }
                    if (fromClient.size() < 5)
                        break;
                    const qint32 len = qFromBigEndian<qint32>(fromClient.constData() + 1);
                    if (fromClient.size() < 1 + len)
                        break;
                    const char type = fromClient.at(0);
                    QByteArray body = fromClient.mid(5, len - 4);
                    fromClient.remove(0, 1 + len);
                    Action action = Action::Pass;
                    if (type == 'Q')
                        action = Query(body);
                    if (action == Action::Cut) {
                        ended = true;
                        break;
                    }
                    QByteArray message(1, type);
                    message.append(4, '\0');
                    qToBigEndian<qint32>(qint32(body.size() + 4), message.data() + 1);
                    message += body;
                    SendAll(link.server, message);
                    if (action == Action::AnswerLost)
                        dropAnswer = true;
                }
                if (ended) {
                    close();
                    break;
                }
            }
            if (fds[1].revents) {
                const ssize_t n = ::recv(link.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    close();
                    break;
                }
                if (!dropAnswer) {
                    // Messages are passed on as they come; only a held answer is read to its end.
                    if (singleBytes > 0 && fromServer.isEmpty()) {
                        // The one byte of an answer to an encryption request (refused: 'N').
                        --singleBytes;
                    }
                    SendAll(link.client, QByteArray(buffer, n));
                    continue;
                }
                fromServer.append(buffer, n);
                bool answered = false;
                while (fromServer.size() >= 5) {
                    const qint32 len = qFromBigEndian<qint32>(fromServer.constData() + 1);
                    if (fromServer.size() < 1 + len)
                        break;
                    const char type = fromServer.at(0);
                    fromServer.remove(0, 1 + len);
                    if (type == 'Z') {
                        answered = true;
                        break;
                    }
                }
                if (answered) {
                    // The link ends with the answer unsent.
                    close();
                    break;
                }
            }
        }
        std::lock_guard lock(m_mutex);
        for (auto it = m_links.begin(); it != m_links.end(); ++it)
            if ((*it)->client == link.client) {
                m_links.erase(it);
                break;
            }
        ::close(link.client);
        ::close(link.server);
    }

    QString m_upstreamHost;
    quint16 m_upstreamPort = 0;
    quint16 m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_down{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_pumps;
    std::vector<std::shared_ptr<Link>> m_links;
    mutable std::mutex m_mutex;
    QStringList m_statements;
    QHash<QString, int> m_classCounts;
    QList<Fault> m_faults;
    std::vector<bool> m_firedFaults;
    bool m_armed = false;
};
