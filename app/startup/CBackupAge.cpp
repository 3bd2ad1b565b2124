/*
 * Reads the latest backup, restore and creation times in one query and turns them into a reminder
 * class. Read fills a History and Classify judges it against a time given by the caller, so the
 * judging needs no database.
 */
#include "CBackupAge.h"

#include "db/CSQLQuery.h"

namespace {

// Stands in for a missing backup or restore, so that the later of two times can be picked by plain
// comparison.
const QDateTime& NoEvent()
{
    static const QDateTime t(QDate(1980, 1, 1), QTime(0, 0, 0));
    return t;
}

QDateTime ReadTime(const CSQLQuery& q, int col)
{
    if (q.IsNull(col))
        return QDateTime();
    return QDateTime::fromString(q.GetString(col), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

CBackupAge::History CBackupAge::Read(CSQLConnection& connection)
{
    History h;
    CSQLQuery q;
    q.SetConnection(&connection);
    const QString sql = QStringLiteral(
        "SELECT to_char(max(BH_FINISH) FILTER (WHERE BH_TYPE = 'D'), 'YYYY-MM-DD HH24:MI:SS'), "
        "to_char(max(BH_FINISH) FILTER (WHERE BH_TYPE = 'R'), 'YYYY-MM-DD HH24:MI:SS'), "
        "to_char(max(BH_FINISH) FILTER (WHERE BH_TYPE = 'C'), 'YYYY-MM-DD HH24:MI:SS') FROM BACKUP_HISTORY");
    // An aggregate without GROUP BY gives one row even for an empty table. The times are then
    // null, read is true, and Classify still answers Unreadable because created is invalid.
    if (!q.Execute(sql) || q.ToFirst() != Fetched::Row) {
        q.Close();
        return h;
    }
    h.read = true;
    h.lastBackup = ReadTime(q, 0);
    h.lastRestore = ReadTime(q, 1);
    h.created = ReadTime(q, 2);
    q.Close();
    return h;
}

qint64 CBackupAge::AgeInDays(const QDateTime& reference, const QDateTime& now)
{
    return reference.secsTo(now) / 86400;
}

int CBackupAge::Classify(const History& history, const QDateTime& now, bool todayMode)
{
    if (!history.read || !history.created.isValid())
        return Unreadable;
    // Kept apart from the reference, which may come from a restore or the creation: a database
    // created 20 days ago and never backed up is OverdueNoBackup.
    const bool hasBackup = history.lastBackup.isValid();
    QDateTime reference = hasBackup ? history.lastBackup : NoEvent();
    const QDateTime restore = history.lastRestore.isValid() ? history.lastRestore : NoEvent();
    if (restore > reference)
        reference = restore;
    if (history.created > reference)
        reference = history.created;
    const qint64 age = AgeInDays(reference, now);
    // Counts full 24-hour spans, not calendar dates: a backup from 23:00 yesterday is still Recent
    // at 08:00.
    if (todayMode)
        return age == 0 ? Recent : Reminder;
    if (age <= 7)
        return Recent;
    if (age > 14)
        return hasBackup ? Overdue : OverdueNoBackup;
    return hasBackup ? Reminder : ReminderNoBackup;
}
