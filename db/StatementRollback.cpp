#include "StatementRollback.h"

#include <QMutex>
#include <QSet>

namespace StatementRollback {
namespace {

// Made at first use and never destroyed, as the other registries of connections.
QMutex& Lock()
{
    static QMutex* lock = new QMutex;
    return *lock;
}
QSet<const CSQLConnection*>& Off()
{
    static auto* off = new QSet<const CSQLConnection*>;
    return *off;
}

} // namespace

void SetOff(const CSQLConnection* connection)
{
    QMutexLocker lock(&Lock());
    Off().insert(connection);
}

bool On(const CSQLConnection* connection)
{
    QMutexLocker lock(&Lock());
    return !Off().contains(connection);
}

void Forget(const CSQLConnection* connection)
{
    QMutexLocker lock(&Lock());
    Off().remove(connection);
}

const char* OffOption()
{
    return "Protocol=7.4-0";
}

} // namespace StatementRollback
