#pragma once
// The consistency check of the main database ("Systemowe sprawdzenie bazy..."), through the server's
// amcheck extension: every B-tree index is checked against its table (bt_index_check with all heap
// tuples) and every table's pages (verify_heapam). The extension is created when the login may; a login
// that may not and finds it missing gets the server's reason.

#include <QString>

class CSQLConnection;

class CDatabaseCheck {
public:
    enum Result { CheckFailed = -1, Corrupt = 0, Consistent = 1 };

    // Runs the check on the connection; report receives the server's messages (one a line).
    static Result Run(CSQLConnection* connection, QString& report);
};
