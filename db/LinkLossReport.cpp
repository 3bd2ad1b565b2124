/*
 * Keeps the marks in one process-wide set behind a mutex; the pointers are only compared, never
 * followed, and marking twice counts once, so a single removal clears the mark.
 */
#include "LinkLossReport.h"

#include <QMutex>
#include <QSet>

namespace {

struct Marked {
    QMutex mutex;
    QSet<const CSQLConnection*> connections;
};

Marked& TheMarked()
{
    static Marked marked;
    return marked;
}

} // namespace

namespace LinkLossReport {

void OwnerReports(const CSQLConnection* connection, bool on)
{
    Marked& m = TheMarked();
    QMutexLocker lock(&m.mutex);
    if (on)
        m.connections.insert(connection);
    else
        m.connections.remove(connection);
}

bool ByOwner(const CSQLConnection* connection)
{
    Marked& m = TheMarked();
    QMutexLocker lock(&m.mutex);
    return m.connections.contains(connection);
}

} // namespace LinkLossReport
