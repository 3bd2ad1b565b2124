#pragma once
// The deletion of one statement of the description bank with all its descriptions, without a screen.
//
// Every description of the statement is read first (all of them, whatever the count shown before), then
// deleted one by one, each in a transaction of its own, through the bank's procedure
// vey_bank_usun_opis(id, 2, -1): its index links go, and every index entry that no other description
// uses any more; entries shared with descriptions of other statements stay. Between two descriptions the
// worker looks at the abort request and asks (through askAbort) whether to stop. The statement itself
// goes at the end, only when none of its descriptions is left, so a failed or aborted run never leaves
// descriptions of the bank outside every statement; a second run finishes the work.

#include "db/CThreadJob.h"

#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>

class CSQLConnection;

class CBankDeleteWorker : public CThreadJob {
public:
    // Outcome of a run (GetResult after the run, and the lParam of the last notice).
    enum Outcome { Deleted = 0, Aborted = 1, Incomplete = 2, Failed = 3 };

    explicit CBankDeleteWorker(CSQLConnection* bank);
    ~CBankDeleteWorker() override;

    // The ordinary statements of the bank (ZST_WWW = 0) by name: (ZST_ID, ZST_NAZWA). rowCount gets the
    // number of all rows of ZESTAW. False when they cannot be read.
    bool ListStatements(QList<QPair<int, QString>>& out, int* rowCount = nullptr) const;
    // The number of descriptions of the statement; -1 when it cannot be read.
    int CountDescriptions(int statementId) const;

    // The statement of the next run.
    void SetStatement(int statementId) { m_statementId = statementId; }
    int StatementId() const { return m_statementId; }

    // Asked on the worker thread when an abort was requested: true stops the run. Without it an abort
    // request stops at once.
    std::function<bool()> askAbort;
    // Set by the window (Cancel while running); cleared when the worker asks.
    std::atomic<bool> abortRequested{false};

    // Of the run: descriptions to delete (all of the statement), descriptions done, failures.
    int Total() const { return m_total.load(); }
    int Done() const { return m_done.load(); }
    int FailedCount() const { return m_failed.load(); }

    // The run on the calling thread (Run() on the worker calls it); posts (done, total) after every
    // description and (-1, outcome) at the end.
    int DeleteStatement();

protected:
    int Run() override { return DeleteStatement(); }

private:
    bool DeleteOne(int opisId);

    CSQLConnection* m_bank;
    int m_statementId = -1;
    std::atomic<int> m_total{0};
    std::atomic<int> m_done{0};
    std::atomic<int> m_failed{0};
};
