#pragma once
// A server login made for one run only: a random name and password, no rights of its own (no superuser,
// no CREATEDB, no CREATEROLE), at most membership in the one role it acts as. A run that an administrator
// starts in a library database works through one that acts as the database's owner, and the restore
// writes an archive's contents through one without any membership: whatever the database's own code does
// in such a session (a trigger, a default, a check constraint) reaches that role only, never the
// administrator's login or the program's login. SET ROLE alone would not do: the database's code could
// RESET ROLE back to the session's login; here that leads to this login only.

#include <QString>

#include <functional>
#include <memory>

class CRunLogin {
public:
    // Runs one statement as a server administrator (on any database of the server).
    using AdminExec = std::function<bool(const QString& sql, QString* error)>;

    // Runs each statement on a connection of its own: a data source name with the login, or an ODBC
    // connection string ("Driver={...};...") that holds the login.
    static AdminExec Through(const QString& dsn, const QString& user = QString(), const QString& password = QString());

    CRunLogin() = default;
    CRunLogin(const CRunLogin&) = delete;
    CRunLogin& operator=(const CRunLogin&) = delete;
    // Drops the login when it is still there.
    ~CRunLogin() { (void)Drop(); }

    // Opens a lasting session of the administrator and runs one statement there; what it returns keeps
    // the session open (null: it failed).
    using MarkSession = std::function<std::shared_ptr<void>(const QString& sql, QString* error)>;
    // Where the run's lock is held when adminExec's session may not last the run.
    void SetMarkSession(const MarkSession& session) { m_markSession = session; }

    // How long a login stays valid after it is made, renewed or extended.
    static constexpr int kValidMinutes = 60;

    // Creates the login; memberOf (when given) is the role it may act as. adminExec is kept for Drop.
    // Logins of earlier runs that ended without dropping theirs are dropped first. The run holds a lock
    // keyed on its login's name until the login is dropped: on a lasting session of its own when adminExec
    // is one of Through's, otherwise on adminExec's session (which must then last the run).
    bool Create(const AdminExec& adminExec, const QString& memberOf, QString* error = nullptr);
    // A new password, a new validity and none of the settings the login may have given itself: after code
    // that ran in its session (ALTER ROLE on itself is all such code can do to it).
    bool Renew(QString* error = nullptr);
    // A new validity, before a connection made late in a long run.
    bool Extend(QString* error = nullptr);
    // The database the login works in: what it owns there is dropped with it (an administrator's statement
    // on that database).
    void SetDatabase(const AdminExec& inDatabase) { m_databaseExec = inDatabase; }
    // The login may log in no more, its password is gone, and every session of it has ended (each waited
    // for): nothing runs as it from here on but what an administrator starts. The login stays (with what
    // it owns) until Drop.
    bool Shut(QString* error = nullptr);
    // Drops the login: first it may log in no more and its sessions are ended (Shut), then what it owns in its
    // databases is dropped, then the login itself. True when it is gone; when it is not, it can no longer
    // log in and the next run drops it.
    bool Drop(QString* error = nullptr);
    // The statement that drops the logins of earlier runs that ended without dropping theirs: nobody holds
    // the lock keyed on the login's name (MarkKeySql) and it has no session.
    static QString DropStaleSql();
    // The key of the session-level advisory lock a run holds for as long as its login lives (login: an SQL
    // expression of the login's name).
    static QString MarkKeySql(const QString& login);
    bool IsCreated() const { return !m_user.isEmpty(); }
    const QString& User() const { return m_user; }
    const QString& Password() const { return m_password; }

private:
    bool Mark(const QString& user, QString* error);
    void Unmark();

    AdminExec m_adminExec;
    MarkSession m_markSession;
    std::shared_ptr<void> m_marked; // while set, the lock is held
    AdminExec m_databaseExec;
    QString m_user;
    QString m_password;
};
