#pragma once
// One run of the reader import without its window: the check for today's backup, the name check against
// the readers of the database, and the insert of every record of the source in one transaction on the main
// connection. The dialog wires its log box and progress bar to the callbacks; message boxes go through
// VeyMessageBox.

#include "CReaderImportSource.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

class CSQLConnection;

class CReaderImport {
public:
    // Variants of one reader's first name tried before the import gives up on it.
    static constexpr int kMaxNameVariants = 26;

    enum class Result { Done, Abandoned, Failed };

    explicit CReaderImport(CSQLConnection* connection);

    // Looks in the folder for today's backup: the first "m*.vey" volume, then the "vey*.bkc" quick archives
    // newer than it. Non-zero when a backup file was found; found is the time of the file that decides.
    static int FindBackup(const QString& folder, QDateTime& found);
    // True when FindBackup found a file and its local date is today.
    static bool BackupIsFromToday(int result, const QDateTime& found, const QDate& today);
    // The first four bytes of every quick archive.
    static QByteArray QuickArchiveSignature();

    // Name check: 1 a clash (listed in the log), 0 none, -1 a query failed (the import cannot go on).
    int CheckNames(CReaderImportSource& source);
    // Inserts every record in one transaction. Done after the commit; Failed after a rollback (the boxes
    // told why).
    Result InsertAll(CReaderImportSource& source);

    bool m_importExisting = false;
    std::function<void(const QString&)> m_log;
    std::function<void(int)> m_progressRange;
    std::function<void(int)> m_progressPos;
    std::function<void()> m_progressStep;

    // The last failed insert's database text (for the log and tests).
    QString m_lastError;

private:
    enum class InsertFailure { None, NameClash, Other };
    InsertFailure InsertOne(class VEYTable& table, CReaderImportSource& source);
    void SetNames(class VEYTable& table, const CReaderImportSource& source);
    void Log(const QString& text) { if (m_log) m_log(text); }
    void Step() { if (m_progressStep) m_progressStep(); }
    // Rolls back and says whether the rollback really happened (a lost link answers success).
    bool Rollback();

    CSQLConnection* m_conn;
};
