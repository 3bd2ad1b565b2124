// The heading and series dictionaries of a description: the text of a HASLA_OS, SLOWA_KL or SERIA row by
// its number (reading the record text), and the number of the row that holds a text, the row added when
// it is missing (building the record text). Linking and use marks are the index writer's work.

#include "Opis.h"

#include "db/CSQLQuery.h"
#include "db/Convert.h"
#include "db/SqlPrepared.h"
#include "db/SqlStatement.h"

namespace {

// Runs an INSERT ... RETURNING of one id; the id, 0 when it could not be read, -1 when the insert failed.
int InsertReturningId(CSQLConnection* connection, const QString& sql)
{
    int newId = 0;
    return Sql::ScalarInt(connection, sql, newId) ? newId : -1;
}

// The dictionary of a kind of held heading: table and column prefix.
struct HeldTable {
    const char* table;
    const char* prefix;
};

HeldTable TableOf(int kind)
{
    switch (kind) {
    case OpisIndexWriter::Series: return {"SERIA", "SER"};
    case OpisIndexWriter::PersonalHeadings: return {"HASLA_OS", "HOS"};
    default: return {"SLOWA_KL", "SKL"};
    }
}

} // namespace

const Opis::HeldHeading* Opis::FindHeld(int kind, const QString& text) const
{
    for (const HeldHeading& held : heldHeadings)
        if (held.kind == kind && held.text == text)
            return &held;
    return nullptr;
}

void Opis::HoldHeading(int kind, int headingId, const QString& text)
{
    if (headingId <= 0 || text.isEmpty())
        return;
    for (HeldHeading& held : heldHeadings)
        if (held.kind == kind && held.text == text) {
            held.id = headingId;
            return;
        }
    heldHeadings.append({kind, headingId, text});
}

int Opis::HeldRowId(int kind, QString& text)
{
    qsizetype at = -1;
    for (qsizetype k = 0; k < heldHeadings.size() && at < 0; ++k)
        if (heldHeadings.at(k).kind == kind && heldHeadings.at(k).text == text)
            at = k;
    if (at < 0 || !connection)
        return 0;
    const HeldTable t = TableOf(kind);
    const int heldId = heldHeadings.at(at).id;
    if (heldTextsCurrent)
        return heldId;
    QString now;
    bool noRow = false;
    if (!Sql::Scalar(connection,
                     QStringLiteral("SELECT COALESCE(%1_DODAT, '') || COALESCE(%1_TEKST, '') FROM %2 WHERE %1_ID = %3")
                         .arg(QLatin1String(t.prefix), QLatin1String(t.table), QString::number(heldId)),
                     now, &noRow)) {
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd otwarcia tabeli"));
        return -1;
    }
    if (noRow) {
        // Merged away or deleted: the text is looked up (or added) again.
        heldHeadings.removeAt(at);
        return 0;
    }
    // Renamed meanwhile: the description keeps the row and takes its text as it is now.
    heldHeadings[at].text = now;
    text = now;
    return heldId;
}

bool Opis::HeldInUse(const HeldHeading& held) const
{
    switch (held.kind) {
    case OpisIndexWriter::PersonalHeadings:
        if (authors.contains(held.text))
            return true;
        for (const CCoPublishedItem* item : coPublished)
            if (item->headings.contains(held.text))
                return true;
        return false;
    case OpisIndexWriter::SubjectHeadings: return subjects.contains(held.text);
    default:
        for (const OpisSeriesList* list : {&series, &series2})
            for (int k = 0; k < list->GetSize(); ++k)
                if (list->GetAt(k).title == held.text)
                    return true;
        return false;
    }
}

QString Opis::ChangedHeldHeadings(bool* ok)
{
    *ok = true;
    QStringList changed;
    for (const HeldHeading& held : heldHeadings) {
        if (!HeldInUse(held))
            continue;
        const HeldTable t = TableOf(held.kind);
        QString now;
        bool noRow = false;
        if (!Sql::Scalar(connection,
                         QStringLiteral("SELECT COALESCE(%1_DODAT, '') || COALESCE(%1_TEKST, '') FROM %2 WHERE %1_ID = %3")
                             .arg(QLatin1String(t.prefix), QLatin1String(t.table), QString::number(held.id)),
                         now, &noRow)) {
            *ok = false;
            return QString();
        }
        // Letter case alone changes nothing: the dictionaries compare without it.
        if (noRow || now.compare(held.text, Qt::CaseInsensitive) != 0)
            changed << QStringLiteral("%1:%2:%3").arg(QString::number(held.kind), QString::number(held.id),
                                                     noRow ? QStringLiteral("-") : now);
    }
    return changed.join(QLatin1Char('|'));
}

