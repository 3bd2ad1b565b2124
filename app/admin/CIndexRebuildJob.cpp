#include "CIndexRebuildJob.h"

#include "db/AppContext.h"
#include "CDatabaseRebuildJob.h"
#include "catalog/CatalogTransaction.h"
#include "db/CSQLConnection.h"
#include "db/SqlPrepared.h"
#include "DescriptionLinks.h"
#include "MaintenanceSql.h"
#include "catalog/Opis.h"
#include "catalog/OpisIndexWriter.h"

using namespace MaintenanceSql;

CIndexRebuildJob::CIndexRebuildJob(CSQLConnection* connection)
    : m_connection(connection)
{
}

CIndexRebuildJob::~CIndexRebuildJob()
{
    Cancel();
    Wait();
}

int CIndexRebuildJob::CountDescriptions()
{
    bool ok = false;
    m_count = Int(m_connection, QStringLiteral("SELECT COUNT(*) FROM OPIS"), 0, &ok);
    return ok ? m_count : -1;
}

int CIndexRebuildJob::Run()
{
    const int outcome = RunUpdate();
    PostProgress(-1, outcome);
    return outcome;
}

int CIndexRebuildJob::RunUpdate()
{
    m_failed.clear();
    m_failedIds.clear();
    m_error.clear();
    if (!m_connection || (!m_connection->IsConnected() && !m_connection->Open()) || m_connection->InTransaction())
        return Failed;
    // The database alone for the whole run (see CDatabaseRebuildJob).
    return DescriptionLinks::RunAlone(m_connection, QStringLiteral("Aktualizacja indeksów"), Failed, m_error, [this](CSQLConnection* run) {
        m_run = run;
        const int outcome = RunTransaction();
        m_run = nullptr;
        return outcome;
    });
}

int CIndexRebuildJob::RunTransaction()
{
    if (!m_run->BeginTrans())
        return Failed;
    // The texts kept beside the links first, before any row (every writer of links takes them first).
    if (!CatalogTransaction::HoldLinkTexts(m_run, CatalogTransaction::ManyLinks, &m_error) ||
        !DescriptionLinks::PutOffLinkTexts(m_run, &m_error)) {
        m_run->RollbackTrans();
        return Failed;
    }
    // The series dictionary stays: record texts name their series by SER_ID, and a series row that went
    // would take the series out of its descriptions.
    if (!DescriptionLinks::ResetFlags(m_run, &m_error)) {
        m_run->RollbackTrans();
        return Failed;
    }
    QList<int> ids;
    if (!Ints(m_run, QStringLiteral("SELECT OPIS_ID FROM OPIS ORDER BY OPIS_ID"), ids)) {
        m_run->RollbackTrans();
        return Failed;
    }
    int done = 0;
    for (int id : std::as_const(ids)) {
        if (IsCancelled()) {
            m_run->RollbackTrans();
            return Cancelled;
        }
        // Each description's links emptied and made again under a savepoint of the run: one that fails
        // is taken back whole and keeps the links it had.
        QString failure;
        const DescriptionLinks::Part part = DescriptionLinks::RunPart(
            m_run, [&](QString& why) { return DescriptionLinks::Empty(m_run, id, &why) ? UpdateDescription(id, why) : -1; }, failure);
        if (part == DescriptionLinks::Stop) {
            m_error = failure;
            m_run->RollbackTrans();
            return Failed;
        }
        if (part == DescriptionLinks::TakenBack) {
            DescriptionFailed(m_failed, id, failure);
            m_failedIds << id;
        }
        ++done;
        PostProgress(0, done);
        if (m_onRow)
            m_onRow(done);
    }
    if (!DescriptionLinks::Finish(m_run, m_failedIds, &m_error) || !DescriptionLinks::RewriteLinkTexts(m_run, &m_error)) {
        m_run->RollbackTrans();
        return Failed;
    }
    if (!m_run->CommitTrans())
        return Failed;
    return Done;
}

int CIndexRebuildJob::UpdateDescription(int id, QString& failure)
{
    Opis o;
    o.quiet = true;
    o.stripPunctuation = true;
    o.flagsAtEnd = true; // set for every description by DescriptionLinks::Finish
    if (const int loaded = LoadDescription(o, m_run, id, failure); loaded <= 0)
        return loaded;
    o.heldTextsCurrent = true;
    if (!o.UpdateAllIndexes() || !o.SaveAndRebuildIndexes()) {
        failure = o.GetLastError();
        return -1;
    }
    // The variant title's index row is new: the description points at it again.
    if (VeyApp().m_schemaVersion >= 117) {
        const bool ok =
            o.variantTitle.isEmpty()
                ? Sql::Exec(m_run, QStringLiteral("UPDATE OPIS SET OPIS_TYTUL_ODMIENNY_ID = NULL WHERE OPIS_ID = ?"), {id}, &failure)
                : Sql::Exec(m_run,
                            QStringLiteral("UPDATE OPIS SET OPIS_TYTUL_ODMIENNY_ID = (SELECT KTYT_ID FROM KAT_TYTUL WHERE KTYT_TEKST = ? "
                                           "ORDER BY KTYT_ID LIMIT 1) WHERE OPIS_ID = ?"),
                            {OpisIndexWriter::StoredTitleText(o.variantTitle), id}, &failure);
        if (!ok)
            return -1;
    }
    return 1;
}
