#pragma once
// The work of the database rebuild ("Przebudowa bazy") on a worker thread: the subject headings and the
// personal headings are re-split and re-flagged, every description is saved again so that its five
// indexes are built anew from its record text, periodical issues without a number get one, and the
// inventory books are checked for repeated inventory numbers.
//
// The run needs the database alone (WorkstationLock): it does not start while other workstations are on
// it, names them in Error(), and keeps new ones out until it has ended.
//
// The passes run in one transaction on a link of the run's own to the connection's database
// (DescriptionLinks::OpenRunConnection): a cancelled or failed run is rolled back whole, so the catalogue
// keeps the index it had; only a completed run is committed. Each pass visits the rows that exist, each
// row and description under a savepoint of its own. Progress goes to the window as events: wParam the
// pass (0..3), lParam the rows done; the last event has wParam -1 and the outcome in lParam.

#include "db/CThreadJob.h"

#include <QString>
#include <QStringList>
#include <functional>

class CSQLConnection;
class Opis;

class CDatabaseRebuildJob : public CThreadJob {
public:
    enum Pass { SubjectHeadings = 0, PersonalHeadings = 1, Descriptions = 2, PeriodicalCopies = 3, PassCount = 4 };
    enum Outcome { Failed = -1, Cancelled = 0, Done = 1 };

    CDatabaseRebuildJob(CSQLConnection* connection, bool subjectHeadings, bool personalHeadings, bool descriptions,
                        bool periodicalCopies);
    ~CDatabaseRebuildJob() override;

    // Reads the row count of each pass (on the calling thread, before Start). False when a count fails.
    bool CountRows();
    int RowCount(int pass) const { return pass >= 0 && pass < PassCount ? m_counts[pass] : 0; }
    int Total() const;
    bool PassEnabled(int pass) const { return pass >= 0 && pass < PassCount && m_enabled[pass]; }

    // After the run: whether a book has repeated inventory numbers, the descriptions that could not be
    // saved again, and the reason of a failed run.
    bool DuplicateNumbers() const { return m_duplicates; }
    // The check of inventory numbers could not be read to its end (the reason is in vey.log).
    bool CheckFailed() const { return m_checkFailed; }
    // Each failed description is written to vey.log with its id and the reason, and listed here as
    // "id (reason)"; it is taken back whole and keeps the links it had, the run goes on.
    const QStringList& FailedDescriptions() const { return m_failedDescriptions; }
    const QList<int>& FailedIds() const { return m_failedIds; }
    // Heading and copy rows whose statements failed (each written to vey.log); the pass went on.
    int FailedRows() const { return m_failedRows; }
    const QString& Error() const { return m_error; }

    // Called on the worker after each row (pass, rows done); tests use it to interrupt a run.
    std::function<void(int pass, int done)> m_onRow;

protected:
    int Run() override;

private:
    int RunPasses();
    int RunTransaction();
    // The rows the query names, each under a savepoint of the run (row: 1 done, 0 gone meanwhile, -1
    // failed). False when the pass cannot go on.
    bool RowPass(int pass, const QString& table, const QString& idsSql, const std::function<int(int id, QString& failure)>& row);
    // The row of a heading pass on the run's link (sql names it by one marker for id): 1 read, 0 gone
    // meanwhile, -1 failed (failure says why).
    int ReadRow(const QString& sql, int id, QStringList& row, QString& failure);
    bool SubjectHeadingPass();
    int SubjectHeadingRow(int id, QString& failure);
    bool PersonalHeadingPass();
    int PersonalHeadingRow(int id, QString& failure);
    bool DescriptionPass();
    // 1 saved again, 0 gone meanwhile, -1 failed (failure names why); the caller takes a failure back.
    int RebuildDescription(int id, QString& failure);
    void RowFailed(const QString& table, int id, const QString& error);
    bool PeriodicalCopyPass();
    void CheckDuplicateNumbers();
    void Step(int pass, int& done);

    CSQLConnection* m_connection;
    CSQLConnection* m_run = nullptr; // the run's own link (DescriptionLinks::OpenRunConnection)
    bool m_enabled[PassCount];
    int m_counts[PassCount] = {0, 0, 0, 0};
    bool m_duplicates = false;
    bool m_checkFailed = false;
    int m_failedRows = 0;
    QStringList m_failedDescriptions;
    QList<int> m_failedIds;
    QString m_error;
};

// Loads a description for a maintenance run: 1 loaded, 0 when its row is gone meanwhile, -1 when it
// cannot be read (failure names why).
int LoadDescription(Opis& description, CSQLConnection* connection, int id, QString& failure);
// Lists a description that could not be saved again and writes its id and the reason to vey.log.
void DescriptionFailed(QStringList& failed, int id, const QString& error);
