#pragma once
// The machine's load, printed beside a benchmark's figures: on a machine shared with other work the
// figures of one run are read against it.
#include <QFile>
#include <QString>
#include <QStringList>

// The first three figures of /proc/loadavg (1, 5 and 15 minutes).
inline QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll()).split(QLatin1Char(' ')).mid(0, 3).join(QLatin1Char(' '));
}
