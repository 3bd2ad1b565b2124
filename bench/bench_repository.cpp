// Full synchronisation of 5,000 readers with the central repository in each direction: a library pushes
// all its readers, a second library takes them all in, and a run with nothing to change compares them all;
// beside the bare single-row inserts of the same readers into the repository, measured in the same run.
// Needs the test cluster (PG* variables) and the templates (vey_make_templates).
#include "bench/BenchGoals.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "repository/CRepositorySync.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {
constexpr int kReaders = 5000;

double PerSecond(int rows, qint64 ms) { return ms > 0 ? rows * 1000.0 / double(ms) : 0.0; }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir().mkpath(VeyApp().m_workingFolder + QStringLiteral("/LOG"));
    TestDb::Fresh repo(TestDb::Kind::Repository, QStringLiteral("bench_repo"));
    TestDb::Fresh libA(TestDb::Kind::Main, QStringLiteral("bench_liba"));
    TestDb::Fresh libB(TestDb::Kind::Main, QStringLiteral("bench_libb"));
    TestDb::Fresh bare(TestDb::Kind::Repository, QStringLiteral("bench_bare"));
    if (!repo.ok() || !libA.ok() || !libB.ok() || !bare.ok()) {
        std::fprintf(stderr, "cannot make the databases\n");
        return 1;
    }
    const int a = repo.scalar("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('A', '2026-12-01') RETURNING id").toInt();
    const int b = repo.scalar("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('B', '2026-12-01') RETURNING id").toInt();
    libA.exec(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, HASLO, DATAAM, ADRES, TEL) SELECT "
                             "'Nazwisko' || i, 'Imię', 'Nazwisko' || i || ' Imię', (i % 8 + 1) || 'a', 'SP', "
                             "md5(i::text), '2026-11-20', 'Ulica ' || i, '123' FROM generate_series(1, %1) i").arg(kReaders));

    // Baseline: the same rows as bare single-row inserts, each committing by itself.
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= kReaders; ++i)
        (void)Sql::Exec(&bare.connection(),
                        QStringLiteral("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, HASLO, DATAAM, ADRES, TEL) VALUES "
                                       "('Nazwisko%1', 'Imię', 'Nazwisko%1 Imię', '1a', 'SP', md5('%1'), '2026-11-20', "
                                       "'Ulica %1', '123')").arg(i));
    const qint64 bareMs = t.elapsed();

    CRepositorySync push(&repo.connection(), &libA.connection(), a, QStringLiteral("2026-12-01"));
    t.restart();
    push.Run();
    const qint64 pushMs = t.elapsed();

    repo.exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) SELECT %1, ID, 0 FROM uCzytl").arg(b));
    CRepositorySync pull(&repo.connection(), &libB.connection(), b, QStringLiteral("2026-12-01"));
    t.restart();
    pull.Run();
    const qint64 pullMs = t.elapsed();

    CRepositorySync same(&repo.connection(), &libA.connection(), a, QStringLiteral("2026-12-01"));
    t.restart();
    same.Run();
    const qint64 sameMs = t.elapsed();

    std::printf("readers: %d\n", kReaders);
    std::printf("baseline, bare single-row inserts into the repository: %lld ms, %.0f rows/s\n", bareMs,
                PerSecond(kReaders, bareMs));
    std::printf("push (library -> repository, reader and link): %d pushed, %d errors, %lld ms, %.0f rows/s\n",
                push.m_pushed, int(push.m_errors.size()), pushMs, PerSecond(push.m_pushed, pushMs));
    std::printf("pull (repository -> library, reader and link): %d pulled, %d errors, %lld ms, %.0f rows/s\n",
                pull.m_pulled, int(pull.m_errors.size()), pullMs, PerSecond(pull.m_pulled, pullMs));
    std::printf("run with nothing to change: %d written, %lld ms, %.0f readers/s\n", same.m_pushed + same.m_pulled,
                sameMs, PerSecond(kReaders, sameMs));
    const auto ratio = [](qint64 a, qint64 b) { return b > 0 ? double(a) / double(b) : 0.0; };
    std::printf("time per reader against the bare inserts: push %.2f, pull %.2f, nothing to change %.2f; pull against "
                "push %.2f\n",
                ratio(pushMs, bareMs), ratio(pullMs, bareMs), ratio(sameMs, bareMs), ratio(pullMs, pushMs));
    if (push.m_pushed != kReaders || pull.m_pulled != kReaders || !push.m_errors.isEmpty() || !pull.m_errors.isEmpty())
        return 1;
    // The goals: a push and a pull each take at most the time of the same readers inserted bare, one
    // committed insert each; a run with nothing to change takes less.
    BenchGoals goals;
    goals.AtMost(QStringLiteral("push against the bare inserts"), ratio(pushMs, bareMs), 1.0);
    goals.AtMost(QStringLiteral("pull against the bare inserts"), ratio(pullMs, bareMs), 1.0);
    goals.AtMost(QStringLiteral("nothing to change against the bare inserts"), ratio(sameMs, bareMs), 1.0);
    return goals.Exit();
}
