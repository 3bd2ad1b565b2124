/*
 * Carries out the rebuild passes one after another in a single transaction and reports each row to
 * the window. Run() calls RunPasses(), which clears the old results and obtains the run's link,
 * and RunTransaction() then runs the enabled passes on it, rewrites the link texts and commits or
 * rolls back. The passes share m_run, which is set just for that stretch, and m_error, which
 * explains a stop. A pass that returns true may still have failed rows: those were taken back
 * singly and recorded. CountRows() belongs before the start, as the window sizes its bars from it.
 */
#include "CDatabaseRebuildJob.h"

#include "catalog/CatalogTransaction.h"
#include "db/CSQLConnection.h"
#include "db/Convert.h"
#include "db/Logger.h"
#include "db/SqlPrepared.h"
#include "DescriptionLinks.h"
#include "MaintenanceSql.h"
#include "catalog/Opis.h"
#include "catalog/OpisIndexWriter.h"

using namespace MaintenanceSql;

// The flags are stored in the order of the Pass enum, by which RunTransaction() looks them up. The
// connection is kept as a bare pointer and must outlive the job.
CDatabaseRebuildJob::CDatabaseRebuildJob(CSQLConnection* connection, bool subjectHeadings, bool personalHeadings,
                                         bool descriptions, bool periodicalCopies)
    : m_connection(connection), m_enabled{subjectHeadings, personalHeadings, descriptions, periodicalCopies}
{
}

CDatabaseRebuildJob::~CDatabaseRebuildJob()
{
    // Run() uses members of this class, so the worker has to stop here; by the time the base
    // destructor runs they are already gone.
    Cancel();
    Wait();
}

// Uses m_connection, since m_run exists only while the transaction is being worked on. Passes that
// are switched off are counted as well.
bool CDatabaseRebuildJob::CountRows()
{
    const char* const sql[PassCount] = {"SELECT count(*) FROM SLOWA_KL", "SELECT count(*) FROM HASLA_OS",
                                        "SELECT count(*) FROM OPIS", "SELECT count(*) FROM ZASOB WHERE ZAS_TYP = 1"};
    for (int p = 0; p < PassCount; ++p) {
        bool ok = false;
        // ok tells a failed query from an empty table, both of which would otherwise read as 0.
        m_counts[p] = Int(m_connection, QString::fromLatin1(sql[p]), 0, &ok);
        if (!ok)
            return false;
    }
    return true;
}

int CDatabaseRebuildJob::Total() const
{
    return m_counts[0] + m_counts[1] + m_counts[2] + m_counts[3];
}

// Runs on the worker. done is the calling pass's own counter, and the event is posted before the
// hook, so a hook that cancels the run does not hold back the progress of the row just finished.
void CDatabaseRebuildJob::Step(int pass, int& done)
{
    ++done;
    PostProgress(pass, done);
    if (m_onRow)
        m_onRow(pass, done);
}

int CDatabaseRebuildJob::Run()
{
    const int outcome = RunPasses();
    // Posted after RunPasses() has returned, so the transaction is already committed or rolled
    // back when the window hears of the end.
    PostProgress(-1, outcome); // the end, with the outcome
    return outcome;
}

int CDatabaseRebuildJob::RunPasses()
{
    // Results of an earlier run are cleared first, so the getters speak of this run even when it
    // stops at the connection checks below.
    m_duplicates = false;
    m_checkFailed = false;
    m_failedRows = 0;
    m_failedDescriptions.clear();
    m_failedIds.clear();
    m_error.clear();
    if (!m_connection || (!m_connection->IsConnected() && !m_connection->Open())) {
        m_error = QStringLiteral("Brak połączenia z bazą danych");
        return Failed;
    }
    // The passes work over another link, which could not see uncommitted rows of this connection
    // and might wait on its locks, so an open transaction stops the run.
    if (m_connection->InTransaction()) {
        m_error = QStringLiteral("BeginTrans");
        return Failed;
    }
    // The database alone for the whole run: a librarian's save never waits for the run and then meets
    // the rows it replaced.
    return DescriptionLinks::RunAlone(m_connection, QStringLiteral("Przebudowa bazy"), Failed, m_error, [this](CSQLConnection* run) {
        // The link is lent for the length of this call; m_run is set back to null so that nothing
        // uses it afterwards.
        m_run = run;
        const int outcome = RunTransaction();
        m_run = nullptr;
        return outcome;
    });
}

