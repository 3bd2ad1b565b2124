/*
 * Keeps the series rows (SERIA), their links to descriptions (WYST_SER) and the series numbers
 * inside the record texts (OPIS) in step. Each public operation clears the message left by the
 * call before it, runs its SQL through AuthoritySql and, when refused or failed, leaves the text
 * and icon in the object through Fail. Rename and Replace work inside a CatalogTransaction and
 * commit as their last step, while Delete rests on one conditional statement. Replace needs its
 * order: it reads what hangs on the old series first, then moves the links, and only then removes
 * the row.
 */
#include "SeriesDictionary.h"

#include "AuthoritySql.h"
#include "db/CSQLConnection.h"
#include "catalog/CatalogTransaction.h"
#include "db/Convert.h"
#include "db/Logger.h"
#include "catalog/Opis.h"
#include "db/VeyMessageBox.h"

#include <QStringList>

using AuthoritySql::Lit;

namespace {

// Appended to the messages of database failures only; refusals the user can settle alone, such as
// a title that already exists, go without it.
const QString kService = QStringLiteral("\rSkontaktuj się z serwisem oprogramowania.");

} // namespace

// The connection is borrowed: the class never deletes it, so it must outlive the dictionary.
SeriesDictionary::SeriesDictionary(CSQLConnection* connection)
    : m_connection(connection)
{
}

// Logs m_lastError as it stands, so a caller sets or clears that field before calling. The
// constant false lets callers report and leave in one return statement.
bool SeriesDictionary::Fail(const QString& message, unsigned flags)
{
    m_message = message;
    m_flags = flags;
    AuthoritySql::LogFailure(QStringLiteral("SeriesDictionary"), message, m_lastError);
    return false;
}

int SeriesDictionary::Add(const QString& title)
{
    m_message.clear();
    Opis o;
    o.connection = m_connection;
    return o.AddSeries(title.trimmed());
}

// Looks for the title in the form it is stored in, number prefix and text apart. False means only
// that the query failed, and *id is then left alone; a title that is not there gives true with *id
// 0. It sets no message, so the caller must call Fail itself. With several matching rows the
// lowest SER_ID wins.
bool SeriesDictionary::FindTitle(const QString& title, int* id)
{
    QString text, prefix;
    SplitNumberPrefix(title, text, prefix);
    QList<int> ids;
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT SER_ID FROM SERIA WHERE (SER_DODAT = %1 AND SER_TEKST = %2) ORDER BY SER_ID")
                                .arg(Lit(prefix), Lit(text)),
                            ids, &m_lastError))
        return false;
    *id = ids.isEmpty() ? 0 : ids.first();
    return true;
}

bool SeriesDictionary::Rename(const QString& oldTitle, const QString& newTitle)
{
    m_message.clear();
    m_lastError.clear();
    const QString title = newTitle.trimmed();
    // Must come before the lookup of the new title: with nothing but letter case changed, that
    // lookup could find the series' own row and refuse the rename as a duplicate.
    if (title.compare(oldTitle, Qt::CaseInsensitive) == 0)
        return true;
    // The new text goes into the texts kept beside the series' links: like every writer of links and of
    // the entries they show, the rename takes their lock before it holds the series row, so that it waits
    // for a merge of series at another workstation instead of holding a row the merge needs.
    CatalogTransaction tx(m_connection);
    if (!tx.Begin())
        return Fail(QStringLiteral("Błąd rozpoczęcia tranzakcji!") + kService, Vey::MB_ICONERROR);
    int existing = 0;
    if (!FindTitle(title, &existing))
        return Fail(QStringLiteral("Błąd otwarcia tabeli!") + kService, Vey::MB_ICONERROR);
    if (existing > 0)
        return Fail(QStringLiteral("Taki tytuł serii już istnieje!"), Vey::MB_ICONINFORMATION);
    int oldId = 0;
    if (!FindTitle(oldTitle, &oldId))
        return Fail(QStringLiteral("Błąd otwarcia tabeli!") + kService, Vey::MB_ICONERROR);
    // The lookup itself worked, but no row carries the old title, for instance because another
    // workstation has renamed or deleted it since it was shown.
    if (oldId <= 0)
        return Fail(QStringLiteral("Błąd pobierania danych!") + kService, Vey::MB_ICONERROR);
    QString text, prefix;
    SplitNumberPrefix(title, text, prefix);
    // All values go into one arg call, which fills the places in a single pass. With chained calls
    // a title containing "%3" would have that part replaced by the id.
    if (!AuthoritySql::Exec(m_connection,
                            QStringLiteral("UPDATE SERIA SET SER_DODAT = %1, SER_TEKST = %2 WHERE SER_ID = %3")
                                .arg(Lit(prefix), Lit(text.left(100)), QString::number(oldId)),
                            &m_lastError))
        return Fail(QStringLiteral("Błąd modyfikacji tytułu serii!") + kService, Vey::MB_ICONERROR);
    if (!tx.Commit())
        return Fail(QStringLiteral("Błąd zakonczenia tranzakcji!") + kService, Vey::MB_ICONERROR);
    return true;
}

