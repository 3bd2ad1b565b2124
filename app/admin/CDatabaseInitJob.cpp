/*
 * Replaces the heading texts in converted records by the numbers of dictionary entries.
 * ReadDescriptions must run before the job starts, since Run walks the list it leaves in m_ids.
 * For each of them Run opens a transaction and ConvertDescription splits the record, resolves its
 * headings, adds the marker and writes it back. The heading methods depend on m_opisId, m_major
 * and m_outOfStock, which ConvertDescription sets before it calls them.
 */
#include "CDatabaseInitJob.h"

#include "db/AppPaths.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/Convert.h"
#include "MaintenanceSql.h"
#include "catalog/RecordText.h"

#include <QFile>

using namespace MaintenanceSql;

namespace {

const QString kMarker = QStringLiteral("003  aDOS");

// A dictionary's type flags between "100000000" and "111111111", else "100000000"; then the type's flag.
QString FlagsInRange(const QString& flags, int major)
{
    const QString f = flags.trimmed();
    // The length is tested first, so an empty text never reaches at(0). "100200000" has the right
    // length but a digit other than 0 and 1, so it is replaced by the default before the type's
    // flag is set.
    bool valid = f.size() == 9 && f.at(0) == QLatin1Char('1');
    for (const QChar c : f)
        valid = valid && (c == QLatin1Char('0') || c == QLatin1Char('1'));
    return WithTypeFlag(valid ? f : QStringLiteral("100000000"), major);
}

} // namespace

CDatabaseInitJob::CDatabaseInitJob(CSQLConnection* connection)
    : m_connection(connection)
{
    m_logPath = VeyPaths::LogFolder() + QStringLiteral("/init.log");
}

CDatabaseInitJob::~CDatabaseInitJob()
{
    // The thread must have ended before the members go, because Run still uses the list and the
    // connection. The base class destructor would come too late for that.
    Cancel();
    Wait();
}

bool CDatabaseInitJob::ReadDescriptions()
{
    // Cleared first, so that a second call does not list the descriptions twice.
    m_ids.clear();
    return Ints(m_connection, QStringLiteral("SELECT OPIS_ID FROM OPIS ORDER BY OPIS_ID"), m_ids);
}

void CDatabaseInitJob::Log(const QString& line)
{
    // The file is opened and closed for each entry. If it cannot be opened, the entry is dropped
    // and the conversion goes on.
    QFile f(m_logPath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line.toUtf8());
}

int CDatabaseInitJob::Run()
{
    {
        QFile f(m_logPath);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write("START");
    }
    int outcome = Done;
    // A failure here skips the loop but still reaches the last lines of Run, so the listener gets
    // its final event in this case too.
    if (!m_connection || (!m_connection->IsConnected() && !m_connection->Open()))
        outcome = Failed;
    int done = 0;
    for (int id : std::as_const(m_ids)) {
        if (outcome != Done)
            break;
        // Cancelling is looked at between descriptions, before a transaction is opened, so no
        // description is left half converted.
        if (IsCancelled()) {
            outcome = Cancelled;
            break;
        }
        if (!m_connection->BeginTrans()) {
            outcome = Failed;
            break;
        }
        // A false result undoes this description, including the dictionary entries and links made
        // for it, and the run continues with the next. The outcome is not changed by it: Done
        // means that the whole list was visited.
        if (ConvertDescription(id)) {
            if (!m_connection->CommitTrans())
                Log(QStringLiteral("Opis Id = %1 nie został zapisany\r\n").arg(id));
        } else {
            m_connection->RollbackTrans();
        }
        ++done;
        PostProgress(0, done);
        if (m_onRow)
            m_onRow(done);
    }
    Log(QStringLiteral("KONIEC"));
    PostProgress(-1, outcome);
    return outcome;
}