// A heading or series text longer than its column is refused, never cut: two texts cut to the same
// beginning would become one heading. The save that meets it fails with the refusal; a caller of the
// dictionary alone gets -1 and keeps the text where it was.
bool Opis::HeadingTooLong(const QString& heading)
{
    QString text, prefix;
    SplitHeadingText(heading, text, prefix);
    const qsizetype length = heading.size() - prefix.size();
    if (length <= kHeadingLimit)
        return false;
    dictionaryRefusal = QStringLiteral("Hasło lub tytuł serii może mieć najwyżej %1 znaków; \"%2\" ma ich %3. "
                                       "Skróć je, aby zapisać opis.")
                            .arg(QString::number(kHeadingLimit), heading, QString::number(length));
    lastError = dictionaryRefusal;
    return true;
}

QString Opis::LookupText(const QString& sql)
{
    QString out;
    if (!Sql::Scalar(connection, sql, out))
        LookupFailed();
    return out;
}

// A dictionary text that cannot be read leaves the description without it: told once per description.
void Opis::LookupFailed()
{
    if (!lookupFailed)
        Report(QStringLiteral("Nie udało się odczytać haseł opisu o id = %1. Opis nie jest pokazany w całości.").arg(idText));
    lookupFailed = true;
}

// The text of a dictionary row by its number. A number that names no row gives an empty text and is
// remembered: a save of the description refuses to write it as a heading without a name.
QString Opis::HeadingText(const QString& table, int number)
{
    const char* prefix = table == QLatin1String("HASLA_OS") ? "HOS" : table == QLatin1String("SLOWA_KL") ? "SKL" : "SER";
    QString out;
    if (connection) {
        QList<QStringList> rows;
        if (!Sql::Rows(connection,
                       QStringLiteral("SELECT COALESCE(%1_DODAT, '') || COALESCE(%1_TEKST, '') FROM %2 WHERE %1_ID = ?")
                           .arg(QLatin1String(prefix), table),
                       {number}, rows))
            LookupFailed();
        else if (rows.isEmpty())
            missingHeadings.append(QStringLiteral("%1 %2").arg(table, QString::number(number)));
        else
            out = rows.first().value(0);
    }
    return out;
}

QString Opis::GetPersonalHeadingText(int hosId)
{
    // A heading whose row is gone stays missing, also in the clean-up reading: the stored author in its
    // place would make a co-author the main author.
    return HeadingText(QStringLiteral("HASLA_OS"), hosId);
}

QString Opis::GetSubjectHeadingText(int sklId)
{
    return HeadingText(QStringLiteral("SLOWA_KL"), sklId);
}

// A heading without a name is never added: the description names a heading that is gone (its number is
// said) or the name was left empty. The save fails and says why.
bool Opis::RefuseNamelessHeading(const QString& text, const QString& table)
{
    if (!text.trimmed().isEmpty())
        return false;
    dictionaryFailed = true;
    QStringList missing;
    for (const QString& m : std::as_const(missingHeadings))
        if (m.startsWith(table + QLatin1Char(' ')))
            missing << m;
    Report(missing.isEmpty()
               ? QStringLiteral("Opis o id = %1: hasło bez nazwy (%2) nie zostanie zapisane.").arg(idText, table)
               : QStringLiteral("Opis o id = %1 wskazuje hasło, którego nie ma w bazie (%2). Opisu nie zapisano.")
                     .arg(idText, missing.join(QStringLiteral(", "))));
    return true;
}

QString Opis::GetSeriesText(int serId)
{
    return HeadingText(QStringLiteral("SERIA"), serId);
}

