/*
 * Rewrites the stored descriptions inside one transaction, either building titles from field 245
 * or replacing the series names in field 440 by their numbers. Run opens the transaction, hands
 * over to RunTitles or RunSeries by mode, and commits only when that returns Done; the other
 * outcomes are rolled back. Both passes read their rows into memory first, look for a cancel
 * before each row and report through RowDone.
 */
#include "CDatabaseUpdateJob.h"

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/Convert.h"
#include "MaintenanceSql.h"
#include "catalog/Opis.h"
#include "db/SqlStatement.h"

using namespace MaintenanceSql;

namespace {
struct UpdateRow {
    int id = 0;
    int type = 0;
    QString text;
    QString title;
    QString author;
};

// The column order differs between the modes: the text comes before the title for series and after
// it for titles. A changed select in RunTitles or RunSeries needs the same change here.
bool ReadRows(CSQLConnection* connection, const QString& sql, QList<UpdateRow>& out, bool series)
{
    QList<QStringList> rows;
    if (!Sql::Rows(connection, sql, rows))
        return false;
    for (const QStringList& row : rows) {
        UpdateRow r;
        r.id = row.value(0).toInt();
        if (series) {
            r.type = row.value(1).toInt();
            r.text = row.value(2);
            r.title = row.value(3);
            r.author = row.value(4);
        } else {
            r.title = row.value(1);
            r.text = row.value(2);
        }
        out.append(r);
    }
    return true;
}
} // namespace

CDatabaseUpdateJob::CDatabaseUpdateJob(CSQLConnection* connection, int mode)
    : m_connection(connection), m_mode(mode)
{
}

CDatabaseUpdateJob::~CDatabaseUpdateJob()
{
    // The worker runs this class's Run and uses its members, so it has to end before they are
    // destroyed.
    Cancel();
    Wait();
}

int CDatabaseUpdateJob::CountRows()
{
    bool ok = false;
    // The series filter is the same one RunSeries selects by, so the total fits the rows reported
    // through RowDone.
    m_count = Int(m_connection,
                  m_mode == Series ? QStringLiteral("select count(*) from opis where opis_dane like '%440  a%'")
                                   : QStringLiteral("select count(*) from opis"),
                  0, &ok);
    return ok ? m_count : -1;
}

// For "245  aPan Tadeusz\rbepopeja\r" aStart is 6 and aEnd 17, the b stands at 18, and the result
// is "Pan Tadeusz : epopeja". The joined title is cut to 50 characters.
QString CDatabaseUpdateJob::TitleFromRecord(const QString& recordText)
{
    const qsizetype a = recordText.indexOf(QStringLiteral("245  a"));
    if (a < 0)
        return QString();
    const qsizetype aStart = a + 6;
    const qsizetype aEnd = recordText.indexOf(QLatin1Char('\r'), aStart);
    if (aEnd < 0 || aEnd + 1 >= recordText.size() || recordText.at(aEnd + 1) != QLatin1Char('b'))
        return QString();
    const qsizetype bStart = aEnd + 2;
    qsizetype bEnd = recordText.indexOf(QLatin1Char('\r'), bStart);
    // A $b that closes the record has no carriage return behind it and runs to the end of the
    // text.
    if (bEnd < 0)
        bEnd = recordText.size();
    return (recordText.mid(aStart, aEnd - aStart) + QStringLiteral(" : ") + recordText.mid(bStart, bEnd - bStart)).left(50);
}

void CDatabaseUpdateJob::RowDone(int& done)
{
    ++done;
    PostProgress(0, done);
    // The hook runs inside the open transaction and holds up the next row until it returns.
    if (m_onRow)
        m_onRow(done);
}

