// The index side of a description: the collection of its index terms, the variant title's entry of the
// title index, the rewrite of a stored description with its five indexes rebuilt, its deletion, the
// removal and restoring of its index links, and the small text helpers of the clean-up reading.

#include "Opis.h"

#include "db/AppContext.h"
#include "CatalogTransaction.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "db/RunOnceMore.h"
#include "db/SqlPrepared.h"
#include "db/SqlStatement.h"

namespace {

// Statements of one operation on the description's connection; the first failure is kept.
class Statements {
public:
    Statements(CSQLConnection* connection, const QString& place)
        : m_connection(connection)
        , m_place(place)
    {
    }
    // A failure does not block later calls: the next statement still runs if it is asked for.
    // Callers therefore chain the calls with && or a running ok flag, so that nothing more is sent
    // after the first error.
    bool Exec(const QString& sql)
    {
        QString error;
        if (Sql::Exec(m_connection, sql, &error))
            return true;
        Failed(error);
        return false;
    }
    // The first column of the first row; def when there is none.
    bool Int(const QString& sql, int& out, int def = 0)
    {
        out = def;
        QString error;
        if (Sql::ScalarInt(m_connection, sql, out, nullptr, &error))
            return true;
        Failed(error);
        return false;
    }
    const QString& Error() const { return m_error; }

private:
    void Failed(const QString& detail)
    {
        // Every failure goes to the log, but Error() keeps the first one, which names the cause
        // rather than a consequence of it.
        if (m_error.isEmpty())
            m_error = m_place + QStringLiteral(" : ") + detail;
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(m_place + QStringLiteral(" : ") + detail);
    }
    CSQLConnection* m_connection;
    QString m_place;
    QString m_error;
};

} // namespace

// Index terms of the description, collected into its five writers as new or as old terms.

void Opis::CollectAllTerms(bool isNewTerm)
{
    CollectTitleTerms(isNewTerm);
    CollectUkdTerms(isNewTerm);
    CollectSeriesTerms(isNewTerm);
    CollectPersonalTerms(isNewTerm);
    CollectSubjectTerms(isNewTerm);
}

// The type code decides which titles become terms. With title "A" and addition "B", code 11 gives
// the single term "A : B", while code 70 gives two, "A" and "A.B". Codes 60 to 62 add the host
// title to their own, and 21 and 51 add the uniform title with its own skip count.
void Opis::CollectTitleTerms(bool isNewTerm)
{
    if (typeCode == 21 || typeCode == 51)
        titleIndex.AddTitle(uniformTitle, uniformSkipChars, isNewTerm);
    if (typeCode != 70) {
        // The addition is put behind the title, so the skip count, which is taken from the start
        // of the text, still fits the joined term.
        if (!title.isEmpty())
            titleIndex.AddTitle(titleAddition.isEmpty() ? title : title + QStringLiteral(" : ") + titleAddition,
                                titleSkipChars, isNewTerm);
        if (!volumeTitle.isEmpty())
            titleIndex.AddTitle(titleAddition2.isEmpty() ? volumeTitle
                                                         : volumeTitle + QStringLiteral(" : ") + titleAddition2,
                                QString(), isNewTerm);
        // Codes 60 to 79 leave out the titles of co-published items, though CollectPersonalTerms
        // takes the headings of those items whatever the code is.
        if (typeCode < 60 || typeCode > 79)
            for (const CCoPublishedItem* item : coPublished)
                titleIndex.AddTitle(item->GetTitle(), QString(), isNewTerm);
    }
    if (typeCode == 60 || typeCode == 61 || typeCode == 62)
        titleIndex.AddTitle(hostTitle, QString(), isNewTerm);
    if (typeCode == 70) {
        if (!title.isEmpty())
            titleIndex.AddTitle(title, QString(), isNewTerm);
        if (!titleAddition.isEmpty())
            titleIndex.AddTitle(title + QStringLiteral(".") + titleAddition, QString(), isNewTerm);
    }
}

void Opis::CollectUkdTerms(bool isNewTerm)
{
    ukdIndex.AddTerm(ukd, isNewTerm);
}