// Gives true when the record was written or already carries the marker, and false when it cannot
// be read or updated. A heading that cannot be resolved is logged and does not make the result
// false.
bool CDatabaseInitJob::ConvertDescription(int id)
{
    CSQLQuery q;
    q.SetConnection(m_connection);
    if (!q.Execute(QStringLiteral("SELECT OPIS_DANE, OPIS_TYP FROM OPIS WHERE OPIS_ID = %1").arg(id), 1) || q.ToFirst() != Fetched::Row)
        return false;
    const QString recordText = q.GetString(0);
    const int type = q.GetInt(1);
    q.Close();
    QStringList elements;
    RecordText::Split(recordText, elements);
    for (const QString& e : std::as_const(elements))
        if (e.startsWith(kMarker))
            return true; // converted before: nothing to do

    m_opisId = id;
    m_major = type / 10;
    // True when the description has no ZASOB row with status 0. Card-catalogue types, 60 to 69,
    // are never treated so, and the count is not even queried for them. The heading methods then
    // return numbers without linking the heading to the description.
    m_outOfStock = m_major != 6
                   && Int(m_connection, QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_OPIS_ID = %1 AND ZAS_STATUS = 0").arg(id)) == 0;

    // The indicators of every field become two blanks.
    for (QString& e : elements)
        if (e != RecordText::kFieldEnd && e.size() >= 5)
            e = e.left(3) + QStringLiteral("  ") + e.mid(5);

    qsizetype i = 0;
    while (i < elements.size()) {
        const QString& e = elements.at(i);
        // These comparisons expect two blanks after the tag, so they work only after the
        // indicators have been blanked above.
        const bool personal = e.startsWith(QLatin1String("100  a")) || e.startsWith(QLatin1String("501  x"))
                              || e.startsWith(QLatin1String("700  a"));
        if (personal) {
            const QString heading = e.mid(6).trimmed();
            if (!heading.isEmpty()) {
                // The first six characters, tag, indicators and subfield code, stay, and the text
                // after them gives way to the number: a heading with id 512 in field 100 becomes
                // "100  a512". On -1 the text remains as it was.
                const int hosId = PersonalHeading(heading);
                if (hosId >= 0)
                    elements[i] = e.left(6) + QString::number(hosId);
                else
                    Log(e.left(3) + QStringLiteral(": Hasło >") + heading + QStringLiteral("< nie zostało zapisane\r\n"));
            }
            ++i;
            continue;
        }
        if (e.startsWith(QLatin1String("650  a"))) {
            // Collects the main heading and its subdivisions up to the end of the field. "650
            // aPolska" followed by "650  xhistoria" gives "Polska - historia", the form in which
            // the dictionary is searched.
            qsizetype end = i + 1;
            QString heading = e.mid(6);
            while (end < elements.size() && elements.at(end) != RecordText::kFieldEnd) {
                heading += QStringLiteral(" - ") + elements.at(end).mid(6);
                ++end;
            }
            heading = heading.trimmed();
            if (!heading.isEmpty()) {
                QString flags;
                const int sklId = SubjectHeading(heading, flags);
                if (sklId < 0) {
                    Log(QStringLiteral("650: Hasło >") + heading + QStringLiteral("< nie zostało odnalezione\r\n"));
                } else if (!SubjectOccurrence(sklId, flags)) {
                    Log(QStringLiteral("650: Hasło >") + heading + QStringLiteral("< nie dodane wystąpienie\r\n"));
                } else {
                    // The number stands for the whole heading, so the subdivision elements are
                    // removed. With the field at 4 and its end at 6, element 5 goes, the end moves
                    // to 5 and the loop resumes at 6. The reference e must not be used after the
                    // removal.
                    elements[i] = QStringLiteral("650  a") + QString::number(sklId);
                    elements.remove(i + 1, end - i - 1);
                    end = i + 1;
                }
            }
            i = end + 1;
            continue;
        }
        ++i;
    }

    // The marker: right after field 001, or with a field 001 of its own at the beginning.
    qsizetype field001 = -1;
    for (qsizetype k = 0; k < elements.size() && field001 < 0; ++k)
        if (elements.at(k).startsWith(QLatin1String("001  a")))
            field001 = k;
    if (field001 >= 0) {
        qsizetype end = field001;
        while (end < elements.size() && elements.at(end) != RecordText::kFieldEnd)
            ++end;
        // Field 001 may be the last one and lack its end mark; without it the marker would run
        // into that field.
        if (end >= elements.size())
            elements.append(RecordText::kFieldEnd);
        // With field 001 at 0 and its end at 1, the marker goes to 2 and its own end mark to 3.
        elements.insert(end + 1, kMarker);
        elements.insert(end + 2, RecordText::kFieldEnd);
    } else {
        elements.insert(0, RecordText::kFirstField);
        elements.insert(1, RecordText::kFieldEnd);
        elements.insert(2, kMarker);
        elements.insert(3, RecordText::kFieldEnd);
    }
    // Numbers and marker are written by one statement, and its result decides between commit and
    // rollback in Run. A record is thus never marked without its new content.
    return Exec(m_connection, QStringLiteral("UPDATE OPIS SET OPIS_DANE = %1 WHERE OPIS_ID = %2")
                                  .arg(Q(RecordText::Join(elements)), QString::number(id)));
}

// Finds the heading by number prefix and text, taking the lowest HOS_ID if there are several, or
// adds it. Returns its id, or -1, on which the caller keeps the text.
int CDatabaseInitJob::PersonalHeading(const QString& heading)
{
    QString text, prefix;
    SplitNumberPrefix(heading, text, prefix);
    CSQLQuery q;
    q.SetConnection(m_connection);
    if (!q.Execute(QStringLiteral("SELECT HOS_ID, HOS_TYP_DOK FROM HASLA_OS WHERE HOS_DODAT = %1 AND HOS_TEKST = %2 ORDER BY HOS_ID")
                       .arg(Q(prefix), Q(text)),
                   1))
        return -1;
    int id = -1;
    const Fetched first = q.ToFirst();
    if (first == Fetched::Row) {
        id = q.GetInt(0);
        QString flags = q.GetString(1).trimmed();
        q.Close();
        // An existing heading is marked as catalogued and given the flag of this document type
        // only if the description is in stock. Flags shorter than 8 characters are replaced by the
        // default first.
        if (!m_outOfStock) {
            if (flags.size() < 8)
                flags = QStringLiteral("100000000");
            if (!Exec(m_connection, QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = 'T', HOS_ICON = 3, HOS_TYP_DOK = %1 WHERE HOS_ID = %2")
                                        .arg(Q(WithTypeFlag(flags, m_major)), QString::number(id))))
                return -1;
        }
    } else if (first == Fetched::Failed) {
        return -1; // not "not there": adding it again would make a second one
    } else {
        q.Close();
        const QString katal = m_outOfStock ? QStringLiteral("F") : QStringLiteral("T");
        const QString flags = m_outOfStock ? QStringLiteral("100000000") : WithTypeFlag(QString(), m_major);
        const int icon = m_outOfStock ? 2 : 3;
        bool ok = false;
        id = Int(m_connection,
                 QStringLiteral("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, "
                                "HOS_TYP_DOK, HOS_ICON, HOS_NUMER, HOS_DATE) VALUES ('F', NULL, %1, %2, %3, %4, %5, %6, NULL, NULL) "
                                "RETURNING HOS_ID")
                     .arg(Q(katal), Q(prefix), Q(text), Q(heading), Q(flags), QString::number(icon)),
                 -1, &ok);
        if (!ok || id <= 0)
            return -1;
    }
    // An out-of-stock description still gets the heading's number in its record, but no row in
    // WYST_HOS.
    if (m_outOfStock)
        return id;
    // A heading met twice in one record is linked once.
    if (!Exec(m_connection, QStringLiteral("INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (%1, %2, %1) "
                                           "ON CONFLICT DO NOTHING")
                                .arg(QString::number(id), QString::number(m_opisId)))) {
        Log(QStringLiteral("Hasło osobowe Id = %1 nie dodane wystąpienie\r\n").arg(id));
        const int others = Int(m_connection, QStringLiteral("SELECT count(*) FROM WYST_HOS WHERE WST_HOS_ID = %1 AND WST_OPIS_ID <> %2")
                                                 .arg(QString::number(id), QString::number(m_opisId)));
        if (others == 0)
            Exec(m_connection, QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = 'F', HOS_TYP_DOK = '100000000', HOS_ICON = 2 "
                                              "WHERE HOS_ID = %1")
                                   .arg(id));
        return -1;
    }
    return id;
}

