#pragma once
// The age of the main database's last backup. It is counted in whole days from the latest of the last
// backup, the last restore and the creation of the database, as the table BACKUP_HISTORY records them
// (BH_TYPE 'D' backup, 'R' restore, 'C' creation; the table lives in the database it describes).

#include <QDateTime>

class CSQLConnection;

class CBackupAge {
public:
    enum Class {
        Recent = 0,            // 7 days or less (today mode: less than one whole day)
        Reminder = 1,          // 8 to 14 days, a backup exists (today mode: a day or more)
        ReminderNoBackup = -1, // 8 to 14 days, no backup recorded
        Overdue = 2,           // more than 14 days, a backup exists
        OverdueNoBackup = -2,  // more than 14 days, no backup recorded
        Unreadable = -3,       // the history could not be read
    };

    struct History {
        bool read = false;       // the statement ran
        QDateTime lastBackup;    // invalid: none recorded
        QDateTime lastRestore;   // invalid: none recorded
        QDateTime created;       // invalid: not recorded, which makes the history unreadable
    };

    // Reads the three dates on the connection.
    static History Read(CSQLConnection& connection);

    // The class of the history at the time now.
    static int Classify(const History& history, const QDateTime& now, bool todayMode);

    // Whole days from the reference time to now (the seconds divided by 86400, the fraction dropped).
    static qint64 AgeInDays(const QDateTime& reference, const QDateTime& now);
};