// One link is enough to answer, hence LIMIT 1. *used is written only on success, so it must not be
// read after false. Both the message and the last error are cleared here, which matters to methods
// that call this one halfway.
bool SeriesDictionary::IsUsed(int serId, bool* used)
{
    m_message.clear();
    m_lastError.clear();
    QList<int> ids;
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT WST_OPIS_ID FROM WYST_SER WHERE WST_SER_ID = %1 LIMIT 1").arg(serId),
                            ids, &m_lastError))
        return Fail(QStringLiteral("Błąd pobierania danych (WYST_SER)!") + kService, Vey::MB_ICONERROR);
    *used = !ids.isEmpty();
    return true;
}

bool SeriesDictionary::DeleteRow(int serId)
{
    // The condition keeps the row of a series that a description started to use meanwhile.
    QList<int> deleted;
    // RETURNING gives back the id of a row really deleted; without it, a statement that matched
    // nothing would look like a success.
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("DELETE FROM SERIA WHERE SER_ID = %1 AND NOT EXISTS "
                                           "(SELECT 1 FROM WYST_SER WHERE WST_SER_ID = %1) RETURNING SER_ID")
                                .arg(serId),
                            deleted, &m_lastError))
        return Fail(QStringLiteral("Błąd usunięcia serii (SERIA)!") + kService, Vey::MB_ICONERROR);
    // Nothing deleted means either that the series is in use or that its row is gone; IsUsed tells
    // the two apart for the message.
    if (deleted.isEmpty()) {
        bool used = false;
        if (IsUsed(serId, &used) && used)
            return Fail(QStringLiteral("Tytuł serii nie można usunąć gdyż został użyty w opisie."), Vey::MB_ICONERROR);
        // Set after IsUsed, which clears the last error. The statement raised no driver error, so
        // the log would otherwise have no cause to show.
        m_lastError = QStringLiteral("no row");
        return Fail(QStringLiteral("Błąd usunięcia serii (SERIA)!") + kService, Vey::MB_ICONERROR);
    }
    return true;
}

bool SeriesDictionary::Delete(int serId)
{
    m_message.clear();
    m_lastError.clear();
    bool used = false;
    // IsUsed has already stored its message, so false is simply passed on.
    if (!IsUsed(serId, &used))
        return false;
    if (used)
        return Fail(QStringLiteral("Tytuł serii nie można usunąć gdyż został użyty w opisie."), Vey::MB_ICONERROR);
    return DeleteRow(serId);
}

