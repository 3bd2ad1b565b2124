/*
 * Reads and writes the arrears rows of the repository in single SQL statements. Every value put
 * into the SQL text is an integer, so nothing needs quoting. Save guards an update by comparing
 * the stored row with the one the caller loaded, which is why an editor calls Load first and keeps
 * that row unchanged until it saves.
 */
#include "CArrears.h"

#include "db/SqlStatement.h"

// The inner join leaves out a row whose institution is not in uSzkola, although Load still returns
// such a row, with an empty name. After a failed read the list is empty, not stale.
bool CArrears::List(int readerId, QList<ArrearsRow>& rows)
{
    rows.clear();
    QList<QStringList> r;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT z.ID_ZAL, z.ID_CZ, z.IDSZKOL, z.ILOSC, COALESCE(s.nazwa, '') FROM uZaleglosci z "
                                          "JOIN uSzkola s ON z.IDSZKOL = s.id WHERE z.ID_CZ = %1 ORDER BY z.ID_ZAL")
                               .arg(readerId),
                   r))
        return false;
    for (const QStringList& c : r)
        rows.append({c[0].toInt(), c[1].toInt(), c[2].toInt(), c[3].toInt(), c[4]});
    return true;
}

// The row is assigned only when one was found, so the caller's values survive both Failed and
// NoRow.
Loaded CArrears::Load(int id, ArrearsRow& row)
{
    QList<QStringList> r;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT z.ID_ZAL, z.ID_CZ, z.IDSZKOL, z.ILOSC, COALESCE(s.nazwa, '') FROM uZaleglosci z "
                                          "LEFT JOIN uSzkola s ON z.IDSZKOL = s.id WHERE z.ID_ZAL = %1").arg(id),
                   r))
        return Loaded::Failed;
    if (r.isEmpty())
        return Loaded::NoRow;
    const QStringList& c = r.first();
    row = {c[0].toInt(), c[1].toInt(), c[2].toInt(), c[3].toInt(), c[4]};
    return Loaded::Row;
}

bool CArrears::Save(ArrearsRow& row, const ArrearsRow* loaded, bool* changedElsewhere)
{
    if (changedElsewhere)
        *changedElsewhere = false;
    if (row.id == 0) {
        int id = 0;
        if (!Sql::ScalarInt(m_repo, QStringLiteral("INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (%1, %2, %3) RETURNING ID_ZAL")
                                        .arg(QString::number(row.readerId), QString::number(row.schoolId), QString::number(row.count)),
                            id) ||
            id <= 0)
            return false;
        row.id = id;
        return true;
    }
    // The loaded values become part of the WHERE clause, so comparison and write are one statement
    // with no gap between them. If the count was loaded as 3 and is now 5, ILOSC = 3 matches
    // nothing and n is 0. Without loaded, the id alone decides.
    const QString asLoaded = loaded ? QStringLiteral(" AND ID_CZ = %1 AND IDSZKOL = %2 AND ILOSC = %3")
                                          .arg(QString::number(loaded->readerId), QString::number(loaded->schoolId),
                                               QString::number(loaded->count))
                                    : QString();
    int n = 0;
    if (!Sql::ScalarInt(m_repo, QStringLiteral("WITH u AS (UPDATE uZaleglosci SET ID_CZ = %1, IDSZKOL = %2, ILOSC = %3 WHERE "
                                               "ID_ZAL = %4%5 RETURNING 1) SELECT count(*) FROM u")
                                    .arg(QString::number(row.readerId), QString::number(row.schoolId), QString::number(row.count),
                                         QString::number(row.id), asLoaded),
                        n))
        return false;
    // Reached only when the statement ran, so a failed query returns false with the flag still
    // false, and the caller can tell the two apart. A deleted row counts as changed too.
    if (n != 1 && changedElsewhere)
        *changedElsewhere = true;
    return n == 1;
}

// Goes by the id alone, without the comparison Save makes.
bool CArrears::Delete(int id)
{
    return Sql::Exec(m_repo, QStringLiteral("DELETE FROM uZaleglosci WHERE ID_ZAL = %1").arg(id));
}

bool CArrears::Schools(QList<QPair<int, QString>>& schools)
{
    schools.clear();
    QList<QStringList> r;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT id, nazwa FROM uSzkola ORDER BY nazwa"), r))
        return false;
    for (const QStringList& c : r)
        schools.append({c[0].toInt(), c[1]});
    return true;
}

// Names are tried before numbers: typed "12" picks an institution named "12" even if another has
// the id 12. A number counts only when its id is in the list, so the result is an id from the list
// or 0.
int CArrears::FindSchool(const QList<QPair<int, QString>>& schools, const QString& text)
{
    const QString t = text.trimmed();
    for (const auto& s : schools)
        if (s.second.compare(t, Qt::CaseInsensitive) == 0)
            return s.first;
    bool number = false;
    const int id = t.toInt(&number);
    if (number)
        for (const auto& s : schools)
            if (s.first == id)
                return id;
    return 0;
}