int CDatabaseRebuildJob::RunTransaction()
{
    if (!m_run->BeginTrans()) {
        m_error = QStringLiteral("BeginTrans");
        return Failed;
    }
    // The texts kept beside the links first, before any row (every writer of links takes them first).
    if (!CatalogTransaction::HoldLinkTexts(m_run, CatalogTransaction::ManyLinks, &m_error) ||
        !DescriptionLinks::PutOffLinkTexts(m_run, &m_error)) {
        m_run->RollbackTrans();
        return Failed;
    }
    // ok chains the passes: the first one that returns false keeps the later ones and the rewrite
    // of the link texts from running.
    bool ok = true;
    if (m_enabled[SubjectHeadings])
        ok = SubjectHeadingPass();
    if (ok && m_enabled[PersonalHeadings])
        ok = PersonalHeadingPass();
    if (ok && m_enabled[Descriptions])
        ok = DescriptionPass();
    if (ok && m_enabled[PeriodicalCopies])
        ok = PeriodicalCopyPass();
    // The link texts were put off at the start, so they are made up here, after the last change to
    // the links and still within the transaction.
    ok = ok && !IsCancelled() && DescriptionLinks::RewriteLinkTexts(m_run, &m_error);
    // A pass returns false both on a cancel and on an error, and the cancel flag tells them apart.
    // It is asked again because a cancel may have come during the rewrite; from the commit on, a
    // cancel no longer changes the outcome.
    if (!ok || IsCancelled()) {
        m_run->RollbackTrans();
        return IsCancelled() ? Cancelled : Failed;
    }
    if (!m_run->CommitTrans()) {
        m_error = QStringLiteral("CommitTrans");
        return Failed;
    }
    // Comes after the commit because it just reads: a failure here is noted in m_checkFailed and
    // leaves the outcome at Done.
    CheckDuplicateNumbers();
    return Done;
}

// The ids are read whole before the first row is touched, so the updates do not disturb the list
// being walked. The row function does the work of one id, and its result decides whether the row
// is kept, taken back or skipped.
bool CDatabaseRebuildJob::RowPass(int pass, const QString& table, const QString& idsSql, const std::function<int(int, QString&)>& row)
{
    QList<int> ids;
    if (!Ints(m_run, idsSql, ids))
        return false;
    int done = 0;
    for (int id : std::as_const(ids)) {
        if (IsCancelled())
            return false;
        // Each row under a savepoint of the run: a row whose statements fail is taken back alone and
        // logged, and the pass goes on.
        QString failure;
        const DescriptionLinks::Part part = DescriptionLinks::RunPart(m_run, [&](QString& why) { return row(id, why); }, failure);
        // Stop ends the pass and with it the whole run, unlike TakenBack, which costs a single
        // row.
        if (part == DescriptionLinks::Stop) {
            m_error = failure;
            return false;
        }
        if (part == DescriptionLinks::TakenBack)
            RowFailed(table, id, failure);
        // A row taken back still counts as a step, a vanished one does not: of ids 1, 2 and 3,
        // with 2 gone and 3 failed, done ends at 2.
        if (part != DescriptionLinks::Gone)
            Step(pass, done);
    }
    return true;
}

int CDatabaseRebuildJob::ReadRow(const QString& sql, int id, QStringList& row, QString& failure)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_run, sql, {id}, rows, &failure))
        return -1;
    if (rows.isEmpty())
        return 0; // gone meanwhile
    row = rows.first();
    return 1;
}

bool CDatabaseRebuildJob::SubjectHeadingPass()
{
    return RowPass(SubjectHeadings, QStringLiteral("SLOWA_KL"), QStringLiteral("SELECT SKL_ID FROM SLOWA_KL ORDER BY SKL_ID"),
                   [this](int id, QString& failure) { return SubjectHeadingRow(id, failure); });
}

