#pragma once
// The search of one Z39.50 server on a thread of its own: connect, search, fetch every record found, and
// after a broken link reconnect, search again and resume at the next record. Reconnecting is bounded
// (MaxReconnects attempts in a row that fetch nothing) and Stop ends fetching and reconnecting alike.
// The worker touches no widget: it reports through its signals, which reach the window's thread queued.

#include "CZ3950Client.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class CZ3950Worker : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxReconnects = 3;

    explicit CZ3950Worker(CZ3950Client::Server server, QObject* parent = nullptr);
    ~CZ3950Worker() override;

    // Starts the thread; false while one still runs.
    bool Start(const QString& host, const QString& pqf);
    // Ends the search at once: a call waiting for the server is cut short.
    void Stop();
    bool StopRequested() const { return m_stop; }
    bool Running() const { return m_running; }
    // Waits for the thread to end.
    void Wait();

    CZ3950Client::Server server() const { return m_server; }
    int timeoutSeconds = 30;
    // The page the user chose for the records (CZ3950Client::ChoosePage; 0: recognised), read at Start.
    int codePage = 0;
    // Counts of the last run (read after finished).
    int hits() const { return m_hits; }
    int fetched() const { return m_fetched; }

signals:
    void status(const QString& text);
    // A connection error, or a search that the link or the server ended short: the text for the message box.
    void connectionError(const QString& text);
    // damaged: the record came damaged and holds what could be read of it (CZ3950Client::LastRecordDamaged).
    void record(const QString& text, int fetched, int hits, bool damaged);
    // The run ended: true when every record (or every one before Stop) was fetched.
    void finished(bool complete, int fetched, int hits);

private:
    void Run(QString host, QString pqf);
    // Connects and searches; again: a reconnect after a broken link (false when it failed).
    bool SearchStep(CZ3950Client& client, const QString& host, const QString& pqf, bool again);
    // 0: done, 1: the link broke, 2: the server refused the records (its diagnostic is shown).
    int FetchLoop(CZ3950Client& client);
    // "Pobrano: " with the records fetched and the hits.
    QString FetchedText() const;

    CZ3950Client::Server m_server;
    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_hits{0};
    std::atomic<int> m_fetched{0};
    bool m_refused = false; // the last search got the server's diagnostic (worker thread only)
    std::mutex m_clientMutex;
    CZ3950Client* m_client = nullptr; // the running search's client, for Stop
};
