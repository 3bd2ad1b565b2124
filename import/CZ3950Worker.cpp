#include "CZ3950Worker.h"

#include <chrono>

CZ3950Worker::CZ3950Worker(CZ3950Client::Server server, QObject* parent) : QObject(parent), m_server(server) {}

CZ3950Worker::~CZ3950Worker()
{
    Stop();
    Wait();
}

void CZ3950Worker::Stop()
{
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_clientMutex);
    if (m_client)
        m_client->Interrupt();
}

bool CZ3950Worker::Start(const QString& host, const QString& pqf)
{
    if (m_running)
        return false;
    Wait();
    m_stop = false;
    m_running = true;
    m_hits = 0;
    m_fetched = 0;
    m_thread = std::make_unique<std::thread>([this, host, pqf] { Run(host, pqf); });
    return true;
}

void CZ3950Worker::Wait()
{
    if (m_thread && m_thread->joinable())
        m_thread->join();
    m_thread.reset();
}

bool CZ3950Worker::SearchStep(CZ3950Client& client, const QString& host, const QString& pqf, bool again)
{
    if (m_server == CZ3950Client::NationalLibrary)
        emit status(QStringLiteral("Łączę...   ") + host);
    client.timeoutSeconds = timeoutSeconds;
    client.ChoosePage(codePage);
    const int error = client.Connect(host);
    if (error != 0) {
        // The message names the server and, where the link could not be made, the network's reason.
        const QString text =
            again || m_stop
                ? CZ3950Client::ErrorText(error, m_server)
                : CZ3950Client::ConnectErrorText(error, m_server, host,
                                                 client.LastErrorIsDiagnostic() ? client.LastErrorText()
                                                                                : CZ3950Client::UnreachableReason(host, 5000));
        emit status(text);
        // A failed reconnect is only shown in the status line: the worker tries again or gives up. A
        // connect that Stop cut short is no error.
        if (!again && !m_stop)
            emit connectionError(text);
    } else {
        emit status(QStringLiteral("Połączony"));
    }
    if ((again || m_stop) && error != 0)
        return false;
    // The first search is sent all the same: after a connection error the hits become 0.
    emit status(QStringLiteral("Szukam..."));
    const int hits = client.Search(pqf);
    m_refused = false;
    if (const int searchError = client.LastError(); searchError != 0) {
        const QString text = client.LastErrorText();
        emit status(text);
        // The server answered with a diagnostic: the link is sound, the search found nothing, and the
        // diagnostic stays in the status line.
        m_refused = error == 0 && client.LastErrorIsDiagnostic();
        if (again)
            return false;
        // Errors of the link itself (a timeout, a lost connection) are shown like those of the connect.
        if (error == 0 && !m_refused && !m_stop && searchError >= 10000 && searchError < 11000)
            emit connectionError(text);
    }
    m_hits = hits;
    return error == 0 && client.LastError() == 0;
}

int CZ3950Worker::FetchLoop(CZ3950Client& client)
{
    const int hits = m_hits;
    emit status(QStringLiteral("Pobieram znalezione opisy: %1 / %2").arg(QString::number(m_fetched.load()), QString::number(hits)));
    QString diagnostic;
    for (int position = m_fetched; position < hits; ++position) {
        const std::optional<QString> text = client.Record(position);
        if (!text) {
            // The server refused the records with its diagnostic: the link is sound, asking again would
            // be refused again.
            if (client.LastErrorIsDiagnostic()) {
                emit status(client.LastErrorText());
                return 2;
            }
            emit status(QStringLiteral("Połączenie zerwane"));
            return 1;
        }
        ++m_fetched;
        // A record the server replaced by its diagnostic is no description: no row, the diagnostic shown.
        if (text->isEmpty() && client.LastErrorIsDiagnostic())
            diagnostic = client.LastErrorText();
        else
            emit record(*text, m_fetched, hits, client.LastRecordDamaged());
        emit status(QStringLiteral("Pobieram znalezione opisy: %1 / %2").arg(QString::number(m_fetched.load()), QString::number(hits)));
        if (m_stop)
            break;
    }
    emit status(FetchedText());
    if (!diagnostic.isEmpty())
        emit status(diagnostic);
    return 0;
}

QString CZ3950Worker::FetchedText() const
{
    return QStringLiteral("Pobrano: %1 / %2").arg(QString::number(m_fetched.load()), QString::number(m_hits.load()));
}

void CZ3950Worker::Run(QString host, QString pqf)
{
    CZ3950Client client(m_server);
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        m_client = &client;
    }
    SearchStep(client, host, pqf, false);
    bool complete = true;
    int attempts = 0;
    while (!m_refused) {
        const int before = m_fetched;
        const int fetch = FetchLoop(client);
        if (fetch == 0)
            break;
        if (fetch == 2) {
            complete = false;
            // Ended short by the server, not by the user: the reason is said, with what was fetched.
            if (!m_stop)
                emit connectionError(QStringLiteral("Serwer nie wydał pozostałych opisów, wyszukiwanie nie zostało dokończone.\n")
                                     + client.LastErrorText() + QLatin1Char('\n') + FetchedText());
            break;
        }
        if (m_fetched > before)
            attempts = 0;
        // The link broke: search again and resume at the next record, a bounded number of times in a
        // row, and never after Stop.
        bool again = false;
        while (!m_stop && attempts < MaxReconnects) {
            ++attempts;
            if (SearchStep(client, host, pqf, true)) {
                again = true;
                break;
            }
            for (int waited = 0; waited < 500 && !m_stop; waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!again) {
            complete = false;
            const QString counts = FetchedText();
            emit status(counts);
            // Ended short by the link, not by the user: the reason is said, with what was fetched.
            if (!m_stop) {
                const QString text = QStringLiteral("Połączenie z serwerem zostało zerwane, wyszukiwanie nie zostało dokończone.\n") + counts;
                emit connectionError(m_server == CZ3950Client::Patron ? QStringLiteral("Patron - ") + text : text);
            }
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        m_client = nullptr;
    }
    client.Close();
    m_running = false;
    emit finished(complete, m_fetched, m_hits);
}