// With oldId 12 and newId 7, the field "440  a12", CR, "v3" has its value at positions 6 and 7 and
// end at 8, so it becomes "440  a", "7" and the untouched rest from the CR on. The fields are
// joined again with nothing between them, so RecordFields has to return them with their line ends.
QString SeriesDictionary::RewriteSeriesFields(const QString& text, int oldId, int newId, bool* found)
{
    QStringList fields = AuthoritySql::RecordFields(text);
    const QString oldValue = QString::number(oldId);
    const QString newValue = QString::number(newId);
    // The subfield a value of a 440 field, or a null string for any other field.
    auto seriesValue = [](const QString& field, qsizetype* valueEnd) {
        // Three characters of tag and two more come before the subfield code at position 5, and
        // the value starts at 6. The size test must precede at(5), which may not be called beyond
        // the end of the string.
        if (!field.startsWith(QStringLiteral("440")) || field.size() < 6 || field.at(5) != QLatin1Char('a'))
            return QString();
        // A CR ends the value whether another subfield or the CR LF of the field follows; a last
        // field without either runs to its end.
        qsizetype end = field.indexOf(QLatin1Char('\r'), 6);
        if (end < 0)
            end = field.size();
        *valueEnd = end;
        return field.mid(6, end - 6);
    };
    bool hasNew = false;
    bool hasOld = false;
    // A full pass before any change, because a field of the new series may stand after the one of
    // the old.
    for (const QString& f : fields) {
        qsizetype end = 0;
        const QString v = seriesValue(f, &end);
        hasNew = hasNew || v == newValue;
        hasOld = hasOld || v == oldValue;
    }
    if (found)
        *found = hasOld;
    if (!hasOld)
        return text;
    QString out;
    for (const QString& f : fields) {
        qsizetype end = 0;
        if (seriesValue(f, &end) != oldValue) {
            out += f;
            continue;
        }
        if (hasNew)
            continue;
        out += f.left(6) + newValue + f.mid(end);
    }
    return out;
}

// Has to run inside the caller's transaction, which holds the row locks until it ends and takes
// back the texts already written if a later one fails.
bool SeriesDictionary::RewriteRecordTexts(int oldId, int newId)
{
    const QString failure = QStringLiteral("Błąd aktualizacji serii w opisach!") + kService;
    QList<QPair<int, QString>> rows;
    // Locked as read: a description saved at another workstation meanwhile is rewritten as it was saved.
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT OPIS_ID, OPIS_DANE FROM OPIS WHERE OPIS_DANE LIKE '%440  a") +
                                    QString::number(oldId) + QStringLiteral("%' ORDER BY OPIS_ID FOR UPDATE"),
                                rows, &m_lastError))
        return Fail(failure, Vey::MB_ICONERROR);
    bool any = false;
    for (const auto& row : rows) {
        bool found = false;
        const QString text = RewriteSeriesFields(row.second, oldId, newId, &found);
        // The LIKE pattern is only a coarse filter: for series 12 it also brings texts with "440
        // a123". The whole value is compared in RewriteSeriesFields, and such rows are left
        // unwritten.
        if (!found)
            continue;
        any = true;
        if (!AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE OPIS SET OPIS_DANE = %1 WHERE OPIS_ID = %2").arg(Lit(text), QString::number(row.first)),
                                &m_lastError))
            return Fail(failure, Vey::MB_ICONERROR);
    }
    // Replace comes here only when descriptions link to the old series, so not one text with its
    // number means links and texts disagree. The failure then stops the whole replacement before
    // its commit.
    if (!any) {
        m_lastError = QStringLiteral("no record text holds the series");
        return Fail(failure, Vey::MB_ICONERROR);
    }
    return true;
}