void Opis::CollectSeriesTerms(bool isNewTerm)
{
    for (int k = 0; k < series.GetSize(); ++k)
        if (!series.GetAt(k).title.isEmpty())
            seriesIndex.AddTerm(series.GetAt(k).title, isNewTerm);
    // The second series list counts for codes ending in 2 outside 60 to 79: 12 and 52 take it, 62
    // and 72 do not.
    if (typeCode % 10 == 2 && (typeCode < 60 || typeCode > 79))
        for (int k = 0; k < series2.GetSize(); ++k)
            if (!series2.GetAt(k).title.isEmpty())
                seriesIndex.AddTerm(series2.GetAt(k).title, isNewTerm);
}

// Names are not compared here, so a person who is both an author and a heading of a co-published
// item is handed to the writer twice.
void Opis::CollectPersonalTerms(bool isNewTerm)
{
    for (const QString& a : authors)
        personIndex.AddTerm(a, isNewTerm);
    for (const CCoPublishedItem* item : coPublished)
        for (const QString& h : item->headings)
            personIndex.AddTerm(h, isNewTerm);
}

void Opis::CollectSubjectTerms(bool isNewTerm)
{
    for (const QString& s : subjects)
        subjectIndex.AddTerm(s, isNewTerm);
}

// The full stop is tolerated on one side: a listed "Abc" matches "Abc" and "Abc.", but a listed
// "Abc." does not match "Abc". Letter case counts.
bool Opis::IsListedPerson(const QString& name) const
{
    for (const QString& a : authors)
        if (a == name || a + QLatin1Char('.') == name)
            return true;
    return false;
}

// Takes off one mark at most and does not trim: "abc.." becomes "abc." and "abc /" becomes "abc "
// with its space. The empty text is returned first because back() needs at least one character.
QString Opis::StripEndPunctuation(const QString& text)
{
    if (text.isEmpty())
        return text;
    static const QString marks = QStringLiteral("*+,./:;=");
    if (marks.contains(text.back()))
        return text.left(text.size() - 1);
    return text;
}

void Opis::StripLinePunctuation()
{
    for (QString& e : lines)
        e = StripEndPunctuation(e);
}

