#pragma once
// The consistency check of the main database ("Systemowe sprawdzenie bazy..."), through the server's
// amcheck extension: every B-tree index is checked against its table (bt_index_check with all heap
// tuples) and every table's pages (verify_heapam). The extension is not a trusted one: the administrator
// part of the set-up, of the schema upgrade and of the restore creates it in the library database and lets
// the database's owner run the check (Prepare), so that the check runs under the program's own login.
// A check that could not run (the function missing or refused, the link lost) is never a finding.
//
// The check can be shared among several sessions, each worked by a thread of its own: one begins with
// the indexes, the next with the tables, the largest first, and each takes from the other kind once its
// own is done. What is checked and the report (in the order of the objects' names) stay the same.

#include <QString>
#include <QStringList>

#include <functional>

class CSQLConnection;

class CDatabaseCheck {
public:
    enum Result { CheckFailed = -1, Corrupt = 0, Consistent = 1 };

    // Opens one more session for the check (the same login and role as the first); false with the reason.
    using OpenSession = std::function<bool(CSQLConnection& session, QString& error)>;
    struct Sharing {
        int sessions = 1;                  // the sessions that share the check, the one given included
        OpenSession open;                  // opens each further session, on the thread that works it
        std::function<void()> damageFound; // told once, from any of the threads, when the first damage is found
    };

    // Runs the check on the connection (and the further sessions of sharing); report receives the
    // server's messages (one a line). A damage found makes the result Corrupt even when another part of
    // the check could not run; one part that could not run ends the others after their current object.
    static Result Run(CSQLConnection* connection, QString& report, const Sharing& sharing);
    static Result Run(CSQLConnection* connection, QString& report);

    // On an administrator's connection to the library database: creates the extension there when it is
    // missing and grants the check's functions to the role (the database's owner). True when both hold.
    static bool Prepare(CSQLConnection* admin, const QString& role, QString* error = nullptr);
    // The statements of Prepare, for a caller with a connection of its own kind.
    static QStringList PrepareStatements(const QString& role);
};
