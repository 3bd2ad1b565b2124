// Backup and restore of a main database of 200,000 descriptions through the archive runs (quick archive
// made, read back and tested; restore of it into a new database that takes the target's place) beside
// bare pg_dump and pg_restore of the same database in the same run.
// Needs the test cluster (PG* variables, ODBCSYSINI with the data source VEY2000) and the main template
// (vey_make_templates).
#include "bench/BenchGoals.h"
#include "backup/CArchiveDatabase.h"
#include "backup/PgTools.h"

#include "db/AppContext.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDescriptions = 200000;

// A bare run of one of the server's programs with the cluster's login from the environment.
double Bare(const QString& program, const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(PgTools::FindProgram(program), args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s failed (%d)\n", qPrintable(program), p.exitCode());
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    // No window is shown: no desktop is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!TestDb::ClusterConfigured()) {
        std::fprintf(stderr, "no test cluster (PGPORT, PGPASSWORD)\n");
        return 1;
    }
    QTemporaryDir dir;
    VeyApp().SetProfilePath(dir.filePath(QStringLiteral("VEYLumetra.ini")));
    // The logins as the setup program makes them: the program's login acts as the role without login
    // that owns the library database; the restore runs with the program's login, never a server
    // administrator's.
    const QString programLogin = QStringLiteral("vey_bench_prog");
    const QString programPassword = QStringLiteral("Haslo-programu-bench-1");
    const QString ownerRole = QStringLiteral("vey_bench_owner");
    if (!TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN CREATE ROLE %1 LOGIN; "
                                          "END IF; IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%3') THEN CREATE ROLE %3 NOLOGIN; "
                                          "END IF; END$$; ALTER ROLE %1 PASSWORD '%2'; GRANT %3 TO %1")
                               .arg(programLogin, programPassword, ownerRole))) {
        std::fprintf(stderr, "could not make the program's login\n");
        return 1;
    }
    VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), programLogin);
    QDir().mkpath(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Korfin/VEY Lumetra/LOG")));

    TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("bench_bk"));
    if (!db.ok())
        return 1;
    QElapsedTimer fill;
    fill.start();
    const bool filled = db.exec(QStringLiteral(
        "INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, OPIS_DANE) "
        "SELECT g % 9, 'Tytuł książki numer ' || g || ' ' || substr(md5(g::text), 1, 12), "
        "'Autor ' || (g % 5000), 'Warszawa', 'Wydawnictwo ' || (g % 300), (1950 + g % 70)::text, "
        "'200 $a Tytuł książki numer ' || g || ' $f Autor ' || (g % 5000) || ' 210 $a Warszawa $c Wydawnictwo ' || "
        "(g % 300) || ' $d ' || (1950 + g % 70) || ' 215 $a ' || (50 + g % 400) || ' s. 300 $a ' || md5(g::text) || "
        "' ' || md5((g * 7)::text) || ' 606 $a Hasło przedmiotowe ' || (g % 2000) "
        "FROM generate_series(1, %1) g; "
        "INSERT INTO KAT_TYTUL (KTYT_TEKST, KTYT_TYP_DOK) SELECT 'Tytuł książki numer ' || g, '100000000' "
        "FROM generate_series(1, %1) g; ANALYZE")
                                    .arg(kDescriptions));
    if (!filled)
        return 1;
    std::printf("database %s: %d descriptions generated in %.1f s, %s MB\n", qPrintable(db.name()), kDescriptions,
                fill.elapsed() / 1000.0,
                qPrintable(db.scalar(QStringLiteral("SELECT pg_database_size(current_database()) / 1048576"))));
    std::fflush(stdout);

    CVolumeArchiveParams p;
    p.databaseName = db.name();
    p.fastPath = dir.filePath(QStringLiteral("fast")) + QLatin1Char('/');
    p.tempFolder = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
    p.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
    p.sqlPassword = qEnvironmentVariable("PGPASSWORD");
    CArchiveDatabase::SaveAdminLogin(p.sqlUser, p.sqlPassword);
    const QString createTarget = QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE_PROVIDER icu "
                                                "ICU_LOCALE 'pl-PL' LOCALE 'C.UTF-8'");
    const QString ownedBy = QStringLiteral(" OWNER ") + ownerRole;
    const QString bareFile = dir.filePath(QStringLiteral("bare.dump"));
    QString archivePath;
    // The machine is shared: each figure is the best of three rounds, bare and archive runs alternating.
    double bareDump = 1e9, bareRestore = 1e9, ourBackup = 1e9, ourRestore = 1e9;
    QList<QPair<QString, qint64>> steps; // of the fastest archive run
    for (int round = 0; round < 3; ++round) {
        bareDump = std::min(bareDump, Bare(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--file"),
                                                                        bareFile, QStringLiteral("--dbname"), db.name()}));
        // Each round as a scheduled "-ARCH -S" runs: a program started anew, which builds the program's
        // schema for the restore's check.
        CArchiveDatabase::ForgetReferences();
        QElapsedTimer t;
        t.start();
        CArchiveDatabase backup(p);
        QString report;
        const int backed = backup.RunQuickArchive(report, true);
        if (t.elapsed() / 1000.0 < ourBackup) {
            ourBackup = t.elapsed() / 1000.0;
            steps = backup.m_stepTimes;
        }
        if (backed != 0) {
            std::fprintf(stderr, "quick archive failed: %s\n", qPrintable(report));
            return 1;
        }
        archivePath = backup.m_archivePath;

        // The bare restore: a new database and pg_restore into it, in one transaction like the archive's.
        const QString bareTarget = db.name() + QStringLiteral("_bare");
        TestDb::DropDatabase(bareTarget);
        t.restart();
        TestDb::AdminExec(createTarget.arg(bareTarget));
        Bare(QStringLiteral("pg_restore"), {QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
                                            QStringLiteral("--dbname"), bareTarget, bareFile});
        bareRestore = std::min(bareRestore, t.elapsed() / 1000.0);
        TestDb::DropDatabase(bareTarget);

        // The archive's restore replaces an existing database of the same size.
        CVolumeArchiveParams r = p;
        r.databaseName = db.name() + QStringLiteral("_kopia");
        r.sqlUser = programLogin;
        r.sqlPassword = programPassword;
        TestDb::DropDatabase(r.databaseName);
        TestDb::AdminExec(createTarget.arg(r.databaseName) + ownedBy);
        t.restart();
        CArchiveDatabase restore(r);
        const int restored = restore.RestoreQuickArchive(archivePath);
        ourRestore = std::min(ourRestore, t.elapsed() / 1000.0);
        TestDb::DropDatabase(r.databaseName);
        if (restored != 0) {
            std::fprintf(stderr, "restore failed: %d %s\n", restored, qPrintable(restore.m_sqlError));
            return 1;
        }
        // Each round as it ends: a run stopped in a later round keeps the figures of the earlier ones.
        std::printf("round %d, best so far (s): bare dump %.2f, quick archive %.2f, bare restore %.2f, archive restore %.2f\n", round + 1,
                    bareDump, ourBackup, bareRestore, ourRestore);
        std::fflush(stdout);
    }

    std::printf("dump file %.1f MB, quick archive %.1f MB\n", QFileInfo(bareFile).size() / 1048576.0,
                QFileInfo(archivePath).size() / 1048576.0);
    std::printf("%-10s %12s %12s %8s\n", "", "bare (s)", "archive (s)", "ratio");
    std::printf("%-10s %12.2f %12.2f %8.2f\n", "backup", bareDump, ourBackup, ourBackup / bareDump);
    std::printf("%-10s %12.2f %12.2f %8.2f\n", "restore", bareRestore, ourRestore, ourRestore / bareRestore);
    std::printf("the quick archive's steps (s):");
    for (const auto& [name, ms] : std::as_const(steps))
        std::printf(" %s %.2f;", qPrintable(name), ms / 1000.0);
    std::printf("\n");
    // The goals: the quick archive and the restore each within 1.5× bare pg_dump and pg_restore.
    BenchGoals goals;
    goals.AtMost(QStringLiteral("backup, quick archive against bare pg_dump"), ourBackup / bareDump, 1.5);
    goals.AtMost(QStringLiteral("restore, archive against bare pg_restore"), ourRestore / bareRestore, 1.5);
    return goals.Exit();
}
