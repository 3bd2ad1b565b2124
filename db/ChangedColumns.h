#pragma once
// A form's row written back with only the columns the form changed over what it read: what another
// workstation saved meanwhile in the other columns stays. A row deleted since the form read it is not
// written and is told apart from a failed write, so the form can say why nothing was saved.

#include "db/Loaded.h"

#include <QString>
#include <QStringList>

class CSQLConnection;

class ChangedColumns {
public:
    // Writes column = sqlValue (an SQL literal or NULL) when changed.
    void Set(const QString& column, bool changed, const QString& sqlValue)
    {
        if (changed)
            m_set << column + QStringLiteral(" = ") + sqlValue;
    }
    bool IsEmpty() const { return m_set.isEmpty(); }

    // Writes the changed columns to the row idColumn = id of table (names from the code, never from a
    // user). Row: written, or nothing changed and the row is there; NoRow: the row is gone, nothing
    // written; Failed: error says why.
    [[nodiscard]] Loaded Write(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                               QString* error = nullptr) const;

private:
    QStringList m_set;
};
