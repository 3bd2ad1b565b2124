#pragma once
// One upgrade of a library's schema at a time. Every way the program changes a library's schema (the
// command-line update, the start-up's version check, the check after a restore) holds the library's
// upgrade lock for the whole of it, taken before it reads the version: a lock of the database server on
// the library's database (a session-level advisory lock) held by a session opened for it alone. The
// server gives it to one session of that database at a time, whatever the session's login (a superuser's
// too) and whenever the library's other sessions were opened; it goes with its session, so a run that is
// killed lets it go. The upgrade driver works only on a database whose lock its own process holds.

#include <QString>

#include <functional>
#include <memory>

class CSQLConnection;
class Logger;

namespace UpgradeLock {

enum Wait { AtOnce, UntilFree };

class Hold {
public:
    // Takes the lock of the library that `like` names (its data source or connection text, login and
    // database; `like` need not be open) on a session of its own. When this process holds it already
    // (found through `open`, an open connection to the library's database, when given), the hold is that
    // one's and ends with it. Where the library has no room for another session (single-user mode), it is
    // taken on `open` and let go at the hold's end. AtOnce: a lock another session holds is not waited for (Busy). UntilFree: it
    // is waited for; `waiting` is called with the holder's description about every half second meanwhile,
    // and ends the wait when it returns false (Busy, Cancelled).
    Hold(const CSQLConnection& like, CSQLConnection* open, Wait wait,
         const std::function<bool(const QString& holder)>& waiting = {});
    ~Hold();
    // Lets the lock go before the hold's end (before a question or a message of the upgrade, for which no
    // other upgrade of the library waits); nothing when it is not held here.
    void Release();
    // The wait was ended by `waiting`.
    bool Cancelled() const { return m_cancelled; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    bool Taken() const { return m_taken; }
    // Another session holds the lock (AtOnce); Holder() describes it.
    bool Busy() const { return m_busy; }
    const QString& Holder() const { return m_holder; }
    // Why the lock could not be asked for (no session, the server's text); empty when Taken or Busy. State:
    // the SQLSTATE of a session that could not be opened ("28000": the login refused).
    const QString& Error() const { return m_error; }
    const QString& State() const { return m_state; }
    // The database the lock is of (empty until it is known).
    const QString& Database() const { return m_database; }

private:
    std::unique_ptr<CSQLConnection> m_session; // the session holding the lock; none when nested
    CSQLConnection* m_open = nullptr;          // the open connection holding it, where it had no room for one
    qint64 m_backend = 0;
    bool m_taken = false;
    bool m_busy = false;
    bool m_cancelled = false;
    QString m_holder;
    QString m_error;
    QString m_state;
    QString m_database;
};

// True when this process holds the upgrade lock of the database the connection works on. False, with
// the reason in error, when it does not or when that cannot be read.
bool HeldFor(CSQLConnection* connection, QString* error = nullptr);

// A step of the upgrade library runs on the library's own connection, whose transaction this process
// cannot check against the lock: while it runs, the upgrade marks it on its connection to the library (a
// shared lock of the server that the connection holds), made before the upgrade lock is checked for the
// step and kept until the step has returned. An upgrade that takes the lock after this one lost it waits
// for every mark to go before it reads the version (AwaitEarlierSteps), so the step ends, committed or
// not, before the version is read again.
class StepMark {
public:
    explicit StepMark(CSQLConnection* library);
    ~StepMark();
    StepMark(const StepMark&) = delete;
    StepMark& operator=(const StepMark&) = delete;

    bool Made() const { return m_made; }
    // Why the mark could not be made.
    const QString& Error() const { return m_error; }

private:
    CSQLConnection* m_library;
    bool m_made = false;
    QString m_error;
};

// On a connection to the library (one that reads its tables, never an administrator's own session), once
// the lock is taken and before the version is read: waits until every step of the upgrade library marked
// running (StepMark) has returned, and until the transaction that wrote the version row last has ended. A
// step whose upgrade lost its lock, or whose program was killed while the server still ran or committed
// it, goes on on the server after the lock it was taken under has gone: its commit lands later, and a
// version read before that would make the step run twice. A wait is logged. False, with the reason in
// error, when that cannot be read.
bool AwaitEarlierSteps(CSQLConnection* library, Logger& log, QString* error = nullptr);

// What a second upgrade of the library says when it ends at once: the database, and who holds it.
QString BusyText(const QString& database, const QString& holder);

} // namespace UpgradeLock