int CDatabaseUpdateJob::Run()
{
    int outcome = Failed;
    if (m_mode == Titles || m_mode == Series) {
        if (m_connection && (m_connection->IsConnected() || m_connection->Open()) && m_connection->BeginTrans()) {
            outcome = m_mode == Titles ? RunTitles() : RunSeries();
            // A failed commit counts as a failed run, and the next test then rolls back a
            // transaction that is still open.
            if (outcome == Done && !m_connection->CommitTrans())
                outcome = Failed;
            if (outcome != Done && m_connection->InTransaction())
                m_connection->RollbackTrans();
        }
    }
    // Posted after the commit or rollback, so the receiver of the outcome finds the transaction
    // already dealt with.
    PostProgress(-1, outcome);
    return outcome;
}

int CDatabaseUpdateJob::RunTitles()
{
    QList<UpdateRow> rows;
    if (!ReadRows(m_connection, QStringLiteral("SELECT OPIS_ID, OPIS_TYTUL, OPIS_DANE FROM OPIS ORDER BY OPIS_ID"), rows, false))
        return Failed;
    int done = 0;
    for (const UpdateRow& r : std::as_const(rows)) {
        if (IsCancelled())
            return Cancelled;
        const QString title = TitleFromRecord(r.text);
        // A title that cannot be built or is already in place is not written, but the row still
        // counts as done.
        if (!title.isEmpty() && title != r.title)
            Exec(m_connection, QStringLiteral("UPDATE OPIS SET OPIS_TYTUL = %1 WHERE OPIS_ID = %2").arg(Q(title), QString::number(r.id)));
        RowDone(done);
    }
    return Done;
}

int CDatabaseUpdateJob::RunSeries()
{
    QList<UpdateRow> rows;
    if (!ReadRows(m_connection,
                  QStringLiteral("SELECT OPIS_ID, OPIS_TYP, OPIS_DANE, OPIS_TYTUL, OPIS_AUTOR FROM OPIS "
                                 "WHERE OPIS_DANE LIKE '%440  a%' ORDER BY OPIS_ID"),
                  rows, true)) {
        m_queryFailed = true;
        return Failed;
    }
    Opis scratch;
    scratch.quiet = true;
    scratch.connection = m_connection;
    scratch.query.SetConnection(m_connection);
    OpisIndexWriter& writer = scratch.seriesIndex;
    int done = 0;
    for (const UpdateRow& r : std::as_const(rows)) {
        if (IsCancelled())
            return Cancelled;
        // One writer serves all rows; terms left from the previous description would otherwise be
        // linked to this one.
        writer.ClearTerms();
        scratch.typeCode = r.type;
        QString text = r.text;
        bool changed = false;
        const QString marker = QStringLiteral("440  a");
        // The search resumes right behind the marker, a position the replacement does not move.
        // With SER_ID 12, "440  aNowa seria\r" becomes "440  a12\r" and the next search starts at
        // the 1.
        for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + marker.size())) {
            const qsizetype start = at + marker.size();
            qsizetype end = text.indexOf(QLatin1Char('\r'), start);
            if (end < 0)
                end = text.size();
            const QString value = text.mid(start, end - start);
            // A number is a series already written as its SER_ID: a second run leaves it alone.
            if (value.trimmed().isEmpty() || IsAllDigits(value.trimmed()))
                continue;
            const int serId = scratch.AddSeries(value);
            // A series that could not be looked up or added ends the run: its work is rolled back whole
            // and the caller does not count it done.
            if (scratch.dictionaryFailed)
                return Failed;
            if (serId <= 0)
                continue;
            writer.AddTerm(value, true);
            text.replace(start, end - start, QString::number(serId));
            changed = true;
        }
        if (changed && !writer.newTerms.isEmpty()) {
            // The id goes in before Rebuild, which works on this scratch description. A failed
            // rebuild is only listed, whereas a failed update of the record text ends the run.
            scratch.id = r.id;
            if (!writer.Rebuild())
                m_failedSeries << QStringLiteral("Błąd aktualizacji serii dla opisu (%1, %2)").arg(r.author, r.title);
            if (!Exec(m_connection, QStringLiteral("UPDATE OPIS SET OPIS_DANE = %1 WHERE OPIS_ID = %2").arg(Q(text), QString::number(r.id))))
                return Failed;
        }
        RowDone(done);
    }
    return Done;
}
