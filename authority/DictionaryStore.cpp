/*
 * Reads and writes the entries of one editable dictionary with SQL built from the column names in
 * its DictionaryConfig. SaveEntry and AutoAdd both split the text into prefix and text, look the
 * pair up with Find and write only when it is absent. A change is tied to the text the dialog
 * opened on; if no row matches, StoredText finds out whether the entry is gone or altered. Errors
 * are left in m_lastError, which also helps to choose the result.
 */
#include "DictionaryStore.h"

#include "AuthoritySql.h"
#include "db/CSQLConnection.h"
#include "db/ChangedColumns.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"

#include <QStringList>

using AuthoritySql::Lit;

DictionaryStore::DictionaryStore(int kind, CSQLConnection* connection)
    : m_config(DictionaryConfigFor(kind))
    , m_connection(connection)
{
    // Clearing the configuration makes editable() false, the test by which Find, Delete and
    // AutoAdd refuse work for other kinds.
    if (!m_config.editable())
        m_config = DictionaryConfig();
}

int DictionaryStore::Find(const QString& prefix, const QString& text)
{
    if (!m_config.editable() || !m_connection)
        return -1;
    QList<int> ids;
    // One arg call fills all the places at once. Chained calls would search the inserted literals
    // too, and an entry containing %5 would spoil the statement.
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4 AND %5 = %6 ORDER BY %1 LIMIT 1")
                                .arg(m_config.idColumn, m_config.table, m_config.textColumn, Lit(text),
                                     m_config.prefixColumn, Lit(prefix)),
                            ids, &m_lastError))
        return -1;
    return ids.isEmpty() ? 0 : ids.first();
}

bool DictionaryStore::Exec(const QString& sql)
{
    return AuthoritySql::Exec(m_connection, sql, &m_lastError);
}

bool DictionaryStore::Insert(const QString& prefix, const QString& text)
{
    // The check and the insert are one step: an entry another workstation has just added (the unique key
    // of the prefix and text) is the entry wanted, and nothing is added.
    return Exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, %5) ON CONFLICT DO NOTHING")
                    .arg(m_config.table, m_config.prefixColumn, m_config.textColumn, Lit(prefix), Lit(text)));
}

DictionaryStore::SaveResult DictionaryStore::SaveEntry(const QString& typed, int id, const QString& original)
{
    if (typed.isEmpty())
        return SaveResult::Empty;
    const bool modify = id > 0;
    // Tested before Find, which would otherwise meet the entry itself and report a duplicate.
    if (modify && typed == original)
        return SaveResult::Unchanged;
    QString text, prefix;
    SplitNumberPrefix(typed, text, prefix);
    const int found = Find(prefix, text);
    if (found < 0)
        return SaveResult::Failed;
    if (found > 0)
        return SaveResult::Duplicate;
    if (!modify)
        return Insert(prefix, text) ? SaveResult::Saved : SaveResult::Failed;
    // Only over the text the dialog opened on: another workstation's change of it is not overwritten unseen.
    QList<int> changed;
    // RETURNING lists the id that was written. An empty list is no SQL error: it means that no row
    // had both this id and the text the dialog opened on.
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("UPDATE %1 SET %2 = %3, %4 = %5 WHERE %6 = %7 AND %8 = %9 RETURNING %6")
                                .arg(m_config.table, m_config.prefixColumn, Lit(prefix), m_config.textColumn, Lit(text),
                                     m_config.idColumn, QString::number(id), ShownText(), Lit(original)),
                            changed, &m_lastError))
        // The same text given to another entry at another workstation meanwhile.
        return m_lastError.contains(QStringLiteral("ix_unique_"), Qt::CaseInsensitive) ? SaveResult::Duplicate
                                                                                      : SaveResult::Failed;
    if (!changed.isEmpty())
        return SaveResult::Saved;
    // An entry that another workstation deleted meanwhile is not there to change; one it changed is kept.
    QString stored;
    if (!StoredText(id, stored))
        return m_lastError.isEmpty() ? SaveResult::Gone : SaveResult::Failed;
    return SaveResult::ChangedElsewhere;
}

QString DictionaryStore::ShownText() const
{
    // As the dictionary's list shows an entry: its prefix and text, letter case kept.
    return QStringLiteral("CAST(COALESCE(CAST(%1 AS text), '') || COALESCE(CAST(%2 AS text), '') AS text)")
        .arg(m_config.prefixColumn, m_config.textColumn);
}

bool DictionaryStore::StoredText(int id, QString& text)
{
    // SaveEntry tells Gone from Failed by whether this string is empty, so an error left by an
    // earlier call must not survive.
    m_lastError.clear();
    bool noRow = false;
    text.clear();
    return Sql::Scalar(m_connection,
                       QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(ShownText(), m_config.table, m_config.idColumn, QString::number(id)),
                       text, &noRow, &m_lastError) &&
           !noRow;
}

QString DictionaryStore::MessageFor(SaveResult result, bool modify)
{
    switch (result) {
    case SaveResult::Empty: return QStringLiteral("Hasło nie powinno być puste!");
    case SaveResult::Duplicate: return QStringLiteral("Taki zapis już istnieje");
    case SaveResult::Failed:
        return modify ? QStringLiteral("Modyfikacja danych do słownika nie powiodła się!")
                      : QStringLiteral("Dodawanie danych do słownika nie powiodło się!");
    case SaveResult::Gone:
        return QStringLiteral("Modyfikacja danych do słownika nie powiodła się: hasło zostało w międzyczasie usunięte na "
                              "innym stanowisku.");
    case SaveResult::ChangedElsewhere:
        return ChangedColumns::Question(QStringLiteral("Hasło słownika"), {QStringLiteral("tekst")});
    default: return QString();
    }
}

bool DictionaryStore::Delete(int id)
{
    if (!m_config.editable())
        return false;
    return Exec(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(m_config.table, m_config.idColumn, QString::number(id)));
}

QStringList DictionaryStore::Units(int kind, const QString& text, const QString& separator)
{
    QStringList units;
    if (text.isEmpty())
        return units;
    // With the separator " / ", the text "a; b / c" gives a, b and c for statements of
    // responsibility, but "a; b" and c for the other kinds. An empty separator leaves the text as
    // one piece.
    const QStringList pieces = separator.isEmpty() ? QStringList{text} : text.split(separator, Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList parts =
            kind == DICT_RESPONSIBILITY ? piece.split(QStringLiteral("; "), Qt::KeepEmptyParts) : QStringList{piece};
        for (const QString& unit : parts)
            if (!unit.isEmpty())
                units.append(unit);
    }
    return units;
}

bool DictionaryStore::AutoAdd(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return true;
    if (!m_config.editable() || !m_connection)
        return false;
    for (const QString& unit : Units(m_config.kind, text, separator)) {
        QString rest, prefix;
        SplitNumberPrefix(unit, rest, prefix);
        // Each unit is looked up after the ones before it were inserted, so a unit repeated in the
        // text is found the second time and not added again.
        const int found = Find(prefix, rest);
        if (found < 0)
            return false;
        if (found == 0 && !Insert(prefix, rest))
            return false;
    }
    return true;
}
