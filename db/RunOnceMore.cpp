/*
 * Keeps the last failure state per connection, keyed by its address until replaced or forgotten,
 * and tells from it whether a run may be repeated. One mutex guards the states and the replaceable
 * pause.
 */
#include "RunOnceMore.h"

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

namespace TransactionFailure {
namespace {
QMutex g_lock;
QHash<const CSQLConnection*, QString> g_states;
std::function<void()> g_pause;
} // namespace

void Note(const CSQLConnection* connection, const QString& state)
{
    // A later 25P02 would otherwise hide the 40P01 behind it, and MayPassAgain would answer no.
    if (state.isEmpty() || state == QLatin1String("25P02"))
        return;
    QMutexLocker lock(&g_lock);
    g_states.insert(connection, state);
}

QString Last(const CSQLConnection* connection)
{
    QMutexLocker lock(&g_lock);
    return g_states.value(connection);
}

void Forget(const CSQLConnection* connection)
{
    QMutexLocker lock(&g_lock);
    g_states.remove(connection);
}

bool MayPassAgain(const CSQLConnection* connection)
{
    const QString state = Last(connection);
    return state == QLatin1String("40P01") || state == QLatin1String("40001");
}

int PauseLength()
{
    // The limit of bounded is exclusive, hence + 1: 50 + 0..250.
    return kShortestPause + int(QRandomGenerator::global()->bounded(kLongestPause - kShortestPause + 1));
}

void PauseBeforeRunningAgain()
{
    std::function<void()> pause;
    {
        // Copied out so that the wait does not hold up other threads in Note.
        QMutexLocker lock(&g_lock);
        pause = g_pause;
    }
    if (pause)
        pause();
    else
        QThread::msleep(static_cast<unsigned long>(PauseLength()));
}

void SetPauseBeforeRunningAgain(std::function<void()> pause)
{
    QMutexLocker lock(&g_lock);
    g_pause = std::move(pause);
}

} // namespace TransactionFailure
