#pragma once
// Small helpers of the schema tests: raw SQL on a test database through the program's own cursor.

#include "db/CSQLQuery.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

namespace SchemaProbe {

// Every row of a query (a SELECT), each as its column texts; NULL reads as "<null>".
inline QList<QStringList> Rows(CSQLConnection& c, const QString& sql, QString* error = nullptr)
{
    QList<QStringList> rows;
    CSQLQuery q;
    q.SetConnection(&c);
    q.SetRowsetSize(50);
    if (!q.Execute(sql)) {
        if (error)
            *error = q.GetErrorText();
        return rows;
    }
    while (q.FetchNextBlock() > 0) {
        for (int r = 0; r < q.GetRowsInBlock(); ++r) {
            QStringList row;
            for (int col = 0; col < q.GetColumnCount(); ++col)
                row << (q.IsNull(col, r) ? QStringLiteral("<null>") : q.GetString(col, r));
            rows << row;
        }
    }
    q.Close();
    return rows;
}

// The first column of every row.
inline QStringList Column(CSQLConnection& c, const QString& sql)
{
    QStringList out;
    for (const QStringList& row : Rows(c, sql))
        out << row.value(0);
    return out;
}

// The column names of a table or view in the order "SELECT *" gives them, lower-cased.
inline QStringList Columns(CSQLConnection& c, const QString& relation)
{
    QStringList names;
    CSQLQuery q;
    q.SetConnection(&c);
    if (!q.Execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(relation)))
        return names;
    for (int col = 0; col < q.GetColumnCount(); ++col)
        names << q.GetColumnName(col).toLower();
    q.Close();
    return names;
}

// Runs one statement; true when it succeeded, with the server's message in error otherwise.
inline bool Exec(CSQLConnection& c, const QString& sql, QString* error = nullptr)
{
    CSQLQuery q;
    q.SetConnection(&c);
    const bool ok = q.Execute(sql);
    if (!ok && error)
        *error = q.GetErrorText();
    q.Close();
    return ok;
}

// The program's log folder in a temporary home, so that the cursor can log its failures.
inline void PrepareHome(const QTemporaryDir& home)
{
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
}

} // namespace SchemaProbe
