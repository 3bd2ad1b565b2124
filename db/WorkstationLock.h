#pragma once
// The workstations on one database and the maintenance jobs that must have it alone (the database
// rebuild, the index update). Every workstation holds a shared lock of the server for as long as its
// main connection is open; a job takes the same lock exclusively for its whole run. So a job starts only
// when no other workstation works on the database (and names those that do), and a workstation that
// starts meanwhile is kept out until the job has ended: no save waits for a job and then meets what the
// job replaced. The locks belong to the connections: a program that ends or loses its link leaves them.

#include <QString>
#include <QStringList>

class CSQLConnection;

namespace WorkstationLock {

enum JoinResult { JoinFailed = -1, KeptOut = 0, Joined = 1 };

// Marks the connection as a workstation on its database, now and at every later open of the connection
// (CSQLConnection::Open joins again). KeptOut while a job has the database alone.
int Join(CSQLConnection* connection, QString* error = nullptr);
// Whether the connection has joined: CSQLConnection::Open then joins again after each new link, and an
// open while a job has the database alone fails with KeptOutMessage. Forget (another data source, the
// connection's end) makes it no workstation.
bool HasJoined(const CSQLConnection* connection);
void Forget(const CSQLConnection* connection);
// The text a workstation kept out shows.
QString KeptOutMessage();

// Takes the database alone for a job on this connection. False when other workstations are on it (each
// named in others: its computer, login and start) or when the lock cannot be asked for (error).
bool TakeAlone(CSQLConnection* connection, QStringList* others, QString* error = nullptr);
// Gives the database back to the workstations (the lock of TakeAlone; a Join of the connection stays).
void Release(CSQLConnection* connection);
// The refusal of a job while others work: the job's name and the workstations.
QString InUseMessage(const QString& job, const QStringList& others);

// The database alone for a job while the object lives (TakeAlone, then Release).
class Alone {
public:
    Alone(CSQLConnection* connection, const QString& job);
    ~Alone();
    Alone(const Alone&) = delete;
    Alone& operator=(const Alone&) = delete;
    bool Taken() const { return m_taken; }
    // Why not: the workstations on the database (InUseMessage), or the server's text.
    const QString& Error() const { return m_error; }

private:
    CSQLConnection* m_connection;
    bool m_taken = false;
    QString m_error;
};

} // namespace WorkstationLock