// Works out the flags of one subject heading from its link counts and writes them together with
// the newly split text. Any failure gives -1, upon which RowPass() has the row's changes taken
// back, including the deletion of links below.
int CDatabaseRebuildJob::SubjectHeadingRow(int id, QString& failure)
{
    QStringList row;
    if (const int read = ReadRow(QStringLiteral("SELECT SKL_WLASC, SKL_DODAT, SKL_TEKST, SKL_ODSYLACZ FROM SLOWA_KL WHERE SKL_ID = ?"), id,
                                 row, failure);
        read <= 0)
        return read;
    // A null SKL_WLASC makes the heading its own accepted form. For id 12, null or 12 means
    // accepted, while 7 makes it a rejected form of heading 7.
    const int accepted = row.at(0).isNull() ? id : row.at(0).toInt();
    const bool references = !row.at(3).isNull() && row.at(3).toInt() != 0;
    QString text, prefix;
    // Prefix and text are joined before the split, so the result does not depend on where an
    // earlier split put the boundary.
    SplitNumberPrefix(row.at(1) + row.at(2), text, prefix);

    // Flags are written only from counts that were read: a failed count leaves the row as it is.
    const QString usedSql = QStringLiteral("SELECT count(*) FROM WYST_SKL WHERE WST_SKL_ID = ?");
    int uses = 0;
    bool read = Sql::ScalarInt(m_run, usedSql, {id}, uses);
    const bool used = uses > 0;
    QString katal;
    int icon = 0;
    if (read && accepted == id) {
        katal = used ? QStringLiteral("T") : QStringLiteral("F");
        // Two bits: 1 for used and 2 for references, so a used heading with references gets 3 and
        // an unused one without them 0.
        icon = (used ? 1 : 0) | (references ? 2 : 0);
    } else if (read) {
        // Rejected forms get 4 whatever their use or references.
        icon = 4;
        if (used) {
            // A rejected form is not linked to descriptions.
            read = Sql::Exec(m_run, QStringLiteral("DELETE FROM WYST_SKL WHERE WST_SKL_ID = ?"), {id}, &failure);
            katal = QStringLiteral("F");
        } else {
            int acceptedUses = 0;
            // An unlinked rejected form follows its accepted heading: if SKL_WLASC is 7 and
            // heading 7 has three links, this row gets T.
            read = Sql::ScalarInt(m_run, usedSql, {accepted}, acceptedUses);
            katal = acceptedUses > 0 ? QStringLiteral("T") : QStringLiteral("F");
        }
    }
    // read is tested first, so no update is sent with flags that rest on a count that failed.
    if (!read || !Sql::Exec(m_run, QStringLiteral("UPDATE SLOWA_KL SET SKL_KATAL = ?, SKL_DODAT = ?, SKL_TEKST = ?, SKL_ICON = ? WHERE SKL_ID = ?"),
                            {katal, prefix, text, icon, id}, &failure))
        return -1;
    return 1;
}

bool CDatabaseRebuildJob::PersonalHeadingPass()
{
    return RowPass(PersonalHeadings, QStringLiteral("HASLA_OS"), QStringLiteral("SELECT HOS_ID FROM HASLA_OS ORDER BY HOS_ID"),
                   [this](int id, QString& failure) { return PersonalHeadingRow(id, failure); });
}

int CDatabaseRebuildJob::PersonalHeadingRow(int id, QString& failure)
{
    QStringList row;
    if (const int read = ReadRow(QStringLiteral("SELECT HOS_NUM_GR, HOS_DODAT, HOS_TEKST FROM HASLA_OS WHERE HOS_ID = ?"), id, row, failure);
        read <= 0)
        return read;
    // A null group makes the heading a group of its own without being a head. For id 5, null gives
    // group 5 and no head, 5 gives a head, and 9 gives a member of group 9.
    const bool groupHead = !row.at(0).isNull() && row.at(0).toInt() == id;
    const int group = row.at(0).isNull() ? id : row.at(0).toInt();
    QString text, prefix;
    SplitNumberPrefix(row.at(1) + row.at(2), text, prefix);

    const QString usedSql = QStringLiteral("SELECT count(*) FROM WYST_HOS WHERE WST_HOS_ID = ?");
    int uses = 0;
    bool read = Sql::ScalarInt(m_run, usedSql, {id}, uses);
    QString katal;
    int icon;
    // A heading with links of its own gets T and icon 3 as head or 1 otherwise. One without links
    // takes T or F from the links of its group's head, and icon 2 or 0.
    if (uses > 0) {
        katal = QStringLiteral("T");
        icon = groupHead ? 3 : 1;
    } else {
        int headUses = 0;
        // The test of read keeps a good second count from covering up a failed first one.
        read = read && Sql::ScalarInt(m_run, usedSql, {group}, headUses);
        katal = headUses > 0 ? QStringLiteral("T") : QStringLiteral("F");
        icon = groupHead ? 2 : 0;
    }
    if (!read || !Sql::Exec(m_run, QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = ?, HOS_DODAT = ?, HOS_TEKST = ?, HOS_ICON = ? WHERE HOS_ID = ?"),
                            {katal, prefix, text, icon, id}, &failure))
        return -1;
    return 1;
}

