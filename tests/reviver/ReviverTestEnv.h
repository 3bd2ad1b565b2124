#pragma once
// The private surroundings of a reviver test program: its own ODBC files, INI folder and log folder
// (set before the first ODBC call of the process), names no other test program uses, and the cleanup
// of the databases and roles it made on the test cluster.

#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

namespace ReviverTestEnv {

inline QString OdbcDir(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/odbc"); }
inline QString ConfigDir(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/cfg"); }
inline QString DataDir(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/data"); }
inline QString LogPath(const QTemporaryDir& dir)
{
    return DataDir(dir) + QStringLiteral("/Korfin/VEY Lumetra/LOG/reviver.log");
}

// Points ODBC, the INI file and the logs of this process into dir.
inline void Install(const QTemporaryDir& dir)
{
    TestDb::WriteOdbcIni(OdbcDir(dir), {});
    QDir().mkpath(ConfigDir(dir));
    QDir().mkpath(DataDir(dir) + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
    qputenv("ODBCSYSINI", QFile::encodeName(OdbcDir(dir)));
    qputenv("ODBCINI", QFile::encodeName(dir.path() + QStringLiteral("/user-odbc.ini")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigDir(dir)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(DataDir(dir)));
}

// A prefix for the names of one test program's databases and roles.
inline QString MakePrefix(const char* tag)
{
    return QStringLiteral("rv%1_%2_%3")
        .arg(QLatin1String(tag),
             QString::number(QCoreApplication::applicationPid()),
             QString::number(QRandomGenerator::global()->bounded(100000)));
}

inline QString ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Drops what the tests made: databases first, then the roles (owner roles and logins).
inline void DropAll(const QStringList& databases, const QStringList& roles)
{
    for (const QString& db : databases)
        TestDb::DropDatabase(db);
    for (const QString& role : roles) {
        QString r = role;
        r.replace(QLatin1Char('"'), QLatin1String("\"\""));
        TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(r));
    }
}

inline QString Host() { return qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1")); }
inline QString Port() { return qEnvironmentVariable("PGPORT"); }
inline QString AdminPassword() { return qEnvironmentVariable("PGPASSWORD"); }

} // namespace ReviverTestEnv
