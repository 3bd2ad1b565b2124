/*
 * Gathers the waiting ids with a query on the bank connection, then works the list off on the
 * job's thread, posting a notice after each description and one at the end.
 */
#include "CCardTakeoverJob.h"

#include "browse/CSelectedBankStatement.h"
#include "browse/CardTakeover.h"
#include "db/SqlStatement.h"

CCardTakeoverJob::CCardTakeoverJob(CSelectedBankStatement& bank) : m_bank(bank) {}

CCardTakeoverJob::~CCardTakeoverJob()
{
    // The thread uses the members: it ends before they go.
    Cancel();
    Wait();
}

int CCardTakeoverJob::CountWaiting(int statementId) const
{
    return m_bank.CountCards(statementId, 0);
}

bool CCardTakeoverJob::Fill(const QString& sql)
{
    // Emptied first, so a failed query leaves nothing to run; the count then keeps its earlier
    // value.
    m_ids.clear();
    QList<int> ids;
    if (!Sql::Ints(m_bank.GetConnection(), sql, ids))
        return false;
    m_ids = ids;
    m_count = int(m_ids.size());
    return true;
}

bool CCardTakeoverJob::FillFromBank()
{
    m_statementId = -1;
    // Integer division keeps the types 60 to 69.
    return Fill(QStringLiteral("SELECT OPIS_ID FROM OPIS WHERE OPIS_TYP / 10 = 6 AND OPIS_PRZEJ = 0 ORDER BY OPIS_ID"));
}

bool CCardTakeoverJob::FillFromStatement(int statementId)
{
    m_statementId = statementId;
    return Fill(QStringLiteral("SELECT OPIS_ID FROM K_ZESTAW WHERE OPIS_TYP / 10 = 6 AND OPIS_PRZEJ = 0 AND WST_ZST_ID = %1 "
                               "ORDER BY OPIS_ID")
                    .arg(statementId));
}

int CCardTakeoverJob::Run()
{
    m_processed = 0;
    m_failed = 0;
    CardTakeover takeover(m_bank);
    while (!IsCancelled() && !m_ids.isEmpty()) {
        const int id = m_ids.first();
        // The catalogue first, then the bank's mark: a failure loses nothing and is logged.
        if (takeover.TakeOver(id, true) != CardTakeover::Done)
            ++m_failed;
        ++m_processed;
        PostProgress(m_processed.load(), m_count);
        // Dropped only after it was tried, so after a cancel the list still holds exactly the ids
        // not yet tried.
        m_ids.removeFirst();
    }
    // A cancel during the last description is still reported as -1, with lParam equal to the
    // count.
    PostProgress(IsCancelled() ? -1 : 0, m_processed.load());
    return m_processed.load();
}