// Moves the description's variant title link to the dictionary row of the present text, with -1 in
// variantTitleId meaning no row. It opens no transaction, so the caller must hold one and roll
// back on false. The member changes only after every statement has succeeded; on failure lastError
// is set instead.
bool Opis::UpdateVariantTitleIndex()
{
    Statements s(connection, QStringLiteral("Opis::UpdateVariantTitleIndex"));
    const QString descriptionId = QString::number(id);
    // The order matters: the description's own link goes first, then the remaining links are
    // counted, and the dictionary row goes only when none is left. With 3 links before, 2 remain
    // and the row stays for the other descriptions; with 1 before, 0 remain and the row is
    // deleted.
    auto dropOld = [&]() {
        if (variantTitleId == -1)
            return true;
        const QString old = QString::number(variantTitleId);
        int links = 0;
        return s.Exec(QStringLiteral("DELETE FROM WYST_TYT WHERE WST_KTYT_ID = %1 AND WST_OPIS_ID = %2").arg(old, descriptionId)) &&
               s.Int(QStringLiteral("SELECT COUNT(*) FROM WYST_TYT WHERE WST_KTYT_ID = %1").arg(old), links) &&
               (links >= 1 || s.Exec(QStringLiteral("DELETE FROM KAT_TYTUL WHERE KTYT_ID = %1").arg(old)));
    };

    if (variantTitle.isEmpty()) {
        if (!dropOld()) {
            lastError = s.Error();
            return false;
        }
        variantTitleId = -1;
        return true;
    }

    // Kept in the form the title index stores long titles in, so that it is found again.
    const QString text = Sql::QuoteLiteral(OpisIndexWriter::StoredTitleText(variantTitle));
    // Find or add: the row is inserted when the text is not there yet, then its number is read
    // back by the text, as the insert does not return it. Where several rows share the text, the
    // lowest number is taken, so repeated saves settle on the same row.
    int count = 0;
    int found = -1;
    bool ok = s.Int(QStringLiteral("SELECT COUNT(*) FROM KAT_TYTUL WHERE KTYT_TEKST = %1").arg(text), count);
    if (ok && count == 0)
        ok = s.Exec(QStringLiteral("INSERT INTO KAT_TYTUL (KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) VALUES ('', %1, %2)")
                        .arg(text, Sql::QuoteLiteral(GetTypDokFlags())));
    if (ok)
        ok = s.Int(QStringLiteral("SELECT KTYT_ID FROM KAT_TYTUL WHERE KTYT_TEKST = %1 ORDER BY KTYT_ID LIMIT 1").arg(text),
                   found, -1);
    // No statement has failed in this case, so s.Error() is empty and the message below falls back
    // to the method's name.
    if (ok && found == -1)
        ok = false;
    // The old link is dropped even when the row found is the same one. With old 7 and found 7, the
    // link is deleted, the clean-up below is skipped and the link is inserted again.
    if (ok && variantTitleId != -1)
        ok = s.Exec(QStringLiteral("DELETE FROM WYST_TYT WHERE WST_KTYT_ID = %1 AND WST_OPIS_ID = %2")
                        .arg(QString::number(variantTitleId), descriptionId));
    // Runs only when the title has moved to another row. Without the comparison, a row whose sole
    // link was just removed would be deleted although it is about to be linked again. With old 7
    // and found 9, row 7 goes if nothing else uses it.
    if (ok && found != variantTitleId && variantTitleId != -1) {
        int links = 0;
        ok = s.Int(QStringLiteral("SELECT COUNT(*) FROM WYST_TYT WHERE WST_KTYT_ID = %1").arg(variantTitleId), links) &&
             (links >= 1 || s.Exec(QStringLiteral("DELETE FROM KAT_TYTUL WHERE KTYT_ID = %1").arg(variantTitleId)));
    }
    // The description may already be linked to this row, for instance through another of its
    // titles with the same text, so the count prevents a second link.
    int links = 0;
    if (ok)
        ok = s.Int(QStringLiteral("SELECT COUNT(*) AS CNT FROM WYST_TYT WHERE WST_KTYT_ID = %1 AND WST_OPIS_ID = %2")
                       .arg(QString::number(found), descriptionId),
                   links);
    if (ok && links < 1)
        ok = s.Exec(QStringLiteral("INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (%1, %2)")
                        .arg(QString::number(found), descriptionId));
    if (!ok) {
        lastError = s.Error().isEmpty() ? QStringLiteral("Opis::UpdateVariantTitleIndex") : s.Error();
        return false;
    }
    variantTitleId = found;
    return true;
}

