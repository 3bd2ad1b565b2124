#pragma once
// The index update ("Aktualizacja indeksów") on a worker thread: every description's links are emptied
// and its five indexes made again from its record text (DescriptionLinks), whose trailing punctuation is
// cleaned on the way. Like the database rebuild it needs the database alone (WorkstationLock) and names
// the workstations that keep it from starting. One transaction, on a link of the run's own
// (DescriptionLinks::OpenRunConnection): a cancelled or failed run leaves the indexes as they were.
// Progress events: wParam 0 and lParam the descriptions done; the last event has wParam -1 and the
// outcome.

#include "db/CThreadJob.h"

#include <QStringList>
#include <functional>

class CSQLConnection;

class CIndexRebuildJob : public CThreadJob {
public:
    enum Outcome { Failed = -1, Cancelled = 0, Done = 1 };

    explicit CIndexRebuildJob(CSQLConnection* connection);
    ~CIndexRebuildJob() override;

    // The number of descriptions (before Start); -1 when it cannot be read.
    int CountDescriptions();
    int Count() const { return m_count; }
    // Descriptions that could not be updated, as "id (reason)", each also written to vey.log; each is
    // taken back whole, keeps the links it had, and the run goes on.
    const QStringList& FailedDescriptions() const { return m_failed; }
    const QList<int>& FailedIds() const { return m_failedIds; }
    // Why a run failed, when it can say (other workstations on the database).
    const QString& Error() const { return m_error; }

    std::function<void(int done)> m_onRow; // on the worker after each description (tests)

protected:
    int Run() override;

private:
    int RunUpdate();
    int RunTransaction();
    // 1 updated, 0 gone meanwhile, -1 failed (failure names why); the caller takes a failure back.
    int UpdateDescription(int id, QString& failure);

    CSQLConnection* m_connection;
    CSQLConnection* m_run = nullptr; // the run's own link
    int m_count = 0;
    QStringList m_failed;
    QList<int> m_failedIds;
    QString m_error;
};