// Returns the id of the accepted heading, adding it if it is not there, or -1. keptFlags receives
// the type flags stored with the entry, which SubjectOccurrence needs to add this document type to
// them.
int CDatabaseInitJob::SubjectHeading(const QString& heading, QString& keptFlags)
{
    QString text, prefix;
    SplitNumberPrefix(heading, text, prefix);
    CSQLQuery q;
    q.SetConnection(m_connection);
    if (!q.Execute(QStringLiteral("SELECT SKL_ID, SKL_WLASC, SKL_TYP_DOK FROM SLOWA_KL WHERE SKL_DODAT = %1 AND SKL_TEKST = %2 "
                                  "ORDER BY SKL_ID")
                       .arg(Q(prefix), Q(text)),
                   1))
        return -1;
    const Fetched first = q.ToFirst();
    if (first == Fetched::Row) {
        const int id = q.GetInt(0);
        // An entry is accepted when SKL_WLASC is null or points to the entry itself. One that
        // points to another id is a rejected form.
        const bool accepted = q.IsNull(1) || q.GetInt(1) == id;
        keptFlags = q.GetString(2);
        q.Close();
        return accepted ? id : -1; // a rejected form is not used
    }
    if (first == Fetched::Failed)
        return -1; // not "not there": adding it again would make a second one
    q.Close();
    // The heading record: the main heading and its subdivisions.
    QStringList parts = heading.split(QStringLiteral(" - "));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    // "Polska - historia" gives, after the first field, a field 150 with "Polska" in subfield a
    // and "historia" in subfield x, each closed by a carriage return, and a line feed at the end.
    QString record = RecordText::kFirstField + QStringLiteral("\r\n150  a") + parts.value(0) + QLatin1Char('\r');
    for (qsizetype k = 1; k < parts.size(); ++k)
        record += QLatin1Char('x') + parts.at(k) + QLatin1Char('\r');
    record += QLatin1Char('\n');
    keptFlags = QStringLiteral("100000000");
    bool ok = false;
    const int id = Int(m_connection,
                       QStringLiteral("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_DANE, "
                                      "SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) VALUES (NULL, 'F', %1, %2, %3, %4, '100000000', 0, 0) "
                                      "RETURNING SKL_ID")
                           .arg(Q(text.left(50)), Q(prefix), Q(text), Q(record)),
                       -1, &ok);
    return ok && id > 0 ? id : -1;
}

bool CDatabaseInitJob::SubjectOccurrence(int sklId, const QString& keptFlags)
{
    // Out of stock counts as success without a link, so the caller still replaces the text by the
    // number.
    if (m_outOfStock)
        return true;
    if (!Exec(m_connection, QStringLiteral("INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (%1, %2) ON CONFLICT DO NOTHING")
                                .arg(QString::number(sklId), QString::number(m_opisId))))
        return false;
    Exec(m_connection, QStringLiteral("UPDATE SLOWA_KL SET SKL_KATAL = 'T', SKL_TYP_DOK = %1 WHERE SKL_WLASC = %2")
                           .arg(Q(FlagsInRange(keptFlags, m_major)), QString::number(sklId)));
    // Sets the lowest bit and keeps the others: 2 becomes 3, and a null value becomes 1.
    Exec(m_connection, QStringLiteral("UPDATE SLOWA_KL SET SKL_ICON = COALESCE(SKL_ICON, 0) | 1 WHERE SKL_ID = %1").arg(sklId));
    return true;
}