bool Opis::SaveAndRebuildIndexes()
{
    // As ZapiszOpis: once more when the server cancels it as a deadlock or a serialization failure.
    static thread_local bool running = false;
    // The outer call sets the flag and RunOnceMore calls the method again; that inner call finds
    // the flag set and goes on to the real work below. The flag belongs to the thread, so saves on
    // other threads do not affect each other.
    if (!running) {
        running = true;
        const bool ok = RunOnceMore(connection, [&] { return SaveAndRebuildIndexes(); });
        running = false;
        return ok;
    }
    // Cleared on every attempt, so that a dictionary failure noted in a cancelled first run does
    // not refuse the second.
    lastError.clear();
    dictionaryFailed = false;
    dictionaryRefusal.clear();
    if (RefusePartialSave())
        return false;
    // Taken before the steps below change the object's members, because every failure after Begin
    // hands it to Failed together with the transaction.
    const SavedState state = SaveState();
    CatalogTransaction trans(connection);
    if (!trans.Begin()) {
        Report(QStringLiteral("Błąd zapisu opisu"));
        return false;
    }
    auto fail = [&](const QString& text) { return Failed(trans, state, text); };

    // Terms left from an earlier run would otherwise be collected twice and would also satisfy the
    // check for at least one index term.
    ClearNewTerms();
    FoldLineBreaks();
    CollectTitleTerms(true);
    BuildMarcLines();
    // The clean-up edits lines in place, so it has to come after BuildMarcLines and before the
    // record text is joined.
    if (stripPunctuation)
        StripLinePunctuation();
    const QString text = JoinRecordText();
    CollectUkdTerms(true);
    CollectSeriesTerms(true);
    CollectPersonalTerms(true);
    CollectSubjectTerms(true);

    recordText = text;
    if (NewTermCount() == 0)
        return fail(QStringLiteral("Opis musi posiadać przynajmniej jeden indeks"));
    if (dictionaryFailed || !dictionaryRefusal.isEmpty())
        return fail(dictionaryRefusal.isEmpty() ? QStringLiteral("Błąd zapisu opisu") : dictionaryRefusal);

    // The stored row gets the columns the save writes, in one statement with their values.
    QStringList sets;
    Sql::Values values;
    // With stripPunctuation set, the save rewrites OPIS_DANE alone: the other columns, the variant
    // title and the five indexes stay as stored.
    if (!stripPunctuation) {
        // The same author as the first save wrote: a description saved again unchanged keeps it.
        const QString author = AuthorText();
        // The title terms have already been collected, so a title borrowed from the first
        // co-published item that has one fills the column but adds no term in this run.
        if (title.isEmpty()) {
            for (const CCoPublishedItem* item : coPublished) {
                if (!item->title.isEmpty()) {
                    title = item->title;
                    break;
                }
            }
        }
        sets << QStringLiteral("OPIS_RKS_ID = ?");
        values << (bookKindNull ? Sql::Value() : Sql::Value(bookKindId));
        sets << QStringLiteral("OPIS_TYTUL = ?");
        // The cut applies to the joined text: a title of 30 characters with an addition of 40
        // makes 73, of which the title, the separator and 17 characters of the addition are kept.
        values << (titleAddition.isEmpty() ? title : title + QStringLiteral(" : ") + titleAddition).left(50);
        // Must run before the column value below is taken, since it sets variantTitleId.
        if (!UpdateVariantTitleIndex())
            return fail(QStringLiteral("Błąd zapisu opisu"));
        if (VeyApp().m_schemaVersion >= 117) {
            sets << QStringLiteral("OPIS_TYTUL_ODMIENNY_ID = ?");
            values << (variantTitleId == -1 ? Sql::Value() : Sql::Value(variantTitleId));
        }
        // Columns and texts are paired by position, so a new column needs its text at the same
        // place and a larger loop limit. Major type 6 supplies the host's volume instead of its
        // own.
        const QString columns[] = {QStringLiteral("OPIS_AUTOR"), QStringLiteral("OPIS_OZN_TOMU"), QStringLiteral("OPIS_MWYD"),
                                   QStringLiteral("OPIS_WYDAWCA"), QStringLiteral("OPIS_RWYD")};
        const QString texts[] = {author.left(50), (MajorType() == 6 ? hostVolume : volumeNumber).left(10), place.left(30),
                                 publisher.left(30), date.left(10)};
        for (int k = 0; k < 5; ++k) {
            sets << columns[k] + QStringLiteral(" = ?");
            values << texts[k];
        }
    }
    sets << QStringLiteral("OPIS_DANE = ?");
    values << recordText;
    // The id comes last because its marker stands in the WHERE, after those of the SET list. A
    // punctuation clean-up thus passes two values, the text and the id.
    values << id;
    QString error;
    long long updated = 0;
    if (!Sql::Exec(connection, QStringLiteral("UPDATE OPIS SET %1 WHERE OPIS_ID = ?").arg(sets.join(QStringLiteral(", "))), values, &error,
                   &updated)) {
        lastError = QStringLiteral("Opis::SaveAndRebuildIndexes : UPDATE(OPIS) ") + error;
        return fail(QStringLiteral("Błąd zapisu opisu"));
    }
    if (updated != 1) {
        // No stored row to rewrite: nothing is written and nothing is linked.
        lastError = QStringLiteral("Opis::SaveAndRebuildIndexes : OPIS_ID = ") + QString::number(id);
        return fail(QStringLiteral("Błąd zapisu opisu"));
    }

    if (!stripPunctuation) {
        OpisIndexWriter* writers[] = {&titleIndex, &ukdIndex, &seriesIndex, &personIndex, &subjectIndex};
        for (OpisIndexWriter* w : writers)
            if (!w->Rebuild())
                return fail(QStringLiteral("Błąd zapisu opisu"));
    }
    // The writers are told that their new terms are stored only after this succeeds; earlier, a
    // failed commit would leave them describing links the database does not hold.
    if (!trans.Commit())
        return fail(QStringLiteral("Błąd zapisu opisu"));
    // The stored links are now those of the terms just written, for a later rewrite of the same object.
    if (!stripPunctuation)
        for (int k = 0; k < 5; ++k)
            Writer(k)->NewTermsStored();
    return true;
}