bool SeriesDictionary::Replace(int oldId, int newId)
{
    m_message.clear();
    m_lastError.clear();
    if (oldId == newId || oldId <= 0 || newId <= 0)
        return Fail(QStringLiteral("Proszę o wybranie innego tytułu serii!"), Vey::MB_ICONWARNING);

    CatalogTransaction tx(m_connection, CatalogTransaction::ManyLinks);
    if (!tx.Begin())
        return Fail(QStringLiteral("Błąd rozpoczęcia tranzakcji!") + kService, Vey::MB_ICONERROR);

    // The document types of the descriptions that use the old series, read inside the transaction.
    QList<int> types;
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT o.OPIS_TYP FROM WYST_SER AS w INNER JOIN OPIS AS o ON w.WST_OPIS_ID = o.OPIS_ID "
                                           "WHERE w.WST_SER_ID = %1")
                                .arg(oldId),
                            types, &m_lastError))
        return Fail(QStringLiteral("Błąd pobierania danych (WYST_SER,OPIS)!") + kService, Vey::MB_ICONERROR);
    // With no description to change, replacing comes down to deleting the old row. DeleteRow still
    // checks the links, and the new series is not touched.
    if (types.isEmpty()) {
        if (!DeleteRow(oldId))
            return false;
        if (!tx.Commit())
            return Fail(QStringLiteral("Błąd zakonczenia tranzakcji!") + kService, Vey::MB_ICONERROR);
        return true;
    }

    const QString fetchFailure = QStringLiteral("Błąd pobierania danych (WYST_SER)!") + kService;
    QList<int> described;
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT WST_OPIS_ID FROM WYST_SER WHERE WST_SER_ID = %1").arg(oldId), described,
                            &m_lastError))
        return Fail(fetchFailure, Vey::MB_ICONERROR);
    // Descriptions linked to both series lose the old link before the rest is moved, or the update
    // would give them the new series twice. If the old series has descriptions 5 and 8 and the new
    // one has 8, the link to 8 is deleted and the link to 5 is moved.
    QList<int> both;
    if (!described.isEmpty() &&
        !AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT WST_OPIS_ID FROM WYST_SER WHERE WST_SER_ID = %1 AND WST_OPIS_ID IN %2")
                                .arg(QString::number(newId), AuthoritySql::IdList(described)),
                            both, &m_lastError))
        return Fail(fetchFailure, Vey::MB_ICONERROR);

    if (!both.isEmpty() &&
        !AuthoritySql::Exec(m_connection,
                            QStringLiteral("DELETE FROM WYST_SER WHERE WST_SER_ID = %1 AND WST_OPIS_ID IN %2")
                                .arg(QString::number(oldId), AuthoritySql::IdList(both)),
                            &m_lastError))
        return Fail(fetchFailure, Vey::MB_ICONERROR);
    if (!AuthoritySql::Exec(m_connection,
                            QStringLiteral("UPDATE WYST_SER SET WST_SER_ID = %1 WHERE WST_SER_ID = %2").arg(QString::number(newId), QString::number(oldId)),
                            &m_lastError))
        return Fail(QStringLiteral("Błąd aktualizacji (WYST_SER)!") + kService, Vey::MB_ICONERROR);
    // No check for links is needed here, since the update above has just moved those that were
    // left.
    if (!AuthoritySql::Exec(m_connection, QStringLiteral("DELETE FROM SERIA WHERE SER_ID = %1").arg(oldId), &m_lastError))
        return Fail(QStringLiteral("Błąd usunięcia serii (SERIA)!") + kService, Vey::MB_ICONERROR);

    QList<QPair<int, QString>> flagRows;
    // An empty result means the new series does not exist; failing here, before the commit, keeps
    // the links from ending at a missing row.
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT SER_ID, COALESCE(SER_TYP_DOK, '') FROM SERIA WHERE SER_ID = %1").arg(newId),
                                flagRows, &m_lastError) ||
        flagRows.isEmpty())
        return Fail(QStringLiteral("Błąd pobierania serii (SERIA)!") + kService, Vey::MB_ICONERROR);
    QString flags = flagRows.first().second;
    // Short or empty flags are filled up to nine characters, so that the indexes below exist:
    // "101" gets "000000" and an empty value becomes "100000000".
    if (flags.size() < 9)
        flags += QStringLiteral("100000000").mid(flags.size());
    flags[0] = QLatin1Char('1');
    for (int type : types) {
        // Position 8 stands for types 10 to 19 and position 1 for 80 to 89; type 25 gives 9 - 2 =
        // 7. Types below 10 or from 90 up fall outside 1 to 8 and set nothing. Flags are only
        // added, so those the new series had remain.
        const int at = 9 - type / 10;
        if (at >= 1 && at <= 8)
            flags[at] = QLatin1Char('1');
    }
    const QString seriesFailure = QStringLiteral("Błąd aktualizacji serii (SERIA)!") + kService;
    if (!AuthoritySql::Exec(m_connection,
                            QStringLiteral("UPDATE SERIA SET SER_TYP_DOK = %1 WHERE SER_ID = %2").arg(Lit(flags.left(9)), QString::number(newId)),
                            &m_lastError) ||
        !AuthoritySql::Exec(m_connection, QStringLiteral("UPDATE SERIA SET SER_ICON = 1 WHERE SER_ID = %1").arg(newId),
                            &m_lastError))
        return Fail(seriesFailure, Vey::MB_ICONERROR);

    // The record texts change with the links, so that a failure in any of them leaves all as it was.
    if (!RewriteRecordTexts(oldId, newId))
        return false;
    if (!tx.Commit())
        return Fail(QStringLiteral("Błąd zakonczenia tranzakcji!") + kService, Vey::MB_ICONERROR);
    return true;
}
