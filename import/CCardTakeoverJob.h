#pragma once
// The take-over of the bank's card-file descriptions into the library catalogue, on a worker thread.
//
// The job first gathers the ids of the card-file descriptions still waiting (OPIS_TYP / 10 = 6 and
// OPIS_PRZEJ = 0): of the whole bank or of one bank statement. Run() then takes them over one by one
// through CardTakeover: each description is saved into the catalogue in a transaction of its own on the
// main connection, and only after that commit is the bank description marked as taken over. A failure
// leaves that one description waiting in the bank (a later run takes it again) and the job goes on.
//
// Progress goes to the window as posted CThreadJobEvents of the notify type:
//   wParam i > 0   description i of lParam done
//   wParam 0       finished, lParam the number processed
//   wParam -1      cancelled, lParam the number processed

#include "db/CThreadJob.h"

#include <QList>
#include <QString>
#include <atomic>

class CSelectedBankStatement;

class CCardTakeoverJob : public CThreadJob {
public:
    // The holder's connection is the bank, its link the main database.
    explicit CCardTakeoverJob(CSelectedBankStatement& bank);
    ~CCardTakeoverJob() override;

    // The number of card-file descriptions waiting: of the bank (statement -1) or of one statement; -1
    // when it cannot be read.
    int CountWaiting(int statementId) const;
    // Fill the id list (in the order read) and set the count; false when the query fails.
    bool FillFromBank();
    bool FillFromStatement(int statementId);

    const QList<int>& Ids() const { return m_ids; }
    int Count() const { return m_count; }
    void SetCount(int count) { m_count = count; }
    int StatementId() const { return m_statementId; }
    // Of the last run: descriptions processed, and those that stayed waiting because they failed.
    int Processed() const { return m_processed.load(); }
    int Failed() const { return m_failed.load(); }

protected:
    int Run() override;

private:
    bool Fill(const QString& sql);

    CSelectedBankStatement& m_bank;
    QList<int> m_ids;
    int m_count = 0;
    int m_statementId = -1;
    std::atomic<int> m_processed{0};
    std::atomic<int> m_failed{0};
};
