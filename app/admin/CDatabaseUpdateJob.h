#pragma once
// The one-time rewrite of all descriptions ("Aktualizacja bazy") on a worker thread: mode 0 makes each
// description's title column from 245 $a and $b; mode 1 turns the series titles of 440 $a into series
// numbers and links them. One transaction: a cancelled or failed run changes nothing. Progress events:
// wParam 0 and lParam the rows done; the last event has wParam -1 and the outcome.

#include "db/CThreadJob.h"

#include <QStringList>
#include <functional>

class CSQLConnection;

class CDatabaseUpdateJob : public CThreadJob {
public:
    enum Mode { Titles = 0, Series = 1 };
    enum Outcome { Failed = -1, Cancelled = 0, Done = 1 };

    CDatabaseUpdateJob(CSQLConnection* connection, int mode);
    ~CDatabaseUpdateJob() override;

    // The number of descriptions the mode rewrites (before Start); -1 when it cannot be read.
    int CountRows();
    int Count() const { return m_count; }
    // Mode 1: the descriptions (author, title) whose series links could not be made.
    const QStringList& FailedSeries() const { return m_failedSeries; }
    bool QueryFailed() const { return m_queryFailed; }

    // The title of mode 0 from a record text; empty when 245 $a is not followed directly by $b.
    static QString TitleFromRecord(const QString& recordText);

    std::function<void(int done)> m_onRow; // on the worker after each row (tests)

protected:
    int Run() override;

private:
    int RunTitles();
    int RunSeries();
    void RowDone(int& done);

    CSQLConnection* m_connection;
    int m_mode;
    int m_count = 0;
    QStringList m_failedSeries;
    bool m_queryFailed = false;
};
