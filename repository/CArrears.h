#pragma once
// The arrears of repository readers (uZaleglosci): one row per reader and institution with the number
// of overdue loans there. The synchronisation writes them for this library's readers; the reader
// dialog lists, adds, edits and deletes them. Works on the repository connection.

#include "db/Loaded.h"

#include <QList>
#include <QPair>
#include <QString>

class CSQLConnection;

struct ArrearsRow {
    int id = 0;          // ID_ZAL; 0 for a row not stored yet
    int readerId = 0;    // ID_CZ
    int schoolId = 0;    // IDSZKOL
    int count = 0;       // ILOSC
    QString schoolName;  // uSzkola.nazwa (read only)
};

class CArrears {
public:
    explicit CArrears(CSQLConnection* repository) : m_repo(repository) {}

    // The reader's rows with the institutions' names, in the order of their ids.
    [[nodiscard]] bool List(int readerId, QList<ArrearsRow>& rows);
    [[nodiscard]] Loaded Load(int id, ArrearsRow& row);
    // Inserts (id 0, the new id is set) or updates the row.
    // Inserts a new row, or writes a stored one only while it is as loaded holds it (the edit dialog's read):
    // a row another workstation or a synchronisation changed or replaced meanwhile is not written
    // (*changedElsewhere tells it).
    bool Save(ArrearsRow& row, const ArrearsRow* loaded = nullptr, bool* changedElsewhere = nullptr);
    bool Delete(int id);
    // The registered institutions (id, name), by name.
    [[nodiscard]] bool Schools(QList<QPair<int, QString>>& schools);
    // The institution a typed text names: its name in any letter case, or its number; 0 when none.
    static int FindSchool(const QList<QPair<int, QString>>& schools, const QString& text);

private:
    CSQLConnection* m_repo;
};