// Has its own loop instead of RowPass(), because failures are collected by id for the closing step
// and for the window's message, and the flags are reset before the first description and settled
// after the last.
bool CDatabaseRebuildJob::DescriptionPass()
{
    // Everything inside the run's transaction: until it commits, every other session still sees the old
    // index, and a run that does not complete leaves it as it was.
    if (!DescriptionLinks::ResetFlags(m_run, &m_error))
        return false;
    QList<int> ids;
    if (!Ints(m_run, QStringLiteral("SELECT OPIS_ID FROM OPIS ORDER BY OPIS_ID"), ids))
        return false;
    int done = 0;
    for (int id : std::as_const(ids)) {
        if (IsCancelled())
            return false;
        // Each description's links are emptied and made again under a savepoint of the run: one that
        // fails is taken back whole and keeps the links it had, so none of its row, headings or links is
        // half written or lost when the run commits.
        QString failure;
        const DescriptionLinks::Part part = DescriptionLinks::RunPart(
            m_run, [&](QString& why) { return DescriptionLinks::Empty(m_run, id, &why) ? RebuildDescription(id, why) : -1; }, failure);
        if (part == DescriptionLinks::Stop) {
            m_error = failure;
            return false;
        }
        if (part == DescriptionLinks::TakenBack) {
            DescriptionFailed(m_failedDescriptions, id, failure);
            m_failedIds << id;
        }
        if (part != DescriptionLinks::Gone)
            Step(Descriptions, done);
    }
    // Has to follow the whole loop: each save was told to leave its flags to this step, and the
    // ids that were taken back are passed along.
    return DescriptionLinks::Finish(m_run, m_failedIds, &m_error);
}

// Loads one description, adjusts it in memory, saves it and, if its copies are all out of the
// collection, removes its index links again. The caller has emptied the old links under the same
// savepoint, so -1 at any point brings them back.
int CDatabaseRebuildJob::RebuildDescription(int id, QString& failure)
{
    Opis o;
    o.quiet = true;
    o.flagsAtEnd = true; // set for every description by DescriptionLinks::Finish
    if (const int loaded = LoadDescription(o, m_run, id, failure); loaded <= 0)
        return loaded;
    o.heldTextsCurrent = true;
    // The tens digit groups the type codes: 61 gives 6 and 70 gives 7. The ukd field is emptied
    // for 60 to 69 and for 70 itself, but 71 keeps it.
    const int major = o.typeCode / 10;
    if (major == 6 || o.typeCode == 70)
        o.ukd.clear();
    bool withdrawn = false;
    if (major != 6 && major != 7) {
        // Copies, and none of them in the collection.
        QList<QStringList> counts;
        // One query gives both the number of copies and the number with status 0. Anything but a
        // single row of two values is treated as a failure, so the decision below rests on real
        // counts.
        if (!Sql::Rows(m_run, QStringLiteral("SELECT count(*), count(*) FILTER (WHERE ZAS_STATUS = 0) FROM ZASOB WHERE ZAS_OPIS_ID = ?"),
                       {id}, counts) ||
            counts.size() != 1 || counts.first().size() != 2) {
            failure = QStringLiteral("ZASOB");
            return -1;
        }
        // Three copies with none at status 0 means withdrawn; three with one at status 0 does not,
        // and neither does a description without copies.
        withdrawn = counts.first().at(0).toInt() > 0 && counts.first().at(1).toInt() == 0;
    }
    if (!withdrawn) {
        // Its links are gone (DescriptionLinks::Empty): the save below links each term of its record
        // once, as the first save of a description does.
        for (OpisIndexWriter* w : {&o.titleIndex, &o.ukdIndex, &o.seriesIndex, &o.personIndex, &o.subjectIndex})
            w->ClearTerms();
    }
    // The reason is copied out before o goes out of scope; what the save had written by then is
    // undone by the caller's savepoint.
    if (!o.SaveAndRebuildIndexes()) {
        failure = o.GetLastError();
        return -1;
    }
    // The rewrite links the record's terms again; a description out of the collection has none.
    if (withdrawn && !o.RemoveIndexLinks()) {
        failure = o.GetLastError();
        return -1;
    }
    return 1;
}