int Opis::TakingOthers(int (Opis::*add)(const QString&), const QString& text)
{
    int id = (this->*add)(text);
    if (id == 0)
        id = (this->*add)(text);
    if (id == 0) {
        dictionaryFailed = true;
        return -1;
    }
    return id;
}

int Opis::AddPersonalHeading(const QString& heading)
{
    return TakingOthers(&Opis::AddPersonalHeadingOnce, heading);
}

int Opis::AddPersonalHeadingOnce(const QString& heading)
{
    if (HeadingTooLong(heading))
        return -1;
    QString text, prefix;
    SplitHeadingText(heading, text, prefix);
    if (RefuseNamelessHeading(text, QStringLiteral("HASLA_OS")))
        return -1;
    CSQLQuery q;
    q.SetConnection(connection);
    if (!connection || !q.Execute(QStringLiteral("SELECT HOS_ID FROM HASLA_OS ") +
                                      OpisIndexWriter::HeadingKeyLookup(QStringLiteral("HOS_DODAT"), QStringLiteral("HOS_TEKST"),
                                                                        QStringLiteral("HOS_ID"), prefix, text),
                                  1)) {
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd otwarcia tabeli"));
        return -1;
    }
    const Fetched first = q.ToFirst();
    if (first == Fetched::Row) {
        const int found = q.GetInt(0);
        q.Close();
        return found;
    }
    if (first == Fetched::Failed) {
        // A lookup that failed is no "not there": adding the heading again would make a second one.
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd otwarcia tabeli"));
        return -1;
    }
    q.Close();
    const int added = InsertReturningId(
        connection, QStringLiteral("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, "
                                   "HOS_DANE, HOS_TYP_DOK, HOS_ICON, HOS_NUMER, HOS_DATE) "
                                   "VALUES ('F', NULL, 'F', %1, %2, %3, '100000000', 2, NULL, NULL) ON CONFLICT DO NOTHING RETURNING HOS_ID")
                        .arg(Sql::QuoteLiteral(prefix), Sql::QuoteLiteral(text), Sql::QuoteLiteral(heading)));
    if (added < 0) {
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd dodania hasła"));
        return -1;
    }
    if (added > 0)
        newId = added;
    return added;
}

int Opis::AddSubjectHeading(const QString& heading)
{
    return TakingOthers(&Opis::AddSubjectHeadingOnce, heading);
}

