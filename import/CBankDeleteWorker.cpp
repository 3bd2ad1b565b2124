/*
 * Empties one statement of the bank and then drops the statement itself, reporting through posted
 * notices. DeleteStatement reads the ids of the chosen statement once and hands them to DeleteOne
 * in turn. A description that cannot be deleted is counted and the run goes on. The counters are
 * atomic so that another thread can read the progress while the run writes it.
 */
#include "CBankDeleteWorker.h"

#include "Import.h"

#include "db/CSQLConnection.h"
#include "db/CSQLExec.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"

CBankDeleteWorker::CBankDeleteWorker(CSQLConnection* bank) : m_bank(bank) {}

CBankDeleteWorker::~CBankDeleteWorker()
{
    askAbort = nullptr;
    // The thread works on this object's members, so it is told to stop and waited for before they
    // go.
    Cancel();
    Wait();
}

bool CBankDeleteWorker::ListStatements(QList<QPair<int, QString>>& out, int* rowCount) const
{
    out.clear();
    int rows = 0;
    if (!Sql::ScalarInt(m_bank, QStringLiteral("SELECT count(*) FROM ZESTAW"), rows))
        return false;
    if (rowCount)
        *rowCount = rows;
    QList<QStringList> found;
    if (!Sql::Rows(m_bank, QStringLiteral("SELECT ZST_ID, ZST_NAZWA FROM ZESTAW WHERE ZST_WWW = 0 ORDER BY ZST_NAZWA, ZST_ID"),
                   found))
        return false;
    for (const QStringList& r : found)
        out.append({r.value(0).toInt(), r.value(1)});
    return true;
}

int CBankDeleteWorker::CountDescriptions(int statementId) const
{
    // An unreadable count ends as -1, which is not 0, so DeleteStatement keeps the statement in
    // that case.
    int count = -1;
    if (!Sql::ScalarInt(m_bank, QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(statementId), count))
        return -1;
    return count;
}

bool CBankDeleteWorker::DeleteOne(int opisId)
{
    // One transaction per description: the procedure deletes the description with its links and the
    // entries left unused, or nothing.
    if (!m_bank->BeginTrans())
        return false;
    CSQLExec exec(QStringLiteral("VEYLumetra"));
    // Stays -1 if the call sets no return value, which counts as a failure below.
    int result = -1;
    bool ran = false;
    if (SqlSucceeded(exec.Prepare(m_bank->m_hdbc))) {
        exec.BindOutputParam(&result, 1);
        QStringList messages;
        ran = SqlSucceeded(exec.Execute(QStringLiteral("{? = call vey_bank_usun_opis(%1, 2, -1)}").arg(opisId), CSQLExec::Quiet,
                                        &messages));
        // ODBC fills the return value for certain only once all results are read, so they are
        // skipped before result is tested.
        exec.SkipResults();
        exec.Close();
        if (!ran || result != 0)
            Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
                .WriteLine(QStringLiteral("Usuwanie opisu %1 z banku nie powiodło się (%2) %3")
                               .arg(QString::number(opisId), QString::number(result), messages.join(QStringLiteral(" "))));
    }
    if (ran && result == 0 && m_bank->CommitTrans())
        return true;
    m_bank->RollbackTrans();
    return false;
}

int CBankDeleteWorker::DeleteStatement()
{
    m_done = 0;
    m_failed = 0;
    m_total = 0;
    QList<int> ids;
    if (!m_bank || m_statementId < 0 ||
        !Sql::Ints(m_bank, QStringLiteral("SELECT WST_OPIS_ID FROM WYST_ZST WHERE WST_ZST_ID = %1 ORDER BY WST_OPIS_ID").arg(m_statementId),
                   ids)) {
        PostProgress(-1, Failed);
        return Failed;
    }
    m_total = int(ids.size());
    bool aborted = false;
    for (int id : ids) {
        if (IsCancelled()) {
            aborted = true;
            break;
        }
        // The exchange takes the request and clears it in one step: a refusal lets the run go on,
        // and a later request is asked about again.
        if (abortRequested.exchange(false)) {
            if (!askAbort || askAbort()) {
                aborted = true;
                break;
            }
        }
        if (!DeleteOne(id))
            ++m_failed;
        // Failures count as done too: with 5 descriptions and 1 failure the last progress notice
        // is (5, 5), m_failed is 1, and the description left over makes the outcome Incomplete.
        ++m_done;
        PostProgress(m_done.load(), m_total.load());
    }
    int outcome = aborted ? Aborted : Deleted;
    if (!aborted) {
        // The statement goes only when nothing of it is left; otherwise it keeps what failed.
        const int left = CountDescriptions(m_statementId);
        bool gone = false;
        if (left == 0) {
            // A description added to it meanwhile on another workstation keeps it.
            if (!Import::DropEmptyStatement(m_bank, m_statementId, &gone) || !gone)
                outcome = Incomplete;
        } else {
            outcome = Incomplete;
        }
    }
    PostProgress(-1, outcome);
    return outcome;
}