// Removes every index link of the description, cleaning the dictionaries; with the row when withRow.
static bool RemoveLinks(Opis& o, bool withRow, QString& failedStep)
{
    // The array and the switch below share one order, so each writer is filled by its own
    // collector just before its links are removed.
    OpisIndexWriter* writers[] = {&o.titleIndex, &o.ukdIndex, &o.seriesIndex, &o.personIndex, &o.subjectIndex};
    for (int k = 0; k < 5; ++k) {
        writers[k]->newTerms.clear();
        writers[k]->newSkipChars.clear();
        switch (k) {
        case 0: o.CollectTitleTerms(true); break;
        case 1: o.CollectUkdTerms(true); break;
        case 2: o.CollectSeriesTerms(true); break;
        case 3: o.CollectPersonalTerms(true); break;
        default: o.CollectSubjectTerms(true); break;
        }
        // failedStep stays empty here; it is filled only when deleting the row fails, and the
        // callers then fall back to lastError.
        if (!writers[k]->RemoveAllLinks())
            return false;
    }
    if (!withRow)
        return true;
    CSQLQuery q;
    q.SetConnection(o.connection);
    if (q.Execute(QStringLiteral("DELETE FROM OPIS WHERE OPIS_ID = %1").arg(o.id)))
        return true;
    failedStep = QStringLiteral("Opis::Delete : DELETE(OPIS) ") + q.GetErrorText();
    return false;
}

bool Opis::Delete()
{
    // A description not yet stored has no row or links to remove, so it is refused before a
    // transaction starts.
    if (isNew)
        return false;
    lastError.clear();
    const SavedState state = SaveState();
    CatalogTransaction trans(connection);
    if (!trans.Begin()) {
        Report(QStringLiteral("Opis::Delete : BeginTrans"));
        return false;
    }
    // The row goes with its links or not at all: a row that cannot be removed keeps every link.
    QString failedStep;
    if (!RemoveLinks(*this, true, failedStep) || !trans.Commit())
        return Failed(trans, state, failedStep.isEmpty() ? (lastError.isEmpty() ? QStringLiteral("Opis::Delete") : lastError) : failedStep);
    return true;
}

// The OPIS row stays, so the links can be built again later from the description.
bool Opis::RemoveIndexLinks()
{
    lastError.clear();
    const SavedState state = SaveState();
    CatalogTransaction trans(connection);
    if (!trans.Begin()) {
        Report(QStringLiteral("Opis::RemoveIndexLinks : BeginTrans"));
        return false;
    }
    QString failedStep;
    if (!RemoveLinks(*this, false, failedStep) || !trans.Commit())
        return Failed(trans, state, lastError.isEmpty() ? QStringLiteral("Opis::RemoveIndexLinks") : lastError);
    return true;
}

// Brings the links in line with the present terms through Update, where SaveAndRebuildIndexes uses
// Rebuild, and does not write the OPIS row.
bool Opis::UpdateAllIndexes()
{
    lastError.clear();
    dictionaryFailed = false;
    dictionaryRefusal.clear();
    const SavedState state = SaveState();
    CatalogTransaction trans(connection);
    if (!trans.Begin()) {
        Report(QStringLiteral("Opis::UpdateAllIndexes : BeginTrans"));
        return false;
    }
    ClearNewTerms();
    CollectTitleTerms(true);
    BuildMarcLines();
    CollectUkdTerms(true);
    CollectSeriesTerms(true);
    CollectPersonalTerms(true);
    CollectSubjectTerms(true);
    // A dictionary failure or refusal noted while collecting keeps all five writers from running;
    // likewise, the first writer that fails stops those after it, and the commit is not tried.
    bool ok = !dictionaryFailed && dictionaryRefusal.isEmpty();
    OpisIndexWriter* writers[] = {&titleIndex, &ukdIndex, &seriesIndex, &personIndex, &subjectIndex};
    for (OpisIndexWriter* w : writers)
        ok = ok && w->Update();
    if (!ok || !trans.Commit())
        return Failed(trans, state, lastError.isEmpty() ? QStringLiteral("Opis::UpdateAllIndexes") : lastError);
    return true;
}