bool CDatabaseRebuildJob::PeriodicalCopyPass()
{
    return RowPass(PeriodicalCopies, QStringLiteral("ZASOB"),
                   QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_TYP = 1 AND ZAS_NRI IS NULL ORDER BY ZAS_ID"),
                   [this](int id, QString& failure) {
                       // The highest number is looked up afresh for each row and includes those
                       // just given in this transaction: with a maximum of 40, ids 5 and 9 become
                       // 41 and 42. COALESCE lets the first number be 1 when none exists, and the
                       // last condition leaves a numbered copy alone.
                       return Sql::Exec(m_run, QStringLiteral("UPDATE ZASOB SET ZAS_NRI = (SELECT COALESCE(MAX(ZAS_NRI), 0) + 1 FROM ZASOB "
                                                              "WHERE ZAS_TYP = 1) WHERE ZAS_ID = ? AND ZAS_NRI IS NULL"),
                                        {id}, &failure)
                                  ? 1
                                  : -1;
                   });
}

void CDatabaseRebuildJob::CheckDuplicateNumbers()
{
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    QList<int> books;
    if (!Ints(m_run, QStringLiteral("SELECT KSINW_ID FROM KSIEGA_INW ORDER BY KSINW_ID"), books)) {
        m_checkFailed = true;
        log.WriteLine(QStringLiteral("Przebudowa bazy: błąd odczytu ksiąg inwentarzowych."));
        return;
    }
    for (int book : std::as_const(books)) {
        bool read = false;
        // The groups are sorted by size and the largest is returned: a book with numbers 1, 2, 2,
        // 3 gives 2, and any value above 1 means a repeat.
        const int largest = Int(m_run, QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_KSINW_ID = %1 "
                                                             "GROUP BY ZAS_NRI ORDER BY count(*) DESC LIMIT 1")
                                                  .arg(book),
                                0, &read);
        // A book that cannot be read is logged and the check goes on with the next, so both
        // m_checkFailed and m_duplicates can be set by one run.
        if (!read) {
            m_checkFailed = true;
            log.WriteLine(QStringLiteral("Przebudowa bazy: błąd sprawdzenia numerów inwentarzowych księgi %1.").arg(book));
        } else if (largest > 1) {
            log.WriteLine(QStringLiteral("Przynajmniej jedna z ksiąg ma powtórzone numery inwentarzowe."));
            m_duplicates = true;
        }
    }
}

void CDatabaseRebuildJob::RowFailed(const QString& table, int id, const QString& error)
{
    ++m_failedRows;
    // An empty reason is logged as a read error. The texts go in by one arg() call, so a percent
    // sign followed by a digit in the error is not taken for a marker.
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
        .WriteLine(QStringLiteral("Przebudowa bazy: %1 id = %2: %3")
                       .arg(table,
                            QString::number(id),
                            error.isEmpty() ? QStringLiteral("błąd odczytu") : error));
}

int LoadDescription(Opis& description, CSQLConnection* connection, int id, QString& failure)
{
    const Loaded read = description.Load(id, connection);
    if (read == Loaded::Row && description.ReadWhole())
        return 1;
    // A row that was found but could not be read whole falls through to -1, so 0 is kept for a
    // description that no longer exists.
    if (read == Loaded::NoRow)
        return 0;
    failure = QStringLiteral("Opis::Load");
    return -1;
}

void DescriptionFailed(QStringList& failed, int id, const QString& error)
{
    // Id 15 with the reason ZASOB is listed as "15 (ZASOB)". The list belongs to the caller, so
    // other maintenance work can keep its own.
    failed << QStringLiteral("%1 (%2)").arg(QString::number(id), error);
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
        .WriteLine(QStringLiteral("Opis o id = %1 nie został zapisany ponownie: %2").arg(QString::number(id), error));
}
