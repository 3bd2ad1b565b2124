#pragma once
// The consistency check of the main database ("Systemowe sprawdzenie bazy..."), through the server's
// amcheck extension: every B-tree index is checked against its table (bt_index_check with all heap
// tuples) and every table's pages (verify_heapam). The extension is not a trusted one: the administrator
// part of the set-up, of the schema upgrade and of the restore creates it in the library database and lets
// the database's owner run the check (Prepare), so that the check runs under the program's own login.
// A check that could not run (the function missing or refused, the link lost) is never a finding.

#include <QString>
#include <QStringList>

class CSQLConnection;

class CDatabaseCheck {
public:
    enum Result { CheckFailed = -1, Corrupt = 0, Consistent = 1 };

    // Runs the check on the connection; report receives the server's messages (one a line).
    static Result Run(CSQLConnection* connection, QString& report);

    // On an administrator's connection to the library database: creates the extension there when it is
    // missing and grants the check's functions to the role (the database's owner). True when both hold.
    static bool Prepare(CSQLConnection* admin, const QString& role, QString* error = nullptr);
    // The statements of Prepare, for a caller with a connection of its own kind.
    static QStringList PrepareStatements(const QString& role);
};