int Opis::AddSubjectHeadingOnce(const QString& heading)
{
    if (HeadingTooLong(heading))
        return -1;
    QString text, prefix;
    SplitHeadingText(heading, text, prefix);
    if (RefuseNamelessHeading(text, QStringLiteral("SLOWA_KL")))
        return -1;
    CSQLQuery q;
    q.SetConnection(connection);
    if (!connection ||
        !q.Execute(QStringLiteral("SELECT SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST, SKL_DANE FROM SLOWA_KL ") +
                       OpisIndexWriter::HeadingKeyLookup(QStringLiteral("SKL_DODAT"), QStringLiteral("SKL_TEKST"),
                                                         QStringLiteral("SKL_ID"), prefix, text),
                   1)) {
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd otwarcia tabeli"));
        return -1;
    }
    const Fetched first = q.ToFirst();
    if (first == Fetched::Row) {
        const int sklId = q.GetInt(0);
        // A row without an accepted form named is an accepted form itself.
        const int accepted = q.IsNull(1) ? sklId : q.GetInt(1);
        const QString storedText = q.GetString(2) + q.GetString(3);
        const QString record = q.GetString(4);
        q.Close();
        if (accepted != sklId) {
            Report(QStringLiteral("'") + heading + QStringLiteral("' jest formą odrzuconą, nie można jej użyć w opisie"));
            return -1;
        }
        if (storedText != heading) {
            // The row takes the capitals it was typed with, its authority record too. Each 150 line keeps
            // its line end, so the fields after it stay fields of their own.
            QStringList parts;
            qsizetype start = 0;
            while (start < record.size()) {
                const qsizetype lf = record.indexOf(QLatin1Char('\n'), start);
                const qsizetype end = lf < 0 ? record.size() : lf + 1;
                parts.append(record.mid(start, end - start));
                start = end;
            }
            for (QString& line : parts) {
                if (!line.startsWith(QLatin1String("150  a")))
                    continue;
                const QString lineEnd = line.endsWith(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                                        : line.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n")
                                                                           : QString();
                line = QStringLiteral("150  a") + text + lineEnd;
            }
            const QString joined = parts.join(QString());
            QString sql = QStringLiteral("UPDATE SLOWA_KL SET SKL_TEMAT = %1, SKL_DODAT = %2, SKL_TEKST = %3")
                              .arg(Sql::QuoteLiteral(text.left(50)), Sql::QuoteLiteral(prefix), Sql::QuoteLiteral(text));
            if (!joined.isEmpty())
                sql += QStringLiteral(", SKL_DANE = %1").arg(Sql::QuoteLiteral(joined));
            sql += QStringLiteral(" WHERE SKL_ID = %1").arg(sklId);
            CSQLQuery upd;
            upd.SetConnection(connection);
            if (!upd.Execute(sql)) {
                dictionaryFailed = true;
                Report(QStringLiteral("Opis: Błąd modyfikacji hasła"));
            }
        }
        return sklId;
    }
    if (first == Fetched::Failed) {
        // A lookup that failed is no "not there": adding the heading again would make a second one.
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd otwarcia tabeli"));
        return -1;
    }
    q.Close();

    // A new heading: the main heading up to the first " - ", each further piece a subdivision.
    const QStringList pieces = heading.split(QStringLiteral(" - "));
    QString record = QStringLiteral("001  avey2000\r\n150  a") + pieces.first() + QLatin1Char('\r');
    for (qsizetype k = 1; k < pieces.size(); ++k) {
        if (k == pieces.size() - 1 && pieces.at(k).isEmpty())
            break;
        record += QLatin1Char('x') + pieces.at(k) + QLatin1Char('\r');
    }
    record += QLatin1Char('\n');
    const int added = InsertReturningId(
        connection,
        QStringLiteral("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_DANE, "
                       "SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) VALUES (NULL, 'F', %1, %2, %3, %4, '100000000', 0, 0) "
                       "ON CONFLICT DO NOTHING RETURNING SKL_ID")
            .arg(Sql::QuoteLiteral(text.left(50)), Sql::QuoteLiteral(prefix), Sql::QuoteLiteral(text), Sql::QuoteLiteral(record)));
    if (added < 0) {
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd dodania hasła"));
        return -1;
    }
    if (added > 0)
        newId = added;
    return added;
}

int Opis::AddSeries(const QString& seriesTitle)
{
    return TakingOthers(&Opis::AddSeriesOnce, seriesTitle);
}

int Opis::AddSeriesOnce(const QString& seriesTitle)
{
    if (HeadingTooLong(seriesTitle))
        return -1;
    QString text, prefix;
    SplitHeadingText(seriesTitle, text, prefix);
    CSQLQuery q;
    q.SetConnection(connection);
    if (!connection || !q.Execute(QStringLiteral("SELECT SER_ID FROM SERIA ") +
                                      OpisIndexWriter::HeadingKeyLookup(QStringLiteral("SER_DODAT"), QStringLiteral("SER_TEKST"),
                                                                        QStringLiteral("SER_ID"), prefix, text),
                                  1)) {
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd otwarcia tabeli"));
        return -1;
    }
    const Fetched first = q.ToFirst();
    if (first == Fetched::Row) {
        const int found = q.GetInt(0);
        q.Close();
        return found;
    }
    if (first == Fetched::Failed) {
        // A lookup that failed is no "not there": adding the heading again would make a second one.
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd otwarcia tabeli"));
        return -1;
    }
    q.Close();
    const int added = InsertReturningId(
        connection, QStringLiteral("INSERT INTO SERIA (SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) "
                                   "VALUES (%1, %2, %3, 0) ON CONFLICT DO NOTHING RETURNING SER_ID")
                        .arg(Sql::QuoteLiteral(prefix), Sql::QuoteLiteral(text), Sql::QuoteLiteral(GetTypDokFlags())));
    if (added < 0) {
        dictionaryFailed = true;
        Report(QStringLiteral("Opis: Błąd dodania tytułu serii"));
        return -1;
    }
    if (added > 0)
        newId = added;
    return added;
}
