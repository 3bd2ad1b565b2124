// Synchronisation of library readers with the central repository: one repository and two library
// databases, each library a school of the repository.

#include "SharedPupil.h"
#include "circulation/CCzyt.h"
#include "circulation/CUDS.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "repository/CRepositoryReader.h"
#include "db/VeyMessageBox.h"
#include "repository/CRepositorySync.h"
#include "repository/CRepositorySyncDlg.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

using Sync = CRepositorySync;

namespace {
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kStamp = QStringLiteral("2026-12-01");
// Two workstations (or libraries) each running a sync on connections of their own, made to meet at
// their n-th progress range (after their reads, before their writes).
struct Station {
    CSQLConnection repo, lib;
    std::unique_ptr<CRepositorySync> sync;
    int ranges = 0;
};
bool Open(Station& st, const QString& repository, const QString& library, int school)
{
    st.repo.SetDSN(repository);
    st.lib.SetDSN(library);
    if (!st.repo.Open() || !st.lib.Open())
        return false;
    st.sync = std::make_unique<CRepositorySync>(&st.repo, &st.lib, school, kStamp);
    return true;
}
// The librarian's answers to a sync: every Tak/Nie/Anuluj question answered with `answer` (as it is when
// asked), its text kept in `asked` (then `onAsked` runs); every other box answered with its default.
std::function<int(const QString&, unsigned)> AnswerQuestions(QStringList& asked, const int& answer,
                                                             std::function<void()> onAsked = {})
{
    return [&asked, &answer, onAsked](const QString& text, unsigned flags) {
        if ((flags & Vey::MB_YESNOCANCEL) != Vey::MB_YESNOCANCEL)
            return Vey::DefaultAnswer(flags);
        asked << text;
        if (onAsked)
            onAsked();
        return answer;
    };
}
// Runs both stations' runs (as the librarian's command runs them) at once, met at the n-th range of their
// reader pass; the number of stations that met.
int SyncBoth(Station (&stations)[2], int n)
{
    std::atomic<int> arrived{0};
    for (Station& st : stations)
        st.sync->m_progressRange = [&arrived, &st, n](int) {
            if (++st.ranges != n)
                return;
            ++arrived;
            QDeadlineTimer deadline(20000);
            while (arrived < 2 && !deadline.hasExpired())
                QThread::msleep(2);
        };
    const auto run = [](CRepositorySync& sync) { (void)sync.Run(); };
    std::thread second([&] { run(*stations[1].sync); });
    run(*stations[0].sync);
    second.join();
    return arrived;
}
}

class TestSync : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb::Fresh> repo, libA, libB, libC;
    int schoolA = 0, schoolB = 0, schoolC = 0;
    QTemporaryDir home;

    int reader(TestDb::Fresh& db, const QString& nazw, const QString& imie, const QString& klasa,
               const QString& haslo = QString(), const QString& dataam = QStringLiteral("2026-11-20"), int v = 1)
    {
        return db.scalar(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, HASLO, V, DATAAM, ADRES) VALUES "
                                        "('%1', '%2', '%1 %2', '%3', 'SP', '%4', %5, '%6', 'Polna 1') RETURNING ID")
                             .arg(nazw, imie, klasa, haslo, QString::number(v), dataam))
            .toInt();
    }

    // The repository id linked to a library reader of a school.
    int linked(int school, int libraryId)
    {
        return repo->scalar(QStringLiteral("SELECT ID_CZ FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ_LOKAL = %2")
                                .arg(QString::number(school), QString::number(libraryId))).toInt();
    }

    std::unique_ptr<Sync> sync(TestDb::Fresh& lib, int school, const QString& stamp = kStamp)
    {
        auto s = std::make_unique<Sync>(&repo->connection(), &lib.connection(), school, stamp);
        return s;
    }

    void loan(TestDb::Fresh& lib, int readerId, const QString& due) { QVERIFY(SharedPupil::Lend(lib, readerId, due)); }

    // One pupil, "Wspólny Jan" of 3b with a PESEL, at both libraries (a at A, b at B), each synchronised: one
    // repository reader linked to both; its id.
    int sharedPupil(int& a, int& b, const QString& klasa = QStringLiteral("3b"))
    {
        a = reader(*libA, "Wspólny", "Jan", klasa);
        b = reader(*libB, "Wspólny", "Jan", klasa);
        for (auto [lib, id] : {std::pair{libA.get(), a}, std::pair{libB.get(), b}})
            if (!lib->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903' WHERE ID = %1").arg(id)))
                return 0;
        if (!sync(*libA, schoolA)->Run() || !sync(*libB, schoolB)->Run())
            return 0;
        const int r = linked(schoolA, a);
        return linked(schoolB, b) == r ? r : 0;
    }

    // The shared pupil (sharedPupil) deleted at B's desk, and B synchronised: the repository reader deleted;
    // its id.
    int sharedPupilDeletedAtB(int& a, int& b)
    {
        const int r = sharedPupil(a, b);
        return r > 0 && deskDelete(*libB, b) && sync(*libB, schoolB)->Run() ? r : 0;
    }

    // B's repository window takes the deleted repository reader r back, writing a note; true when saved.
    bool noteInBsWindow(int r)
    {
        TestMessageBoxes boxes;
        CRepositoryReader window(&repo->connection(), &libB->connection(), schoolB);
        if (window.LoadById(r) != Loaded::Row)
            return false;
        window.SetUwagi(QStringLiteral("przeszedł do A"));
        return window.Save() == 1 && boxes.count() == 0;
    }

    // The desk's deletion of a library reader, as the librarian makes it (dated today); true when done.
    bool deskDelete(TestDb::Fresh& lib, int id) { return SharedPupil::DeskDelete(lib, id); }

    // A repository reader with the fields of reader() and its link to a library reader of a school.
    int linkedCopy(int school, int libraryId, const QString& nazw, const QString& imie, const QString& klasa,
                   const QString& dataam)
    {
        const int id = repo->scalar(QStringLiteral("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, DATAAM, ADRES) VALUES "
                                                   "('%1', '%2', '%1 %2', '%3', 'SP', '%4', 'Polna 1') RETURNING ID")
                                        .arg(nazw, imie, klasa, dataam))
                           .toInt();
        if (!repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, %3)")
                            .arg(QString::number(school), QString::number(id), QString::number(libraryId))))
            return 0;
        return id;
    }

private slots:
    void initTestCase()
    {
        VeyApp().m_workingFolder = home.path() + "/Korfin/VEY Lumetra";
        QDir().mkpath(VeyApp().m_workingFolder + "/LOG");
        // The school office's schema beside the program, for the import.
        QVERIFY(QFile::copy(ImportFiles::SchemaSource(), home.filePath(QStringLiteral("Standard opisu ucznia 1_00.xsd"))));
        qputenv("VEY_PROGRAM_DIR", QFile::encodeName(home.path()));
    }

    // The three databases are made once; each test starts from empty reader tables.
    void init()
    {
        if (!repo) {
            repo = std::make_unique<TestDb::Fresh>(TestDb::Kind::Repository);
            libA = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
            libB = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
            libC = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        }
        QVERIFY(repo->ok() && libA->ok() && libB->ok() && libC->ok());
        QVERIFY(repo->exec("TRUNCATE uCzytl, uSzkola, uSzkCzytl, uZaleglosci, uPromocja RESTART IDENTITY"));
        // The keys a test took away to play an earlier repository.
        QVERIFY(repo->exec("CREATE UNIQUE INDEX IF NOT EXISTS IX_uCzytl_PESEL_V ON uCzytl (PESEL) WHERE V = 1 AND "
                           "PESEL IS NOT NULL AND PESEL <> ''"));
        for (auto* lib : {libA.get(), libB.get(), libC.get()}) {
            QVERIFY(lib->exec("TRUNCATE uWYPOZ, uCZYTL, ZASOB, OPIS RESTART IDENTITY CASCADE"));
            QVERIFY(lib->exec("DELETE FROM PARAM WHERE PAR_ID IN (43, 46)"));
        }
        schoolA = repo->scalar("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('Szkoła A', '2026-12-01') RETURNING id").toInt();
        schoolB = repo->scalar("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('Szkoła B', '2026-12-01') RETURNING id").toInt();
        schoolC = repo->scalar("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('Szkoła C', '2026-12-01') RETURNING id").toInt();
        // Repository ids must not coincide with library ids: a few readers nobody links.
        for (int i = 0; i < 5; ++i)
            repo->exec(QStringLiteral("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, DATAAM) VALUES ('Obcy', 'X%1', "
                                      "'Obcy X%1', '1a', 'Inna', '2026-01-01')").arg(i));
        QVERIFY(schoolA > 0 && schoolB > 0);
    }
    void cleanupTestCase()
    {
        repo.reset();
        libA.reset();
        libB.reset();
        libC.reset();
    }

    void stampRules_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // Pass: library stamp, repository stamp.
        QTest::newRow("pass: equal") << "pass" << "2026-12-01" << "2026-12-01" << int(Sync::Pass::Local);
        QTest::newRow("pass: repository later") << "pass" << "2026-12-01" << "2026-12-05" << int(Sync::Pass::CentralPull);
        QTest::newRow("pass: library later") << "pass" << "2026-12-05" << "2026-12-01" << int(Sync::Pass::Nothing);
        QTest::newRow("pass: library empty") << "pass" << "" << "2026-12-01" << int(Sync::Pass::CentralPull);
        QTest::newRow("pass: both empty") << "pass" << "" << "" << int(Sync::Pass::Nothing);
        // Reader: repository DATAAM, library DATAAM.
        QTest::newRow("reader: library empty") << "reader" << "2026-12-01" << "" << int(Sync::ReaderAction::Pull);
        QTest::newRow("reader: repository empty") << "reader" << "" << "2026-12-01" << int(Sync::ReaderAction::Push);
        QTest::newRow("reader: repository later") << "reader" << "2026-12-03" << "2026-12-01" << int(Sync::ReaderAction::Pull);
        QTest::newRow("reader: library later") << "reader" << "2026-12-01" << "2026-12-03" << int(Sync::ReaderAction::Push);
        QTest::newRow("reader: same day") << "reader" << "2026-12-01" << "2026-12-01 " << int(Sync::ReaderAction::Compare);
        QTest::newRow("reader: both empty") << "reader" << "" << "" << int(Sync::ReaderAction::Compare);
        QTest::newRow("reader: odd length") << "reader" << "2026-1-1" << "2026-12-01" << int(Sync::ReaderAction::Compare);
        // Stamp: repository DATAM, library stamp.
        QTest::newRow("stamp: equal") << "stamp" << "2026-12-01" << "2026-12-01" << int(Sync::StampAction::None);
        QTest::newRow("stamp: repository later") << "stamp" << "2026-12-05" << "2026-12-01" << int(Sync::StampAction::CopyToLibrary);
        QTest::newRow("stamp: library later") << "stamp" << "2026-12-01" << "2026-12-05" << int(Sync::StampAction::CopyToRepository);
        QTest::newRow("stamp: library empty") << "stamp" << "2026-12-01" << "" << int(Sync::StampAction::CopyToLibrary);
        QTest::newRow("stamp: both empty") << "stamp" << "" << "" << int(Sync::StampAction::None);
    }
    void stampRules()
    {
        QFETCH(QString, what);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const int got = what == "pass" ? int(Sync::DecidePass(a, b))
                        : what == "reader" ? int(Sync::DecideReader(a, b)) : int(Sync::DecideStamp(a, b));
        QCOMPARE(got, expected);
    }

    void pushThenPullIntoAnotherLibrary()
    {
        const int kow = reader(*libA, "Kowalski", "Jan", "3b", kDigest);
        const int now = reader(*libA, "Nowak", "Ewa", "3b", "veyabcdefg");
        reader(*libA, "Usunięty", "Ktoś", "3b", QString(), "2026-11-20", 0);
        auto s = sync(*libA, schoolA);
        QVERIFY(s->Run());
        QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        QCOMPARE(s->m_pushed, 2);
        const int rk = linked(schoolA, kow), rn = linked(schoolA, now);
        QVERIFY(rk > 0 && rn > 0 && rk != kow);
        // Passwords travel in their stored form.
        QCOMPARE(repo->scalar(QStringLiteral("SELECT HASLO FROM uCzytl WHERE ID = %1").arg(rk)), kDigest);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT HASLO FROM uCzytl WHERE ID = %1").arg(rn)), QStringLiteral("veyabcdefg"));
        QCOMPARE(repo->scalar("SELECT count(*) FROM uCzytl WHERE NAZW = 'Usunięty'"), QStringLiteral("0"));

        // The repository offers Kowalski to school B; B takes him in.
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, 0)").arg(QString::number(schoolB), QString::number(rk))));
        auto b = sync(*libB, schoolB);
        QVERIFY(b->Run());
        QVERIFY2(b->m_errors.isEmpty(), qPrintable(b->m_errors.join("\n")));
        QCOMPARE(b->m_pulled, 1);
        const int inB = libB->scalar("SELECT ID FROM uCZYTL WHERE NAZIM = 'Kowalski Jan'").toInt();
        QVERIFY(inB > 0);
        QCOMPARE(linked(schoolB, inB), rk);
        QCOMPARE(libB->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID = %1").arg(inB)), kDigest);
        // A second run changes nothing.
        auto again = sync(*libB, schoolB);
        QVERIFY(again->Run());
        QCOMPARE(again->m_pulled + again->m_pushed, 0);
        QCOMPARE(libB->scalar("SELECT count(*) FROM uCZYTL"), QStringLiteral("1"));
    }

    void newerSideWinsPerReader()
    {
        const int x = reader(*libA, "Iksiński", "Xawery", "2a", kDigest);
        const int y = reader(*libA, "Igrekowa", "Yvona", "2a", "veyyyyyy");
        QVERIFY(sync(*libA, schoolA)->Run());
        const int rx = linked(schoolA, x), ry = linked(schoolA, y);
        // X changed in the library later than in the repository; Y changed in the repository later.
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET ADRES = 'Lokalny 1', DATAAM = '2026-12-10' WHERE ID = %1").arg(x)));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET ADRES = 'Centralny 2', DATAAM = '2026-12-09' WHERE ID = %1").arg(rx)));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET ADRES = 'Centralny 3', HASLO = 'veyinne', DATAAM = '2026-12-11' "
                                          "WHERE ID = %1").arg(ry)));
        const QString untouched = repo->scalar(QStringLiteral("SELECT ADRES || DATAAM FROM uCzytl WHERE ID = %1").arg(x));
        auto s = sync(*libA, schoolA);
        QVERIFY(s->Run());
        QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT ADRES || '|' || DATAAM || '|' || HASLO FROM uCzytl WHERE ID = %1").arg(rx)),
                 QStringLiteral("Lokalny 1|2026-12-10|") + kDigest);
        QCOMPARE(libA->scalar(QStringLiteral("SELECT ADRES || '|' || DATAAM || '|' || HASLO FROM uCZYTL WHERE ID = %1").arg(y)),
                 QStringLiteral("Centralny 3|2026-12-11|veyyyyyy"));   // the library keeps its own password
        // The repository row whose id equals the library's id is not written.
        QCOMPARE(repo->scalar(QStringLiteral("SELECT ADRES || DATAAM FROM uCzytl WHERE ID = %1").arg(x)), untouched);
    }

    void centralPullKeepsNewerLocalEdits()
    {
        const int x = reader(*libA, "Lokalna", "Zmiana", "1a");
        const int y = reader(*libA, "Centralna", "Zmiana", "1a");
        QVERIFY(sync(*libA, schoolA)->Run());
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET TEL = '111', DATAAM = '2026-12-12' WHERE ID = %1").arg(x)));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET TEL = '222', DATAAM = '2026-12-05' WHERE ID = %1").arg(linked(schoolA, x))));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET TEL = '333', DATAAM = '2026-12-05' WHERE ID = %1").arg(linked(schoolA, y))));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uSzkola SET DATAM = '2026-12-05' WHERE id = %1").arg(schoolA)));
        auto s = sync(*libA, schoolA);
        QVERIFY(s->Run());
        QCOMPARE(libA->scalar(QStringLiteral("SELECT TEL FROM uCZYTL WHERE ID = %1").arg(x)), QStringLiteral("111"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT TEL FROM uCzytl WHERE ID = %1").arg(linked(schoolA, x))), QStringLiteral("111"));
        QCOMPARE(libA->scalar(QStringLiteral("SELECT TEL FROM uCZYTL WHERE ID = %1").arg(y)), QStringLiteral("333"));
        // The library's stamp follows the repository's.
        QVERIFY(s->m_libraryStampChanged);
        QCOMPARE(s->m_newLibraryStamp, QStringLiteral("2026-12-05"));
        QCOMPARE(libA->scalar("SELECT PAR_CHR FROM PARAM WHERE PAR_ID = 43"), QStringLiteral("2026-12-05"));
    }

    // Two workstations of one library replace the arrears at once, both held by a third session until
    // both are seen waiting: the overdue loan gives one row, not two.
    void arrearsOfTwoWorkstationsAtOnce()
    {
        const int x = reader(*libA, "Zalegly", "Jan", "2a");
        loan(*libA, x, "2026-01-15");
        QVERIFY(sync(*libA, schoolA)->Run());
        const QString rows = QStringLiteral("SELECT count(*) || '/' || sum(ILOSC) FROM uZaleglosci WHERE IDSZKOL = %1").arg(schoolA);
        QCOMPARE(repo->scalar(rows), QStringLiteral("1/1"));

        CSQLConnection repo2, lib2, third;
        repo2.SetDSN(repo->connectionString());
        lib2.SetDSN(libA->connectionString());
        third.SetDSN(repo->connectionString());
        QVERIFY(repo2.Open() && lib2.Open() && third.Open());
        QVERIFY(third.BeginTrans() &&
                Sql::Exec(&third, QStringLiteral("DELETE FROM uZaleglosci WHERE IDSZKOL = %1").arg(schoolA)));
        Sync first(&repo->connection(), &libA->connection(), schoolA, kStamp);
        Sync second(&repo2, &lib2, schoolA, kStamp);
        const QStringList pids{LockWait::BackendPid(repo->connection()), LockWait::BackendPid(repo2)};
        std::atomic<bool> seen{false};
        std::thread releaser([&] {
            seen = LockWait::AllWaiting(pids);
            (void)third.RollbackTrans();
        });
        std::thread other([&] { second.UpdateAllArrears(); });
        first.UpdateAllArrears();
        other.join();
        releaser.join();
        QVERIFY(seen);
        QVERIFY2(first.m_errors.isEmpty() && second.m_errors.isEmpty(),
                 qPrintable((first.m_errors + second.m_errors).join("\n")));
        QCOMPARE(repo->scalar(rows), QStringLiteral("1/1"));
    }

    // The central pass cannot read a library reader (his read is cancelled while it waits for a lock
    // another session holds; the lock goes right after): a reader not read is not a reader missing, so
    // the repository's older row is not pulled over his newer local edit, and the summary says so.
    void centralPullSkipsAReaderNotRead()
    {
        const int x = reader(*libA, "Lokalna", "Zmiana", "1a");
        QVERIFY(sync(*libA, schoolA)->Run());
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET TEL = '111', DATAAM = '2026-12-12' WHERE ID = %1").arg(x)));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET TEL = '222', DATAAM = '2026-12-05' WHERE ID = %1").arg(linked(schoolA, x))));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uSzkola SET DATAM = '2026-12-05' WHERE id = %1").arg(schoolA)));
        const QString pid = LockWait::BackendPid(libA->connection());
        QVERIFY(!pid.isEmpty());
        LockWait::Holder holder(libA->name(), "uCZYTL");
        QVERIFY(holder.ok());
        std::atomic<bool> cancelled{false};
        std::thread canceller([&] {
            if (LockWait::AllWaiting({pid}))
                cancelled = TestDb::AdminExec(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(pid));
            holder.Release();
        });
        auto s = sync(*libA, schoolA);
        const bool ran = s->Run();
        canceller.join();
        QVERIFY(cancelled);
        QVERIFY(ran);
        QCOMPARE(libA->scalar(QStringLiteral("SELECT TEL || '|' || DATAAM FROM uCZYTL WHERE ID = %1").arg(x)),
                 QStringLiteral("111|2026-12-12"));
        QVERIFY2(s->m_errors.join("\n").contains(QStringLiteral("Nie można odczytać czytelnika biblioteki (id = %1)").arg(x)),
                 qPrintable(s->m_errors.join("\n")));
    }

    void deletedCentrallyButWithLoansHere()
    {
        const int x = reader(*libA, "Dłużnik", "Adam", "4c");
        QVERIFY(sync(*libA, schoolA)->Run());
        // The copy he holds has an id of its own, not the reader's.
        QVERIFY(libA->exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('zasob', 'zas_id'), %1)").arg(x + 100)));
        loan(*libA, x, "2026-01-15");
        QVERIFY(libA->scalar(QStringLiteral("SELECT WOL_ID FROM uWYPOZ WHERE CZ_ID = %1").arg(x)).toInt() != x);
        const int rx = linked(schoolA, x);
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET V = 0, NAZW = 'Czytelnik', IMIE = 'Usunięty', NAZIM = 'ŻŻ%1', "
                                          "DATAAM = '2026-12-08' WHERE ID = %1").arg(rx)));
        auto s = sync(*libA, schoolA);
        QVERIFY(s->Run());
        QCOMPARE(libA->scalar(QStringLiteral("SELECT V || NAZIM FROM uCZYTL WHERE ID = %1").arg(x)), QStringLiteral("1Dłużnik Adam"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V || NAZIM FROM uCzytl WHERE ID = %1").arg(rx)), QStringLiteral("1Dłużnik Adam"));
        QCOMPARE(s->m_notes.size(), 1);
        // The same through a central pull.
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET V = 0, NAZIM = 'ŻŻ%1', DATAAM = '2026-12-09' WHERE ID = %1").arg(rx)));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uSzkola SET DATAM = '2026-12-09' WHERE id = %1").arg(schoolA)));
        QVERIFY(sync(*libA, schoolA)->Run());
        QCOMPARE(libA->scalar(QStringLiteral("SELECT V FROM uCZYTL WHERE ID = %1").arg(x)), QStringLiteral("1"));
        // Without loans the reader is anonymised here too, once the librarian says the repository is right.
        QVERIFY(libA->exec(QStringLiteral("DELETE FROM uWYPOZ WHERE CZ_ID = %1").arg(x)));
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET V = 0, NAZIM = 'ŻŻ%1', DATAAM = '2026-12-20' WHERE ID = %1").arg(rx)));
        auto yes = sync(*libA, schoolA, QStringLiteral("2026-12-09"));
        yes->m_ask = [](const QString&, unsigned) { return int(Vey::IDYES); };
        QVERIFY(yes->Run());
        QCOMPARE(libA->scalar(QStringLiteral("SELECT V || NAZIM FROM uCZYTL WHERE ID = %1").arg(x)),
                 QStringLiteral("0ŻŻ%1").arg(x));
    }

    // The same field changed on both sides on the same day: the librarian says which is right. (A field
    // changed on one side only goes to the other without a question.)
    void personalDataQuestion()
    {
        const int x = reader(*libA, "Pytany", "Piotr", "5a", QString(), QStringLiteral("2026-12-01"));
        QVERIFY(sync(*libA, schoolA)->Run());
        const int rx = linked(schoolA, x);
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET TEL = '999' WHERE ID = %1").arg(rx)));
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET TEL = '111', ADRES = 'Nowa 2' WHERE ID = %1").arg(x)));
        QStringList asked;
        // First left to its default button (Enter): either side's data would overwrite the other's, so
        // the default is Cancel, which leaves both.
        int answer = 0;
        auto s = sync(*libA, schoolA);
        s->m_ask = [&](const QString& text, unsigned flags) {
            asked << text;
            return answer ? answer : Vey::DefaultAnswer(flags);
        };
        QVERIFY(s->Run());
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().startsWith(QStringLiteral("Wykryto zmienione dane osobowe czytelnika!!!\n\nCENTRALNE REPOZYTORIUM\n")));
        QVERIFY(asked.first().contains(QStringLiteral("Telefon: 999\n")));
        QVERIFY(asked.first().contains(QStringLiteral("Telefon: 111\n")));
        QVERIFY(asked.first().endsWith(QStringLiteral("ANULUJ - pozostaw bez zmian")));
        // The address, changed in the library only, went to the repository all the same.
        QCOMPARE(libA->scalar(QStringLiteral("SELECT TEL || '|' || ADRES FROM uCZYTL WHERE ID = %1").arg(x)), QStringLiteral("111|Nowa 2"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT TEL || '|' || ADRES FROM uCzytl WHERE ID = %1").arg(rx)),
                 QStringLiteral("999|Nowa 2"));
        // Cancelled, nothing is agreed on the phone: the next run asks again and keeps both sides' numbers
        // (the address, now alike, is not asked about).
        asked.clear();
        auto c = sync(*libA, schoolA);
        c->m_ask = s->m_ask;
        QVERIFY(c->Run());
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().contains(QStringLiteral("Telefon: 999\n")) && asked.first().contains(QStringLiteral("Telefon: 111\n")));
        QCOMPARE(libA->scalar(QStringLiteral("SELECT TEL || '|' || ADRES FROM uCZYTL WHERE ID = %1").arg(x)), QStringLiteral("111|Nowa 2"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT TEL || '|' || ADRES FROM uCzytl WHERE ID = %1").arg(rx)),
                 QStringLiteral("999|Nowa 2"));
        // Yes: the repository's data are right.
        answer = Vey::IDYES;
        auto y = sync(*libA, schoolA);
        y->m_ask = s->m_ask;
        QVERIFY(y->Run());
        QCOMPARE(libA->scalar(QStringLiteral("SELECT TEL FROM uCZYTL WHERE ID = %1").arg(x)), QStringLiteral("999"));
        // Decided: a run after asks nothing.
        asked.clear();
        auto z = sync(*libA, schoolA);
        z->m_ask = s->m_ask;
        QVERIFY(z->Run());
        QCOMPARE(asked, QStringList());
    }

    void arrearsCountOnlyOverdueLoans()
    {
        const int x = reader(*libA, "Zaległy", "Zenon", "6a");
        const int z = reader(*libA, "Terminowy", "Tomasz", "6a");
        QVERIFY(sync(*libA, schoolA)->Run());
        loan(*libA, x, QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
        loan(*libA, x, QDate::currentDate().toString("yyyy-MM-dd"));
        auto s = sync(*libA, schoolA);
        QCOMPARE(s->CountOverdueLoans(x), 1);
        QVERIFY(s->Run());
        QCOMPARE(repo->scalar(QStringLiteral("SELECT ILOSC FROM uZaleglosci WHERE ID_CZ = %1 AND IDSZKOL = %2")
                                  .arg(QString::number(linked(schoolA, x)), QString::number(schoolA))), QStringLiteral("1"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT ILOSC FROM uZaleglosci WHERE ID_CZ = %1").arg(linked(schoolA, z))),
                 QStringLiteral("0"));
        // The other school's arrears of the same pupil are its own: A's run leaves them.
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (%1, %2, 2)")
                               .arg(QString::number(linked(schoolA, x)), QString::number(schoolB))));
        QVERIFY(sync(*libA, schoolA)->Run());
        QCOMPARE(repo->scalar("SELECT count(*) FROM uZaleglosci"), QStringLiteral("3"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT ILOSC FROM uZaleglosci WHERE ID_CZ = %1 AND IDSZKOL = %2")
                                  .arg(QString::number(linked(schoolA, x)), QString::number(schoolB))), QStringLiteral("2"));
    }

    void libraryStampLaterMovesTheRepositoryStamp()
    {
        reader(*libA, "Ktoś", "Nowy", "1a");
        auto s = sync(*libA, schoolA, QStringLiteral("2026-12-07"));
        QVERIFY(s->Run());
        QCOMPARE(s->m_pushed + s->m_pulled, 0);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT DATAM FROM uSzkola WHERE id = %1").arg(schoolA)), QStringLiteral("2026-12-07"));
    }

    void unreachableRepositorySaysSo()
    {
        CSQLConnection dead;
        dead.SetDSN(TestDb::ConnectionString(QStringLiteral("no_such_repository_db")));
        Sync s(&dead, &libA->connection(), schoolA, kStamp);
        QVERIFY(!s.Run());
        QCOMPARE(s.m_errors, QStringList{QStringLiteral("Brak połączenia z centralnym repozytorium.")});
    }

    void stopLeavesTheStampsAlone()
    {
        for (int i = 0; i < 3; ++i)
            reader(*libA, "Stop", QStringLiteral("N%1").arg(i), "1a");
        repo->exec(QStringLiteral("UPDATE uSzkola SET DATAM = '2026-11-01' WHERE id = %1").arg(schoolA));
        auto s = sync(*libA, schoolA, QStringLiteral("2026-11-01"));
        s->m_progressPos = [&](int pos) { if (pos == 1) s->m_stop = true; };
        QVERIFY(s->Run());
        QCOMPARE(s->m_pushed, 1);
        QCOMPARE(repo->scalar("SELECT count(*) FROM uZaleglosci"), QStringLiteral("0"));
    }

    void refusalsGoToTheSummary()
    {
        // The repository offers school B a reader whose barcode a reader of B already holds. (A reader of B
        // with his name, class and school would be the same pupil: B's sync links the two.)
        const int rk = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, DATAAM, KOD) VALUES ('Kowalski', 'Jan', "
                                    "'Kowalski Jan', '3b', 'SP', '2026-11-20', 'X1') RETURNING ID").toInt();
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, 0)").arg(QString::number(schoolB), QString::number(rk))));
        QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET KOD = 'X1' WHERE ID = %1").arg(reader(*libB, "Nowak", "Ewa", "3b"))));
        TestMessageBoxes boxes;
        auto s = sync(*libB, schoolB);
        QVERIFY(s->Run());
        QCOMPARE(s->m_errors.size(), 1);
        QVERIFY(s->m_errors.first().startsWith(QStringLiteral("Kowalski Jan (3b, SP): nie przeniesiono do biblioteki")));
        QCOMPARE(libB->scalar("SELECT count(*) FROM uCZYTL"), QStringLiteral("1"));
        QCOMPARE(boxes.count(), 0);   // the run itself shows nothing
    }

    void windowRunsTheWorkerAndShowsTheSummary()
    {
        const int x = reader(*libA, "Okno", "Olga", "1a");
        TestMessageBoxes boxes;
        CRepositorySyncDlg dlg(nullptr, {repo->connectionString(), {}, {}}, {libA->connectionString(), {}, {}}, schoolA, kStamp);
        dlg.Start();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinished(), 20000);
        QVERIFY(dlg.m_reached);
        QCOMPARE(dlg.m_pushed, 1);
        QVERIFY(linked(schoolA, x) > 0);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(boxes.count(), 0);   // nothing to report

        // An unreachable repository says so, in the window's summary.
        CRepositorySyncDlg dead(nullptr, {TestDb::ConnectionString("no_such_repository_db"), {}, {}},
                                {libA->connectionString(), {}, {}}, schoolA, kStamp);
        dead.Start();
        QTRY_VERIFY_WITH_TIMEOUT(dead.IsFinished(), 20000);
        QVERIFY(!dead.m_reached);
        QVERIFY(boxes.anyContains(QStringLiteral("Brak połączenia z centralnym repozytorium.")));
    }

    void windowAsksOnItsOwnThread()
    {
        const int x = reader(*libA, "Pytany", "Paweł", "5a", QString(), QStringLiteral("2026-12-01"));
        QVERIFY(sync(*libA, schoolA)->Run());
        // Changed on both sides on the same day: the question comes.
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET UWAGI = 'zmiana' WHERE ID = %1").arg(linked(schoolA, x))));
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET UWAGI = 'tutaj' WHERE ID = %1").arg(x)));
        QThread* asker = nullptr;
        Vey::MessageBoxHandler previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            if (r.text.startsWith(QStringLiteral("Wykryto")))
                asker = QThread::currentThread();
            return int(Vey::IDYES);
        });
        CRepositorySyncDlg dlg(nullptr, {repo->connectionString(), {}, {}}, {libA->connectionString(), {}, {}}, schoolA, kStamp);
        dlg.Start();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinished(), 20000);
        Vey::SetMessageBoxHandler(previous);
        QCOMPARE(asker, QThread::currentThread());
        QCOMPARE(libA->scalar(QStringLiteral("SELECT UWAGI FROM uCZYTL WHERE ID = %1").arg(x)), QStringLiteral("zmiana"));
    }

    // Two workstations of one library synchronise at once: both have read that the readers have no link
    // yet before either pushes. Each reader still ends with one repository row and one link, and neither
    // run reports a failure.
    void twoWorkstationsAtOnce()
    {
        const int ala = reader(*libA, "Adamska", "Ala", "1a");
        const int bob = reader(*libA, "Bury", "Bob", "2b");
        Station stations[2];
        for (Station& st : stations)
            QVERIFY(Open(st, repo->connectionString(), libA->connectionString(), schoolA));
        // The local pass sets its progress range after reading the links and before its first write.
        QCOMPARE(SyncBoth(stations, 1), 2);
        for (const Station& st : stations)
            QVERIFY2(st.sync->m_errors.isEmpty(), qPrintable(st.sync->m_errors.join("\n")));
        QCOMPARE(stations[0].sync->m_pushed + stations[1].sync->m_pushed, 2);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT count(*) FROM uSzkCzytl WHERE ID_SZK = %1").arg(schoolA)),
                 QStringLiteral("2"));
        QCOMPARE(repo->scalar("SELECT count(*) FROM uCzytl WHERE NAZIM IN ('Adamska Ala', 'Bury Bob')"), QStringLiteral("2"));
        QVERIFY(linked(schoolA, ala) > 0 && linked(schoolA, bob) > 0);
    }

    // New readers pushed together come out as pushed one by one in the library's order: a pupil the
    // repository holds is linked, one met by an earlier reader of the same run is refused, others go in.
    void newReadersPushedTogether()
    {
        const auto pesel = [&](int id, const QString& number) {
            return libA->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '%1' WHERE ID = %2").arg(number, QString::number(id)));
        };
        const int ala = reader(*libA, "Adamska", "Ala", "1a");
        const int fil = reader(*libA, "Filipek", "Filip", "1a");
        const int gra = reader(*libA, "Grabowska", "Grażyna", "1a");
        const int bob = reader(*libA, "Bury", "Bob", "2b");
        const int bobToo = reader(*libA, "Bury", "Bob", "2b", QString(), "2026-11-20", 0);
        const int cyryl = reader(*libA, "Cichy", "Cyryl", "3c");
        const int cyrylToo = reader(*libA, "Cichy", "Cyryl", "3c", QString(), "2026-11-20", 0);
        const int dora = reader(*libA, "Dudek", "Dorota", "4d");
        const int ewa = reader(*libA, "Ernst", "Ewa", "1a");
        const int hanna = reader(*libA, "Hala", "Hanna", "2a");
        // Bob with a PESEL, the second Bob without one (his name finds the first); the first Cyryl without one,
        // the second with one (his PESEL finds nobody); Dorota's PESEL is a repository reader's, and so are
        // Hanna's name, class and school.
        QVERIFY(pesel(bob, "12345678903"));
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET V = 1, NAZIM = 'Bury Bob II' WHERE ID = %1").arg(bobToo)));
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET V = 1, NAZIM = 'Cichy Cyryl II' WHERE ID = %1").arg(cyrylToo)));
        QVERIFY(pesel(cyrylToo, "98765432109"));
        QVERIFY(pesel(dora, "11111111116"));
        const int held = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, PESEL, DATAAM, ADRES) VALUES ('Dudek', "
                                      "'Dorota', 'Dudek Dorota', '4d', 'SP', '11111111116', '2026-11-20', 'Polna 1') RETURNING ID")
                             .toInt();
        const int same = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, DATAAM, ADRES) VALUES ('Hala', 'Hanna', "
                                      "'Hala Hanna', '2a', 'SP', '2026-11-20', 'Polna 1') RETURNING ID").toInt();
        TestMessageBoxes boxes;
        auto s = sync(*libA, schoolA);
        QVERIFY(s->Run());
        QCOMPARE(s->m_errors, QStringList{QStringLiteral("Bury Bob (2b, SP): nie zapisano w repozytorium: ten sam czytelnik jest "
                                                         "już powiązany z innym czytelnikiem biblioteki")});
        QCOMPARE(s->m_notes, (QStringList{QStringLiteral("Dudek Dorota (4d, SP): powiązano z czytelnikiem repozytorium o tym "
                                                         "samym numerze PESEL"),
                                          QStringLiteral("Hala Hanna (2a, SP): powiązano z czytelnikiem repozytorium o tych "
                                                         "samych danych")}));
        QCOMPARE(s->m_pushed, 7);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(linked(schoolA, dora), held);
        QCOMPARE(linked(schoolA, hanna), same);
        QCOMPARE(linked(schoolA, bobToo), 0);
        QSet<int> ids{held, same};
        for (int id : {ala, fil, gra, bob, cyryl, cyrylToo, ewa}) {
            const int r = linked(schoolA, id);
            QVERIFY(r > 0 && !ids.contains(r));
            ids.insert(r);
            QCOMPARE(repo->scalar(QStringLiteral("SELECT NAZW || IMIE || KLASA || SZK || ADRES || COALESCE(PESEL, '') || DATAAM "
                                                 "FROM uCzytl WHERE ID = %1").arg(r)),
                     libA->scalar(QStringLiteral("SELECT NAZW || IMIE || KLASA || SZK || ADRES || COALESCE(PESEL, '') || DATAAM "
                                                 "FROM uCZYTL WHERE ID = %1").arg(id)));
        }
        QCOMPARE(repo->scalar("SELECT count(*) FROM uCzytl WHERE NAZW IN ('Bury', 'Hala')"), QStringLiteral("2"));
        // The next run finds every pair alike and writes nothing.
        auto again = sync(*libA, schoolA);
        QVERIFY(again->Run());
        QCOMPARE(again->m_pushed + again->m_pulled, 0);
        QCOMPARE(again->m_notes, QStringList());
        QCOMPARE(again->m_errors, s->m_errors);
        QCOMPARE(boxes.count(), 0);
    }

    // A change made after the run read the change dates and before it writes the reader (the repository
    // window on the repository side, another workstation on the library side) is not overwritten by the
    // older data: the pair is decided again, and the change reaches the other side.
    void changesMadeDuringTheRunSurvive_data()
    {
        QTest::addColumn<bool>("inRepository");
        QTest::newRow("repository reader changed before the push") << true;
        QTest::newRow("library reader changed before the pull") << false;
    }
    void changesMadeDuringTheRunSurvive()
    {
        QFETCH(bool, inRepository);
        // The side that is not changed has the later date as read: the run pushes or pulls it.
        const int local = reader(*libA, "Adamska", "Ala", "1a", QString(), inRepository ? "2026-12-05" : "2026-11-20");
        const int copy = linkedCopy(schoolA, local, "Adamska", "Ala", "1a", inRepository ? "2026-11-20" : "2026-12-05");
        QVERIFY(copy > 0);
        auto s = sync(*libA, schoolA);
        bool changed = false;
        s->m_progressRange = [&](int) {
            if (std::exchange(changed, true))
                return;
            const QString set = QStringLiteral("SET UWAGI = 'zmiana', DATAAM = '2026-12-10' WHERE ID = ");
            QVERIFY(inRepository ? repo->exec(QStringLiteral("UPDATE uCzytl ") + set + QString::number(copy))
                                 : libA->exec(QStringLiteral("UPDATE uCZYTL ") + set + QString::number(local)));
        };
        QVERIFY(s->Run());
        QVERIFY(changed);
        QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT UWAGI || '|' || DATAAM FROM uCzytl WHERE ID = %1").arg(copy)),
                 QStringLiteral("zmiana|2026-12-10"));
        QCOMPARE(libA->scalar(QStringLiteral("SELECT UWAGI || '|' || DATAAM FROM uCZYTL WHERE ID = %1").arg(local)),
                 QStringLiteral("zmiana|2026-12-10"));
    }

    // An edit made on the same day while the personal-data question is open, on the side the answer writes:
    // the answer does not overwrite it; the question comes again with the edit, and cancelling it keeps it.
    void sameDayEditWhileTheQuestionIsOpen_data()
    {
        QTest::addColumn<bool>("inRepository"); // the side edited; the answer writes that side
        QTest::newRow("repository edited, library data chosen") << true;
        QTest::newRow("library edited, repository data chosen") << false;
    }
    void sameDayEditWhileTheQuestionIsOpen()
    {
        QFETCH(bool, inRepository);
        const int local = reader(*libA, "Bednarek", "Basia", "2b", QString(), "2026-12-05");
        const int copy = linkedCopy(schoolA, local, "Bednarek", "Basia", "2b", "2026-12-05");
        QVERIFY(copy > 0);
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET TEL = '999' WHERE ID = %1").arg(copy)));
        QStringList asked;
        auto s = sync(*libA, schoolA);
        s->m_ask = [&](const QString& text, unsigned) {
            asked << text;
            if (asked.size() > 1)
                return Vey::IDCANCEL;
            const QString set = QStringLiteral("SET UWAGI = 'zmiana' WHERE ID = ");
            [&] {
                QVERIFY(inRepository ? repo->exec(QStringLiteral("UPDATE uCzytl ") + set + QString::number(copy))
                                     : libA->exec(QStringLiteral("UPDATE uCZYTL ") + set + QString::number(local)));
            }();
            return inRepository ? Vey::IDNO : Vey::IDYES;
        };
        QVERIFY(s->Run());
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked.last().contains(QStringLiteral("zmiana")));
        QCOMPARE(inRepository ? repo->scalar(QStringLiteral("SELECT UWAGI || '|' || TEL FROM uCzytl WHERE ID = %1").arg(copy))
                              : libA->scalar(QStringLiteral("SELECT UWAGI || '|' || coalesce(TEL, '') FROM uCZYTL WHERE ID = %1").arg(local)),
                 inRepository ? QStringLiteral("zmiana|999") : QStringLiteral("zmiana|"));
    }

    // A year-end promotion at another workstation moves the reader's class on both sides without dating his
    // row. It is made while the run waits at its write of the reader, after the run read both sides: the
    // row the run writes (the library's on a pull, the repository's on a push) is held by the promotion,
    // whose other side commits first. The run's older class does not go over the promotion: both sides end
    // in the new class, with the run's change as well.
    void promotionMadeWhileTheRunWrites_data()
    {
        QTest::addColumn<bool>("pull");
        QTest::newRow("pull into the library") << true;
        QTest::newRow("push to the repository") << false;
    }
    void promotionMadeWhileTheRunWrites()
    {
        QFETCH(bool, pull);
        QVERIFY(repo->exec("DELETE FROM uPromocja"));
        // The side with the later date carries a phone number the run takes to the other side.
        const int local = reader(*libA, "Cieślak", "Cela", "3b", QString(), pull ? "2026-11-20" : "2026-12-05");
        const int copy = linkedCopy(schoolA, local, "Cieślak", "Cela", "3b", pull ? "2026-12-05" : "2026-11-20");
        QVERIFY(copy > 0);
        QVERIFY((pull ? repo : libA)->exec(QStringLiteral("UPDATE %1 SET TEL = '777' WHERE ID = %2")
                                               .arg(pull ? "uCzytl" : "uCZYTL", QString::number(pull ? copy : local))));
        const QString promoteLibrary = QStringLiteral("UPDATE uCZYTL SET KLASA = '4b' WHERE ID = %1 AND KLASA = '3b'").arg(local);
        const QString promoteRepository =
            QStringLiteral("WITH m AS (UPDATE uCzytl SET KLASA = '4b' WHERE ID = %1 AND KLASA = '3b' RETURNING ID) INSERT INTO "
                           "uPromocja (ID_CZ, ROK) SELECT ID, '2027-06-30' FROM m")
                .arg(copy);
        // The promotion's side the run writes, held uncommitted; the other side commits once the run waits.
        TestDb::Fresh& held = pull ? *libA : *repo;
        CSQLConnection promotion;
        promotion.SetDSN(held.connectionString());
        QVERIFY(promotion.Open() && promotion.BeginTrans() &&
                Sql::Exec(&promotion, pull ? promoteLibrary : promoteRepository));
        Station st;
        QVERIFY(Open(st, repo->connectionString(), libA->connectionString(), schoolA));
        const QString pid = LockWait::BackendPid(pull ? st.lib : st.repo);
        QVERIFY(!pid.isEmpty());
        std::thread run([&] { (void)st.sync->Run(); });
        const bool met = LockWait::AllWaiting({pid});
        const bool other = (pull ? repo : libA)->exec(pull ? promoteRepository : promoteLibrary);
        const bool committed = promotion.CommitTrans();
        run.join();
        promotion.Close();
        QVERIFY(met && other && committed);
        QVERIFY2(st.sync->m_errors.isEmpty(), qPrintable(st.sync->m_errors.join("\n")));
        QCOMPARE(libA->scalar(QStringLiteral("SELECT KLASA || '|' || TEL FROM uCZYTL WHERE ID = %1").arg(local)),
                 QStringLiteral("4b|777"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA || '|' || TEL FROM uCzytl WHERE ID = %1").arg(copy)),
                 QStringLiteral("4b|777"));
    }

    // A year-end promotion run at a library as its librarian runs it, with the repository in use; the
    // messages it showed (SharedPupil::Promote).
    QStringList promote(TestDb::Fresh& lib, int school, const std::function<void()>& meanwhile = {},
                        const QString& today = QStringLiteral("2027-07-01"))
    {
        return SharedPupil::Promote(lib, *repo, school, meanwhile, today);
    }

    // One pupil linked to two libraries: library A promotes him (the library and the repository at 4b),
    // then library B changes his phone on a later day and synchronises, then A synchronises. No run undoes
    // a change it did not see: the promotion stays where it was made, the phone reaches every side, and
    // B's class waits for B's own promotion, which moves him once. Rows: the links' record of the agreed
    // data kept by this version's runs; links made by an earlier release (no record); and a synchronisation
    // of A between the library's promotion and the repository's part (which failed at first). The last class
    // promoted, the eighth, goes to the ninth as any other.
    void promotionStaysOverALaterChangeElsewhere_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("record of the agreed data") << "recorded" << "3b" << "4b";
        QTest::newRow("record of the agreed data, the eighth class") << "recorded" << "8a" << "9a";
        QTest::newRow("links of an earlier release") << "earlier" << "3b" << "4b";
        QTest::newRow("run between the promotion's parts") << "between" << "3b" << "4b";
        QTest::newRow("run during the repository's part") << "during" << "3b" << "4b";
    }
    void promotionStaysOverALaterChangeElsewhere()
    {
        QFETCH(QString, way);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QVERIFY(repo->exec("DELETE FROM uPromocja"));
        int a = 0, b = 0;
        const int r = sharedPupil(a, b, from);
        QVERIFY(r > 0);
        if (way == "earlier")
            QVERIFY(repo->exec("UPDATE uSzkCzytl SET DANE_SYNC = NULL"));
        if (way == "between")
            QVERIFY(repo->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                               "'refused'; END $$; CREATE TRIGGER refuse BEFORE UPDATE ON uCZYTL FOR EACH ROW EXECUTE "
                               "FUNCTION refuse()"));
        // Another workstation of A synchronises after the repository's part has read the readers.
        QStringList said = promote(*libA, schoolA, way == "during" ? std::function<void()>([&] {
            auto s = sync(*libA, schoolA);
            QVERIFY(s->Run());
            QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
            QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA FROM uCzytl WHERE ID = %1").arg(r)), to);
        }) : std::function<void()>());
        QCOMPARE(said.last(), QStringLiteral("Promocja zakończona."));
        if (way == "between") {
            QVERIFY(said.join('\n').contains("Nie udało się zmienić klas w centralnym repozytorium czytelników."));
            QVERIFY(repo->exec("DROP TRIGGER refuse ON uCZYTL; DROP FUNCTION refuse()"));
            // A synchronises before the repository's part is made again.
            auto s = sync(*libA, schoolA);
            QVERIFY(s->Run());
            QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
            QCOMPARE(libA->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID = %1").arg(a)), to);
            said = promote(*libA, schoolA);
            QCOMPARE(said.last(), QStringLiteral("Promocja po roku szkolnym zakończonym 2027-06-26 została już wykonana."));
        }
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA || '|' || count(p.ID_CZ) FROM uCzytl c LEFT JOIN uPromocja p ON "
                                             "p.ID_CZ = c.ID WHERE c.ID = %1 GROUP BY c.KLASA").arg(r)),
                 to + "|1");
        // B's desk changes his phone on a later day; B synchronises, then A.
        QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET TEL = '555', DATAAM = '2026-12-10' WHERE ID = %1").arg(b)));
        for (auto [lib, school] : {std::pair{libB.get(), schoolB}, std::pair{libA.get(), schoolA}}) {
            auto s = sync(*lib, school);
            QVERIFY(s->Run());
            QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        }
        const QString row = QStringLiteral("SELECT KLASA || '|' || COALESCE(TEL, '') FROM uCZYTL WHERE ID = %1");
        QCOMPARE(libA->scalar(row.arg(a)), to + "|555");
        QCOMPARE(repo->scalar(row.arg(r)), to + "|555");
        QCOMPARE(libB->scalar(row.arg(b)), from + "|555");
        // B's own promotion moves him once, everywhere.
        said = promote(*libB, schoolB);
        QCOMPARE(said.last(), QStringLiteral("Promocja zakończona."));
        for (auto [lib, school] : {std::pair{libB.get(), schoolB}, std::pair{libA.get(), schoolA}}) {
            auto s = sync(*lib, school);
            QVERIFY(s->Run());
            QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        }
        QCOMPARE(libA->scalar(row.arg(a)), to + "|555");
        QCOMPARE(repo->scalar(row.arg(r)), to + "|555");
        QCOMPARE(libB->scalar(row.arg(b)), to + "|555");
    }

    // One pupil linked to two libraries; library B does not promote in 2027, so its reader takes the class the
    // repository has from A's promotions. B's promotion of 2028, the year the repository has already promoted
    // him for, moves him once more in B; its next synchronisation takes him back to the class of the year, and
    // no side is left a class ahead.
    void promotionOfALibraryThatSkippedAYear()
    {
        int a = 0, b = 0;
        const int r = sharedPupil(a, b);
        QVERIFY(r > 0);
        const QString row = QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID = %1");
        const auto syncBoth = [&] {
            for (auto [lib, school] : {std::pair{libB.get(), schoolB}, std::pair{libA.get(), schoolA}}) {
                auto s = sync(*lib, school);
                QVERIFY(s->Run());
                QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
            }
        };
        const auto classes = [&] {
            return QStringList{libA->scalar(row.arg(a)), repo->scalar(row.arg(r)), libB->scalar(row.arg(b))}.join('|');
        };
        QCOMPARE(promote(*libA, schoolA).last(), QStringLiteral("Promocja zakończona."));
        syncBoth();
        QCOMPARE(classes(), QStringLiteral("4b|4b|3b"));
        QCOMPARE(promote(*libA, schoolA, {}, QStringLiteral("2028-07-01")).last(), QStringLiteral("Promocja zakończona."));
        syncBoth();
        QCOMPARE(classes(), QStringLiteral("5b|5b|5b"));
        QCOMPARE(promote(*libB, schoolB, {}, QStringLiteral("2028-07-01")).last(), QStringLiteral("Promocja zakończona."));
        syncBoth();
        QCOMPARE(classes(), QStringLiteral("5b|5b|5b"));
        // And the next year moves him once, everywhere.
        QCOMPARE(promote(*libB, schoolB, {}, QStringLiteral("2029-07-01")).last(), QStringLiteral("Promocja zakończona."));
        QCOMPARE(promote(*libA, schoolA, {}, QStringLiteral("2029-07-01")).last(), QStringLiteral("Promocja zakończona."));
        syncBoth();
        QCOMPARE(classes(), QStringLiteral("6b|6b|6b"));
    }

    // One pupil linked to two libraries, changed at both on later days; the two libraries synchronise at once,
    // each having read the pair before either writes. No change is lost: a column changed at one library only
    // reaches every side, one changed at both goes the way of the later change, and nobody is asked.
    void twoLibrariesSyncOneReaderAtOnce_data()
    {
        QTest::addColumn<QString>("changeA");
        QTest::addColumn<QString>("changeB");
        QTest::addColumn<QString>("expected");
        QTest::newRow("other columns") << "TEL = '111', DATAAM = '2026-12-10'" << "ADRES = 'Leśna 2', DATAAM = '2026-12-11'"
                                       << "111|Leśna 2";
        QTest::newRow("one column, the second library later") << "TEL = '111', DATAAM = '2026-12-10'"
                                                              << "TEL = '222', DATAAM = '2026-12-11'" << "222|Polna 1";
        QTest::newRow("one column, the first library later") << "TEL = '111', DATAAM = '2026-12-12'"
                                                             << "TEL = '222', DATAAM = '2026-12-11'" << "111|Polna 1";
        QTest::newRow("the class and the phone") << "KLASA = '3c', DATAAM = '2026-12-10'" << "TEL = '222', DATAAM = '2026-12-11'"
                                                 << "222|Polna 1";
    }
    void twoLibrariesSyncOneReaderAtOnce()
    {
        QFETCH(QString, changeA);
        QFETCH(QString, changeB);
        QFETCH(QString, expected);
        int a = 0, b = 0;
        const int r = sharedPupil(a, b);
        QVERIFY(r > 0);
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET %1 WHERE ID = %2").arg(changeA, QString::number(a))));
        QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET %1 WHERE ID = %2").arg(changeB, QString::number(b))));
        const QString klasa = changeA.contains("KLASA") ? QStringLiteral("3c") : QStringLiteral("3b");
        Station stations[2];
        const int schools[2] = {schoolA, schoolB};
        TestDb::Fresh* libs[2] = {libA.get(), libB.get()};
        for (int i = 0; i < 2; ++i)
            QVERIFY(Open(stations[i], repo->connectionString(), libs[i]->connectionString(), schools[i]));
        QStringList asked;
        for (Station& st : stations)
            st.sync->m_ask = [&asked](const QString& text, unsigned) {
                asked << text;
                return int(Vey::IDCANCEL);
            };
        QCOMPARE(SyncBoth(stations, 1), 2);
        for (const Station& st : stations)
            QVERIFY2(st.sync->m_errors.isEmpty(), qPrintable(st.sync->m_errors.join("\n")));
        // Then each once more, in turn: every side has both libraries' changes.
        for (auto [lib, school] : {std::pair{libA.get(), schoolA}, std::pair{libB.get(), schoolB}, std::pair{libA.get(), schoolA}}) {
            auto s = sync(*lib, school);
            s->m_ask = stations[0].sync->m_ask;
            QVERIFY(s->Run());
            QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        }
        QCOMPARE(asked, QStringList());
        const QString row = QStringLiteral("SELECT KLASA || '|' || COALESCE(TEL, '') || '|' || ADRES FROM uCZYTL WHERE ID = %1");
        for (auto [db, id] : {std::pair{libA.get(), a}, std::pair{repo.get(), r}, std::pair{libB.get(), b}})
            QCOMPARE(db->scalar(row.arg(id)), klasa + QLatin1Char('|') + expected);
    }

    // The reader dialog of this library is open on a reader while the library's sync brings in another
    // library's change of him: the dialog's save keeps it (and says so), and the next sync takes both
    // changes to the repository.
    void deskSaveKeepsWhatTheSyncBroughtIn()
    {
        const int x = reader(*libA, "Nowak", "Jan", "1a");
        QVERIFY(sync(*libA, schoolA)->Run());
        const int rx = linked(schoolA, x);
        CCzyt desk(&libA->connection());
        QVERIFY(desk.LoadById(x) == Loaded::Row);
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET KLASA = '2a', DATAAM = '2026-12-05' WHERE ID = %1").arg(rx)));
        QVERIFY(sync(*libA, schoolA)->Run());
        QCOMPARE(libA->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID = %1").arg(x)), QStringLiteral("2a"));
        TestMessageBoxes boxes;
        desk.SetTel(QStringLiteral("555 000"));
        desk.SetDataAm(QStringLiteral("2026-12-10"));
        QCOMPARE(desk.Save(), 1);
        QCOMPARE(libA->scalar(QStringLiteral("SELECT KLASA || '|' || TEL FROM uCZYTL WHERE ID = %1").arg(x)),
                 QStringLiteral("2a|555 000"));
        QCOMPARE(boxes.texts(), QStringList{"Dane czytelnika zmieniono w międzyczasie na innym stanowisku (ostatnia zmiana: "
                                            "2026-12-05): klasa: 2a.\n\nTe zmiany zachowano; zmiany z tego okna zapisano "
                                            "razem z nimi."});
        QVERIFY(sync(*libA, schoolA)->Run());
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA || '|' || TEL FROM uCzytl WHERE ID = %1").arg(rx)),
                 QStringLiteral("2a|555 000"));
    }

    // A pupil shared by two libraries, his phone given at B and synchronised to A; A's librarian clears it in
    // the repository window (a reader who was never deleted). Each library's synchronisation then takes the
    // cleared phone, asks nothing, and the phone does not come back from B.
    void phoneClearedInTheWindowReachesBothLibraries()
    {
        int a = 0, b = 0;
        const int r = sharedPupil(a, b);
        QVERIFY(r > 0);
        QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET TEL = '555 123', DATAAM = '2026-11-25' WHERE ID = %1").arg(b)));
        QStringList asked;
        int answer = Vey::IDCANCEL;
        const auto run = [&](TestDb::Fresh& lib, int school) {
            auto s = sync(lib, school);
            s->m_ask = AnswerQuestions(asked, answer);
            QVERIFY(s->Run());
            QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        };
        run(*libB, schoolB);
        run(*libA, schoolA);
        const auto tel = [](TestDb::Fresh& db, const QString& table, int id) {
            return db.scalar(QStringLiteral("SELECT COALESCE(TEL, '') FROM %1 WHERE ID = %2").arg(table, QString::number(id)));
        };
        QCOMPARE(tel(*libA, "uCZYTL", a) + '|' + tel(*repo, "uCzytl", r) + '|' + tel(*libB, "uCZYTL", b),
                 QStringLiteral("555 123|555 123|555 123"));
        {
            TestMessageBoxes boxes;
            CRepositoryReader window(&repo->connection(), &libA->connection(), schoolA);
            QVERIFY(window.LoadById(r) == Loaded::Row);
            window.SetTel(QString());
            QCOMPARE(window.Save(), 1);
            QCOMPARE(boxes.count(), 0);
        }
        run(*libB, schoolB);
        run(*libA, schoolA);
        run(*libB, schoolB);
        QCOMPARE(tel(*libA, "uCZYTL", a) + '|' + tel(*repo, "uCzytl", r) + '|' + tel(*libB, "uCZYTL", b), QStringLiteral("||"));
        QCOMPARE(asked, QStringList());
    }

    // A deletion dates its row and is the last change of the reader whatever the dates of the other side:
    // no sync brings him back, the run names him, and the deletion reaches the other side (a library's
    // reader once its librarian answers the question "Tak"). "repository":
    // deleted in the repository window, then library B (which changed him later) synchronises; "desk":
    // deleted at library A's desk, then a later change of him in the repository reaches A by a central pull.
    void deletionIsTheLastChange_data()
    {
        QTest::addColumn<bool>("inRepository");
        QTest::newRow("repository") << true;
        QTest::newRow("desk") << false;
    }
    void deletionIsTheLastChange()
    {
        QFETCH(bool, inRepository);
        const int x = reader(*libA, "Kasowany", "Jan", "1a");
        QVERIFY(sync(*libA, schoolA)->Run());
        const int rx = linked(schoolA, x);
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, 0)")
                               .arg(QString::number(schoolB), QString::number(rx))));
        QVERIFY(sync(*libB, schoolB)->Run());
        const int y = libB->scalar("SELECT ID FROM uCZYTL WHERE NAZIM = 'Kasowany Jan'").toInt();
        QVERIFY(y > 0);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        std::unique_ptr<Sync> s;
        QString note;
        if (inRepository) {
            CRepositoryReader deletion(&repo->connection(), &libA->connection(), schoolA);
            QCOMPARE(deletion.UsunCzytelnika(rx), 1);
            QCOMPARE(repo->scalar(QStringLiteral("SELECT DATAAM FROM uCzytl WHERE ID = %1").arg(rx)), DateFromToday(0));
            // Library B changed him after the deletion's day.
            QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET TEL = '999', DATAAM = '2099-01-01' WHERE ID = %1").arg(y)));
            s = sync(*libB, schoolB);
            // The deletion made elsewhere reaches B's reader once B's librarian says the repository is right.
            s->m_ask = [](const QString&, unsigned) { return int(Vey::IDYES); };
            note = QStringLiteral("Kasowany Jan (1a, SP): czytelnik został usunięty w repozytorium; nie przywrócono go tam, "
                                  "usunięto go także w bibliotece");
        } else {
            VeyApp().m_mainConnection.Close();
            VeyApp().m_mainConnection.SetDSN(libA->connectionString());
            QVERIFY(VeyApp().m_mainConnection.Open());
            CProgramSettings settings;
            VeyApp().m_settings = &settings;
            {
                CUDS uds;
                SetUDS(&uds);
                CCzyt desk;
                QCOMPARE(desk.UsunCzytelnika(x), 1);
                SetUDS(nullptr);
            }
            VeyApp().m_settings = nullptr;
            VeyApp().m_mainConnection.Close();
            QCOMPARE(libA->scalar(QStringLiteral("SELECT V || DATAAM FROM uCZYTL WHERE ID = %1").arg(x)), "0" + DateFromToday(0));
            // A later change of him in the repository (another library's), and the school's stamp with it.
            QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET TEL = '999', DATAAM = '2099-01-01' WHERE ID = %1; UPDATE "
                                              "uSzkola SET DATAM = '2099-01-01' WHERE id = %2")
                                   .arg(QString::number(rx), QString::number(schoolA))));
            s = sync(*libA, schoolA);
            note = QStringLiteral("Kasowany Jan (1a, SP): czytelnik został usunięty w bibliotece; nie przywrócono go z "
                                  "repozytorium, usunięto go także w repozytorium");
        }
        QVERIFY(s->Run());
        QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        QCOMPARE(s->m_notes, QStringList{note});
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V || NAZW FROM uCzytl WHERE ID = %1").arg(rx)), QStringLiteral("0Czytelnik"));
        QCOMPARE(libA->scalar(QStringLiteral("SELECT V || NAZW FROM uCZYTL WHERE ID = %1").arg(x)),
                 inRepository ? QStringLiteral("1Kasowany") : QStringLiteral("0Czytelnik"));
        // The other library's sync carries the deletion on, and a second run changes nothing.
        auto other = sync(inRepository ? *libA : *libB, inRepository ? schoolA : schoolB);
        other->m_ask = [](const QString&, unsigned) { return int(Vey::IDYES); };
        QVERIFY(other->Run());
        for (TestDb::Fresh* lib : {libA.get(), libB.get()})
            QCOMPARE(lib->scalar("SELECT string_agg(V || NAZW, ',') FROM uCZYTL"), QStringLiteral("0Czytelnik"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V FROM uCzytl WHERE ID = %1").arg(rx)), QStringLiteral("0"));
    }

    // One pupil shared by two libraries is deleted at one library's desk (the deleter); the other (the
    // keeper) still serves him. Over the keeper's last change on an earlier day, the deletion's day or a
    // later one, with and without his loans at the keeper, the keeper's change (of his phone) made before
    // the deletion or after the first synchronisation, both libraries synchronising in either order through
    // the librarian's command, and each answer of the keeper's librarian: the deletion never reaches the
    // keeper's reader unasked. Without loans the keeper is asked once (the repository shown as "Czytelnik
    // Usunięty"): "Tak" deletes him there too, "Nie" brings him back to the repository with the keeper's
    // data, "Anuluj" leaves both; with loans he goes back to the repository with no question. The keeper's
    // summary names him in every case, the deleter is asked nothing and his reader stays deleted.
    void deletionElsewhereIsAsked_data()
    {
        QTest::addColumn<bool>("deleterIsA");
        QTest::addColumn<QString>("keeperDay");
        QTest::addColumn<bool>("loans");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("keeperFirst");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("central");
        int n = 0;
        for (const char* day : {"earlier", "same", "later"})
            for (bool loans : {false, true})
                for (const char* change : {"none", "before", "after"})
                    for (bool keeperFirst : {false, true})
                        for (int answer : loans ? QList<int>{int(Vey::IDCANCEL)}
                                                : QList<int>{int(Vey::IDYES), int(Vey::IDNO), int(Vey::IDCANCEL)}) {
                            // Each side deletes, and the keeper runs the local pass or the central one (its
                            // stamp older than the repository's), in turn.
                            const bool deleterIsA = n % 2 == 0, central = (n / 2) % 2 == 1;
                            ++n;
                            const char* said = answer == Vey::IDYES ? "Tak" : answer == Vey::IDNO ? "Nie" : "Anuluj";
                            QTest::addRow("%s %s, %s, change %s, %s first, %s%s", deleterIsA ? "A deletes" : "B deletes", day,
                                          loans ? "loans" : "no loans", change, keeperFirst ? "keeper" : "deleter",
                                          loans ? "no question" : said, central ? ", central pass" : "")
                                << deleterIsA << QString::fromLatin1(day) << loans << QString::fromLatin1(change)
                                << keeperFirst << answer << central;
                        }
    }
    void deletionElsewhereIsAsked()
    {
        QFETCH(bool, deleterIsA);
        QFETCH(QString, keeperDay);
        QFETCH(bool, loans);
        QFETCH(QString, change);
        QFETCH(bool, keeperFirst);
        QFETCH(int, answer);
        QFETCH(bool, central);
        int a = 0, b = 0;
        const int r = sharedPupil(a, b);
        QVERIFY(r > 0);
        TestDb::Fresh& deleter = deleterIsA ? *libA : *libB;
        TestDb::Fresh& keeper = deleterIsA ? *libB : *libA;
        const int d = deleterIsA ? a : b, k = deleterIsA ? b : a;
        const int deleterSchool = deleterIsA ? schoolA : schoolB, keeperSchool = deleterIsA ? schoolB : schoolA;
        const QString day = keeperDay == "earlier" ? QStringLiteral("2026-11-25")
                            : keeperDay == "same"  ? DateFromToday(0)
                                                   : QStringLiteral("2099-01-01");
        // The keeper's reader last changed on that day; his change of the phone is dated so too.
        QVERIFY(keeper.exec(QStringLiteral("UPDATE uCZYTL SET DATAAM = '%1' WHERE ID = %2").arg(day, QString::number(k))));
        const auto keeperChanges = [&] {
            return keeper.exec(QStringLiteral("UPDATE uCZYTL SET TEL = '555 123', DATAAM = '%1' WHERE ID = %2").arg(day, QString::number(k)));
        };
        if (loans)
            loan(keeper, k, "2099-01-15");
        if (change == "before")
            QVERIFY(keeperChanges());
        QVERIFY(deskDelete(deleter, d));

        QStringList keeperAsked, deleterAsked;
        QStringList keeperNotes;
        const auto run = [&](bool atKeeper) {
            auto s = sync(atKeeper ? keeper : deleter, atKeeper ? keeperSchool : deleterSchool,
                          atKeeper && central ? QStringLiteral("2026-11-01") : kStamp);
            QStringList& asked = atKeeper ? keeperAsked : deleterAsked;
            s->m_ask = AnswerQuestions(asked, answer);
            QVERIFY(s->Run());
            QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
            if (atKeeper)
                keeperNotes += s->m_notes;
        };
        const QList<bool> order = keeperFirst ? QList<bool>{true, false, true} : QList<bool>{false, true};
        for (qsizetype i = 0; i < order.size(); ++i) {
            run(order[i]);
            if (QTest::currentTestFailed())
                return;
            if (i == 0 && change == "after")
                QVERIFY(keeperChanges());
        }
        // What the keeper's reader is by his library's own work.
        const QString row = QStringLiteral("SELECT V || '|' || NAZW || '|' || IMIE || '|' || NAZIM || '|' || KLASA || '|' || "
                                           "COALESCE(TEL, '') || '|' || ADRES || '|' || COALESCE(PESEL, '') FROM uCZYTL WHERE ID = %1");
        const QString tel = change == "none" ? QString() : QStringLiteral("555 123");
        const QString kept = QStringLiteral("1|Wspólny|Jan|Wspólny Jan|3b|%1|Polna 1|12345678903").arg(tel);
        const bool deletedHere = !loans && answer == Vey::IDYES;
        const bool backInRepository = loans || answer == Vey::IDNO;
        QCOMPARE(keeper.scalar(row.arg(k)), deletedHere ? QStringLiteral("0|Czytelnik|Usunięty|ŻŻ%1|3b|||").arg(k) : kept);
        QCOMPARE(deleter.scalar(QStringLiteral("SELECT V || NAZW FROM uCZYTL WHERE ID = %1").arg(d)), QStringLiteral("0Czytelnik"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V || '|' || NAZW || '|' || COALESCE(TEL, '') FROM uCzytl WHERE ID = %1").arg(r)),
                 backInRepository ? QStringLiteral("1|Wspólny|") + tel : QStringLiteral("0|Czytelnik|"));
        QCOMPARE(deleterAsked, QStringList());
        if (loans) {
            QCOMPARE(keeperAsked, QStringList());
        } else {
            QCOMPARE(keeperAsked.size(), 1);
            QVERIFY2(keeperAsked.first().contains(QStringLiteral("CENTRALNE REPOZYTORIUM\nCzytelnik Usunięty\n\nLOKALNA BAZA\n"
                                                                 "Nazwisko imię: Wspólny Jan\n")),
                     qPrintable(keeperAsked.first()));
        }
        const QString said = loans                     ? QStringLiteral("Wspólny Jan: czytelnik posiada wypożyczenia, dane przywrócono do repozytorium")
                             : answer == Vey::IDYES   ? QStringLiteral("Wspólny Jan (3b, SP): czytelnik został usunięty w repozytorium; nie "
                                                                        "przywrócono go tam, usunięto go także w bibliotece")
                             : answer == Vey::IDNO    ? QStringLiteral("Wspólny Jan (3b, SP): czytelnik został usunięty w repozytorium; "
                                                                        "przywrócono go tam z danymi biblioteki")
                                                      : QStringLiteral("Wspólny Jan (3b, SP): czytelnik został usunięty w repozytorium; "
                                                                        "pozostawiono go w bibliotece bez zmian");
        QCOMPARE(keeperNotes, QStringList{said});
    }

    // A pupil shared by two libraries, deleted at B's desk and synchronised, then taken back: by B's repository
    // window (a note written, the rest left as the deletion left it), by A's repository window after A's
    // librarian left him as he was (his name typed again), or at B's desk (a phone) and then in the repository
    // by B's "Nie". What the taking back left of the deletion (the emptied name, address, PESEL) is no change
    // of the pupil: A keeps his own data (and they go to the repository), in the local pass and the central
    // one, and takes only what the taking back wrote.
    void revivedReaderTakesNothingOfTheDeletion_data()
    {
        QTest::addColumn<QString>("reviver");
        QTest::addColumn<bool>("central");
        for (const char* reviver : {"B's repository window", "A's repository window", "B's desk and Nie"})
            for (bool central : {false, true})
                QTest::addRow("%s%s", reviver, central ? ", central pass" : "") << QString::fromLatin1(reviver) << central;
    }
    void revivedReaderTakesNothingOfTheDeletion()
    {
        QFETCH(QString, reviver);
        QFETCH(bool, central);
        int a = 0, b = 0;
        const int r = sharedPupilDeletedAtB(a, b);
        QVERIFY(r > 0);
        QStringList asked;
        int answer = Vey::IDCANCEL;
        const auto run = [&](TestDb::Fresh& lib, int school, const QString& stamp = kStamp) {
            auto s = sync(lib, school, stamp);
            s->m_ask = AnswerQuestions(asked, answer);
            QVERIFY(s->Run());
            QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        };
        QString tel, uwagi;
        if (reviver == "B's desk and Nie") {
            CCzyt desk(&libB->connection());
            QVERIFY(desk.LoadById(b) == Loaded::Row);
            TestMessageBoxes boxes;
            desk.SetTel(QStringLiteral("555 123"));
            desk.SetDataAm(DateFromToday(0));
            QCOMPARE(desk.Save(), 1);
            QCOMPARE(libB->scalar(QStringLiteral("SELECT V || TEL FROM uCZYTL WHERE ID = %1").arg(b)), QStringLiteral("1555 123"));
            answer = Vey::IDNO;
            run(*libB, schoolB);
            answer = Vey::IDCANCEL;
            QCOMPARE(asked.size(), 1);
            asked.clear();
            tel = QStringLiteral("555 123");
        } else if (reviver == "A's repository window") {
            run(*libA, schoolA);
            QCOMPARE(asked.size(), 1);
            asked.clear();
            TestMessageBoxes boxes;
            CRepositoryReader window(&repo->connection(), &libA->connection(), schoolA);
            QVERIFY(window.LoadById(r) == Loaded::Row);
            window.SetNazw(QStringLiteral("Wspólny"));
            window.SetImie(QStringLiteral("Jan"));
            QCOMPARE(window.Save(), 1);
            QCOMPARE(boxes.count(), 0);
        } else {
            QVERIFY(noteInBsWindow(r));
            uwagi = QStringLiteral("przeszedł do A");
        }
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V FROM uCzytl WHERE ID = %1").arg(r)), QStringLiteral("1"));
        run(*libA, schoolA, central ? QStringLiteral("2026-11-01") : kStamp);
        // Once more: every side alike.
        run(*libA, schoolA);
        QCOMPARE(asked, QStringList());
        const QString row = QStringLiteral("SELECT V || '|' || NAZW || '|' || IMIE || '|' || NAZIM || '|' || ADRES || '|' || "
                                           "COALESCE(PESEL, '') || '|' || COALESCE(TEL, '') || '|' || COALESCE(UWAGI, '') "
                                           "FROM uCZYTL WHERE ID = %1");
        const QString kept = QStringLiteral("1|Wspólny|Jan|Wspólny Jan|Polna 1|12345678903|%1|%2").arg(tel, uwagi);
        QCOMPARE(libA->scalar(row.arg(a)), kept);
        QCOMPARE(repo->scalar(row.arg(r)), kept);
    }

    // The pupil deleted at B is taken back in B's repository window while A's librarian is being asked about
    // the deletion: A's answer, given over a deletion no longer there, neither deletes A's reader nor writes
    // over the taking back; the pair is decided again as it stands (A keeps its data, the note written in
    // the window reaches A), in the local pass and the central one.
    void deletionAnsweredAfterTheReaderCameBack_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("central");
        for (int answer : {int(Vey::IDYES), int(Vey::IDNO)})
            for (bool central : {false, true})
                QTest::addRow("%s%s", answer == Vey::IDYES ? "Tak" : "Nie", central ? ", central pass" : "") << answer << central;
    }
    void deletionAnsweredAfterTheReaderCameBack()
    {
        QFETCH(int, answer);
        QFETCH(bool, central);
        int a = 0, b = 0;
        const int r = sharedPupilDeletedAtB(a, b);
        QVERIFY(r > 0);
        auto s = sync(*libA, schoolA, central ? QStringLiteral("2026-11-01") : kStamp);
        QStringList asked;
        bool saved = false;
        s->m_ask = AnswerQuestions(asked, answer, [&] {
            if (asked.size() == 1)
                saved = noteInBsWindow(r);
        });
        QVERIFY(s->Run());
        QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        QVERIFY(saved);
        QCOMPARE(asked.size(), 1);
        const QString row = QStringLiteral("SELECT V || '|' || NAZW || '|' || IMIE || '|' || ADRES || '|' || COALESCE(PESEL, '') || "
                                           "'|' || COALESCE(UWAGI, '') FROM uCZYTL WHERE ID = %1");
        const QString kept = QStringLiteral("1|Wspólny|Jan|Polna 1|12345678903|przeszedł do A");
        QCOMPARE(libA->scalar(row.arg(a)), kept);
        QCOMPARE(repo->scalar(row.arg(r)), kept);
    }

    // The repository window's save of the shared pupil reaches library A while a desk of A is saving his phone
    // (its transaction holds his row): the library's row is written only while it is the version read, so
    // the desk's phone stays and the window is told that the reader was changed meanwhile.
    void windowSaveMeetsADeskEditInFlight()
    {
        int a = 0, b = 0;
        const int r = sharedPupil(a, b);
        QVERIFY(r > 0);
        Station st;
        QVERIFY(Open(st, repo->connectionString(), libA->connectionString(), schoolA));
        Sync::Row before;
        QVERIFY(st.sync->ReadRepositoryRow(r, before) == Loaded::Row);
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET UWAGI = 'nota', DATAAM = '%1' WHERE ID = %2").arg(DateFromToday(0), QString::number(r))));
        CSQLConnection desk;
        desk.SetDSN(libA->connectionString());
        QVERIFY(desk.Open() && desk.BeginTrans() &&
                Sql::Exec(&desk, QStringLiteral("UPDATE uCZYTL SET TEL = '555', DATAAM = '%1' WHERE ID = %2").arg(DateFromToday(0), QString::number(a))));
        const QString pid = LockWait::BackendPid(st.lib);
        QVERIFY(!pid.isEmpty());
        bool pulled = true;
        std::thread save([&] { pulled = st.sync->PullChanges(a, r, before); });
        const bool met = LockWait::AllWaiting({pid});
        const bool committed = desk.CommitTrans();
        save.join();
        desk.Close();
        QVERIFY(met && committed);
        QCOMPARE(libA->scalar(QStringLiteral("SELECT COALESCE(TEL, '') || '|' || COALESCE(UWAGI, '') FROM uCZYTL WHERE ID = %1").arg(a)),
                 QStringLiteral("555|"));
        QVERIFY(!pulled);
        QCOMPARE(st.sync->m_errors.size(), 1);
        QVERIFY2(st.sync->m_errors.first().contains(QStringLiteral("zmieniono w międzyczasie")), qPrintable(st.sync->m_errors.first()));
    }

private:
    // What one synchronisation of a library asked (each question answered with answer; onAsked runs first),
    // said and failed on.
    struct Ran {
        QStringList asked, notes, errors;
    };
    Ran ran(TestDb::Fresh& lib, int school, int answer = Vey::IDCANCEL, const std::function<void()>& onAsked = {})
    {
        Ran r;
        auto s = sync(lib, school);
        s->m_ask = AnswerQuestions(r.asked, answer, onAsked);
        if (!s->Run())
            r.errors << QStringLiteral("no run");
        r.notes = s->m_notes;
        r.errors += s->m_errors;
        return r;
    }

private slots:
    // A pupil shared by libraries stays each library's own: the five ways another library's work changed him
    // unasked (or asked without end), each as the librarians met it. The class, the state and the data of
    // each side are compared at the end; every run without errors.
    void sharedPupilChangedOnlyByItsOwnLibrary_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("1 promoted at B, deleted there, kept at A by Nie, A promotes") << "1 Nie";
        QTest::newRow("1 promoted at B, deleted there, kept at A by its loans, A promotes") << "1 loans";
        QTest::newRow("2 deleted at B, A promotes meanwhile and says Nie, C promotes") << "2";
        QTest::newRow("3 imported from the school office at A with the PESEL of B's reader") << "3";
        QTest::newRow("4 lent at another desk of A while A is asked about the deletion") << "4";
        QTest::newRow("5 Nie ends the question, and the deletion stays undone") << "5 Nie";
        QTest::newRow("5 loans at A: the repository does not flip, C is not asked") << "5 loans";
        QTest::newRow("5 pupil entered anew at B with his PESEL") << "5 anew";
        QTest::newRow("5 B's summary names the deletion it pushed") << "5 summary";
        QTest::newRow("6 entered anew at A after its deletion, A promotes, B takes him and promotes") << "6 A";
        QTest::newRow("6 A promotes, B deletes and enters him anew, A takes B's new reader, B promotes") << "6 B";
        QTest::newRow("7 deleted at both desks, taken back in the repository window: no run deletes him there again")
            << "7 both";
        QTest::newRow("7 deleted at B, Tak at A, taken back in the repository window: no run deletes him there again")
            << "7 Tak";
        QTest::newRow("8 entered twice at A, the second entry deleted and the first taken back: A is asked") << "8 twice";
        QTest::newRow("8 entered twice at A, the second entry deleted and the first taken back: A says Nie")
            << "8 twice Nie";
    }
    void sharedPupilChangedOnlyByItsOwnLibrary()
    {
        QFETCH(QString, way);
        QVERIFY(repo->exec("DELETE FROM uPromocja"));
        int a = 0, b = 0;
        const auto noErrors = [](const Ran& r) { return r.errors.isEmpty() ? QString() : r.errors.join('\n'); };
        const QString row = QStringLiteral("SELECT V || '|' || NAZW || '|' || KLASA FROM uCZYTL WHERE ID = %1");
        const QString deletion = QStringLiteral("CENTRALNE REPOZYTORIUM\nCzytelnik Usunięty\n");
        if (way == "3") {
            b = reader(*libB, "Wspólny", "Jan", "3b");
            QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903', TEL = '111' WHERE ID = %1").arg(b)));
            QCOMPARE(noErrors(ran(*libB, schoolB)), QString());
            const int r = linked(schoolB, b);
            QVERIFY(r > 0);
            QVERIFY(SharedPupil::ImportPupil(*libA, home, "Wspólny", "Jan", "4", "12345678903",
                                             "ulica=\"Nowa\" nr_domu=\"5\" miejscowosc=\"Kraków\" tel=\"600100200\""));
            a = libA->scalar("SELECT ID FROM uCZYTL WHERE PESEL = '12345678903'").toInt();
            QVERIFY(a > 0);
            const QString data = QStringLiteral("SELECT KLASA || '|' || SZK || '|' || ADRES || '|' || COALESCE(TEL, '') FROM uCZYTL "
                                                "WHERE ID = %1");
            const QString office = libA->scalar(data.arg(a));
            QVERIFY2(office.startsWith(QStringLiteral("4b|SP|")) && office.contains(QStringLiteral("Nowa")), qPrintable(office));
            const Ran atA = ran(*libA, schoolA);
            QCOMPARE(noErrors(atA), QString());
            QCOMPARE(linked(schoolA, a), r);
            // The school office's data of today stay at A and go to the repository.
            QCOMPARE(libA->scalar(data.arg(a)), office);
            QCOMPARE(repo->scalar(data.arg(r)), office);
            QCOMPARE(atA.asked, QStringList());
            return;
        }
        const int r = sharedPupil(a, b);
        QVERIFY(r > 0);
        if (way.startsWith("7")) {
            // Each library decided the pupil's deletion: both desks deleted him (B's run finds him deleted on
            // both sides), or B deleted him and A took the deletion with its Tak. Taken back in the
            // repository window, he stays there: neither library deletes him again, nor is asked.
            QVERIFY(deskDelete(*libB, b));
            if (way == "7 both") {
                QVERIFY(deskDelete(*libA, a));
                QCOMPARE(noErrors(ran(*libA, schoolA)), QString());
                QCOMPARE(noErrors(ran(*libB, schoolB)), QString());
            } else {
                QCOMPARE(noErrors(ran(*libB, schoolB)), QString());
                const Ran atA = ran(*libA, schoolA, Vey::IDYES);
                QCOMPARE(noErrors(atA), QString());
                QCOMPARE(atA.asked.size(), 1);
            }
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("0|Czytelnik|3b"));
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("0|Czytelnik|3b"));
            QVERIFY(noteInBsWindow(r));
            const QString withNote = QStringLiteral("SELECT V || '|' || NAZW || '|' || KLASA || '|' || COALESCE(UWAGI, '') FROM "
                                                    "uCzytl WHERE ID = %1").arg(r);
            const QString taken = repo->scalar(withNote);
            QVERIFY2(taken.startsWith(QStringLiteral("1|")), qPrintable(taken));
            for (int day = 0; day < 2; ++day) {
                for (auto [lib, school] : {std::pair{libA.get(), schoolA}, std::pair{libB.get(), schoolB}}) {
                    const Ran later = ran(*lib, school, Vey::IDYES);
                    QCOMPARE(repo->scalar(withNote), taken);
                    QCOMPARE(noErrors(later), QString());
                    QCOMPARE(later.asked, QStringList());
                }
            }
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("0|Czytelnik|3b"));
            QCOMPARE(libB->scalar(row.arg(b)), QStringLiteral("0|Czytelnik|3b"));
            return;
        }
        if (way.startsWith("8 twice")) {
            // A deletes the pupil and enters him anew (a second repository reader, his PESEL); then the
            // librarian deletes the second entry and takes back the first. A's run finds the first linked to
            // the deleted repository reader while the second entry, still linked to the active one, holds
            // that one: the link stays, and the deletion is asked about. Tak deletes him at A.
            QVERIFY(deskDelete(*libA, a));
            const int again = reader(*libA, "Wspólny", "Jan", "3b");
            QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903' WHERE ID = %1").arg(again)));
            QCOMPARE(noErrors(ran(*libA, schoolA)), QString());
            const int anew = linked(schoolA, again);
            QVERIFY(anew > 0 && anew != r);
            QVERIFY(deskDelete(*libA, again));
            {
                // Taken back at the desk with his name and PESEL written in again.
                TestMessageBoxes boxes;
                CCzyt desk(&libA->connection());
                QVERIFY(desk.LoadById(a) == Loaded::Row);
                desk.SetNazw(QStringLiteral("Wspólny"));
                desk.SetImie(QStringLiteral("Jan"));
                desk.SetPesel(QStringLiteral("12345678903"));
                desk.SetV(1);
                desk.SetDataAm(DateFromToday(0));
                QCOMPARE(desk.Save(), 1);
            }
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|3b"));
            // Nie keeps him at A, and the repository reader he is linked to is his again, beside the
            // second entry's deleted one of the same PESEL.
            const bool keeps = way == "8 twice Nie";
            const Ran atA = ran(*libA, schoolA, keeps ? Vey::IDNO : Vey::IDYES);
            QCOMPARE(noErrors(atA), QString());
            QCOMPARE(libA->scalar(row.arg(a)), keeps ? QStringLiteral("1|Wspólny|3b") : QStringLiteral("0|Czytelnik|3b"));
            QCOMPARE(linked(schoolA, a), r);
            if (keeps)
                QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("1|Wspólny|3b"));
            QCOMPARE(atA.asked.size(), 1);
            QVERIFY2(atA.asked.first().contains(deletion), qPrintable(atA.asked.first()));
            QCOMPARE(atA.notes.filter(QStringLiteral("tym samym numerze PESEL")), QStringList());
            // The second entry's deletion went to the repository.
            QCOMPARE(repo->scalar(row.arg(anew)).left(2), QStringLiteral("0|"));
            return;
        }
        if (way.startsWith("6")) {
            // The pupil entered anew (his PESEL) at one library after its desk deleted him: a new repository
            // reader, to which the other library's link moves. His promotion of the year counts once.
            const bool atA = way == "6 A";
            TestDb::Fresh& lib = atA ? *libA : *libB;
            const int school = atA ? schoolA : schoolB;
            if (!atA)
                QCOMPARE(promote(*libA, schoolA).last(), QStringLiteral("Promocja zakończona."));
            QVERIFY(deskDelete(lib, atA ? a : b));
            const int again = reader(lib, "Wspólny", "Jan", "3b");
            QVERIFY(lib.exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903' WHERE ID = %1").arg(again)));
            if (atA) {
                QCOMPARE(promote(*libA, schoolA).last(), QStringLiteral("Promocja zakończona."));
                a = again;
            } else {
                b = again;
            }
            QCOMPARE(noErrors(ran(lib, school)), QString());
            const int anew = linked(school, again);
            QVERIFY(anew > 0 && anew != r);
            QCOMPARE(noErrors(ran(atA ? *libB : *libA, atA ? schoolB : schoolA, Vey::IDCANCEL)), QString());
            QCOMPARE(linked(atA ? schoolB : schoolA, atA ? b : a), anew);
            // A keeps the class its promotion made and the repository takes it; B keeps its own until it promotes.
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(repo->scalar(row.arg(anew)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(libB->scalar(row.arg(b)), QStringLiteral("1|Wspólny|3b"));
            QCOMPARE(promote(*libB, schoolB).last(), QStringLiteral("Promocja zakończona."));
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(noErrors(ran(*libA, schoolA)), QString());
                QCOMPARE(noErrors(ran(*libB, schoolB)), QString());
            }
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(repo->scalar(row.arg(anew)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(libB->scalar(row.arg(b)), QStringLiteral("1|Wspólny|4b"));
            return;
        }
        if (way.startsWith("1")) {
            QCOMPARE(promote(*libB, schoolB).last(), QStringLiteral("Promocja zakończona."));
            if (way == "1 loans")
                loan(*libA, a, "2099-01-15");
            QVERIFY(deskDelete(*libB, b));
            QCOMPARE(noErrors(ran(*libB, schoolB)), QString());
            const Ran atA = ran(*libA, schoolA, Vey::IDNO);
            QCOMPARE(noErrors(atA), QString());
            QCOMPARE(atA.asked.size(), way == "1 Nie" ? 1 : 0);
            // The repository keeps the class of B's promotion; A its own until A promotes.
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|3b"));
            QCOMPARE(promote(*libA, schoolA).last(), QStringLiteral("Promocja zakończona."));
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(noErrors(ran(*libA, schoolA)), QString());
                QCOMPARE(noErrors(ran(*libB, schoolB)), QString());
            }
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(libB->scalar(row.arg(b)), QStringLiteral("0|Czytelnik|4b"));
            return;
        }
        if (way == "2") {
            const int c = reader(*libC, "Wspólny", "Jan", "3b");
            QVERIFY(libC->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903' WHERE ID = %1").arg(c)));
            QCOMPARE(noErrors(ran(*libC, schoolC)), QString());
            QCOMPARE(linked(schoolC, c), r);
            QVERIFY(deskDelete(*libB, b));
            QCOMPARE(noErrors(ran(*libB, schoolB)), QString());
            QCOMPARE(promote(*libA, schoolA).last(), QStringLiteral("Promocja zakończona."));
            const Ran atA = ran(*libA, schoolA, Vey::IDNO);
            QCOMPARE(noErrors(atA), QString());
            QCOMPARE(atA.asked.size(), 1);
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(noErrors(ran(*libC, schoolC)), QString());
            // C waits for its own promotion, which moves him once.
            QCOMPARE(libC->scalar(row.arg(c)), QStringLiteral("1|Wspólny|3b"));
            QCOMPARE(promote(*libC, schoolC).last(), QStringLiteral("Promocja zakończona."));
            for (auto [lib, school] : {std::pair{libC.get(), schoolC}, std::pair{libA.get(), schoolA}})
                QCOMPARE(noErrors(ran(*lib, school)), QString());
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("1|Wspólny|4b"));
            QCOMPARE(libC->scalar(row.arg(c)), QStringLiteral("1|Wspólny|4b"));
            return;
        }
        QVERIFY(deskDelete(*libB, b));
        const Ran atB = ran(*libB, schoolB);
        QCOMPARE(noErrors(atB), QString());
        if (way == "5 summary") {
            QCOMPARE(atB.notes, QStringList{QStringLiteral("Wspólny Jan (3b, SP): czytelnik został usunięty w bibliotece; nie "
                                                           "przywrócono go z repozytorium, usunięto go także w repozytorium")});
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("0|Czytelnik|3b"));
            return;
        }
        if (way == "4") {
            bool lent = false;
            const Ran atA = ran(*libA, schoolA, Vey::IDYES, [&] { lent = SharedPupil::Lend(*libA, a); });
            QVERIFY(lent);
            QCOMPARE(noErrors(atA), QString());
            QCOMPARE(atA.asked.size(), 1);
            // He holds a loan: kept at A, and back in the repository.
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|3b"));
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("1|Wspólny|3b"));
            QCOMPARE(atA.notes, QStringList{QStringLiteral("Wspólny Jan: czytelnik posiada wypożyczenia, dane przywrócono do repozytorium")});
            return;
        }
        if (way == "5 anew") {
            const int again = reader(*libB, "Wspólny", "Jan", "3b");
            QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903' WHERE ID = %1").arg(again)));
            QCOMPARE(noErrors(ran(*libB, schoolB)), QString());
            const int anew = linked(schoolB, again);
            QVERIFY(anew > 0 && anew != r);
            QStringList asked, errors;
            for (int i = 0; i < 2; ++i) {
                const Ran atA = ran(*libA, schoolA, Vey::IDNO);
                asked += atA.asked;
                errors += atA.errors;
            }
            // A's reader is the pupil entered anew, and nobody asks about the old one's deletion.
            QCOMPARE(linked(schoolA, a), anew);
            QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|3b"));
            QCOMPARE(repo->scalar(row.arg(anew)), QStringLiteral("1|Wspólny|3b"));
            QCOMPARE(asked, QStringList());
            QCOMPARE(errors, QStringList());
            return;
        }
        // "5 Nie", "5 loans": A keeps him; no run after undoes it, nobody is asked again.
        const int c = reader(*libC, "Wspólny", "Jan", "3b");
        QVERIFY(libC->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903' WHERE ID = %1").arg(c)));
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, %3)")
                               .arg(QString::number(schoolC), QString::number(r), QString::number(c))));
        if (way == "5 loans")
            loan(*libA, a, "2099-01-15");
        QStringList askedA;
        for (int day = 0; day < 3; ++day) {
            const Ran atA = ran(*libA, schoolA, Vey::IDNO);
            QCOMPARE(noErrors(atA), QString());
            askedA += atA.asked;
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("1|Wspólny|3b"));
            const Ran again = ran(*libB, schoolB, Vey::IDYES);
            QCOMPARE(noErrors(again), QString());
            QCOMPARE(again.asked, QStringList());
            QCOMPARE(repo->scalar(row.arg(r)), QStringLiteral("1|Wspólny|3b"));
            const Ran atC = ran(*libC, schoolC, Vey::IDYES);
            QCOMPARE(noErrors(atC), QString());
            QCOMPARE(atC.asked.filter(deletion), QStringList());
        }
        QCOMPARE(askedA.size(), way == "5 Nie" ? 1 : 0);
        QCOMPARE(libA->scalar(row.arg(a)), QStringLiteral("1|Wspólny|3b"));
        QCOMPARE(libB->scalar(row.arg(b)), QStringLiteral("0|Czytelnik|3b"));
        QCOMPARE(libC->scalar(row.arg(c)), QStringLiteral("1|Wspólny|3b"));
    }

    // One pupil new at two libraries that synchronise at once (the same PESEL; without one, the same
    // name, class and school): one repository reader, linked to both, and the second library is told.
    void onePupilNewAtTwoLibraries_data()
    {
        QTest::addColumn<QString>("pesel");
        QTest::newRow("same PESEL") << "12345678903";
        QTest::newRow("same name, class and school") << "";
    }
    void onePupilNewAtTwoLibraries()
    {
        QFETCH(QString, pesel);
        const int a = reader(*libA, "Nowy", "Jan", "1a");
        const int b = reader(*libB, "Nowy", "Jan", "1a", QString(), QStringLiteral("2026-11-25"));
        if (!pesel.isEmpty()) {
            QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '%1' WHERE ID = %2").arg(pesel, QString::number(a))));
            // The other library wrote his first name otherwise: the PESEL tells he is the same pupil.
            QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '%1', IMIE = 'Janek', NAZIM = 'Nowy Janek' WHERE ID = %2")
                                   .arg(pesel, QString::number(b))));
        }
        Station stations[2];
        const int schools[2] = {schoolA, schoolB};
        TestDb::Fresh* libs[2] = {libA.get(), libB.get()};
        for (int i = 0; i < 2; ++i)
            QVERIFY(Open(stations[i], repo->connectionString(), libs[i]->connectionString(), schools[i]));
        QCOMPARE(SyncBoth(stations, 1), 2);
        for (const Station& st : stations)
            QVERIFY2(st.sync->m_errors.isEmpty(), qPrintable(st.sync->m_errors.join("\n")));
        const int ra = linked(schoolA, a), rb = linked(schoolB, b);
        QVERIFY(ra > 0);
        QCOMPARE(rb, ra);
        QCOMPARE(repo->scalar("SELECT count(*) FROM uCzytl WHERE V = 1 AND NAZW = 'Nowy'"), QStringLiteral("1"));
        QCOMPARE(stations[0].sync->m_notes.size() + stations[1].sync->m_notes.size(), 1);
        // The repository window saves him.
        TestMessageBoxes boxes;
        CRepositoryReader window(&repo->connection(), &libA->connection(), schoolA);
        QVERIFY(window.LoadById(ra) == Loaded::Row);
        window.SetTel(QStringLiteral("123"));
        QCOMPARE(window.Save(), 1);
        QCOMPARE(boxes.count(), 0);
    }

    // A pupil taken in twice before the repository had its key: the run asks the librarian to merge the two;
    // merged, the first keeps both libraries' links (their readers are then his), the other is deleted and
    // the key is made. Not merged, the summary names both and the key waits.
    void pupilTakenInTwiceIsMerged()
    {
        QVERIFY(repo->exec("DROP INDEX IX_uCzytl_PESEL_V"));
        const int a = reader(*libA, "Dwa", "Razy", "3a");
        const int b = reader(*libB, "Dwa", "Razy", "3a");
        QVERIFY(libA->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903' WHERE ID = %1").arg(a)));
        QVERIFY(libB->exec(QStringLiteral("UPDATE uCZYTL SET PESEL = '12345678903' WHERE ID = %1").arg(b)));
        const int first = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, PESEL, V, DATAAM, ADRES) VALUES ('Dwa', "
                                       "'Razy', 'Dwa Razy', '3a', 'SP', '12345678903', 1, '2026-11-20', 'Polna 1') RETURNING ID").toInt();
        const int second = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, PESEL, V, DATAAM, ADRES) VALUES ('Dwa', "
                                        "'Razy', 'Dwa Razy', '3a', 'SP 2', '12345678903', 1, '2026-11-20', 'Polna 1') RETURNING ID").toInt();
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, %3), (%4, %5, %6); "
                                          "INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (%5, %4, 1)")
                               .arg(QString::number(schoolA), QString::number(first), QString::number(a),
                                    QString::number(schoolB), QString::number(second), QString::number(b))));
        QStringList asked;
        auto s = sync(*libB, schoolB);
        s->m_ask = [&](const QString& text, unsigned) { asked << text; return int(Vey::IDYES); };
        QVERIFY(s->Run());
        QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        QCOMPARE(asked, QStringList{QStringLiteral("W repozytorium jest kilku czytelników o tym samym numerze PESEL: PESEL "
                                                   "12345678903: Dwa Razy (3a, SP, nr %1); Dwa Razy (3a, SP 2, nr %2).\n\n"
                                                   "Czy połączyć ich w jednego czytelnika (pierwszego z nich)?")
                                        .arg(QString::number(first), QString::number(second))});
        QCOMPARE(s->m_notes, QStringList());
        QCOMPARE(linked(schoolA, a), first);
        QCOMPARE(linked(schoolB, b), first);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V FROM uCzytl WHERE ID = %1").arg(second)), QStringLiteral("0"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT count(*) FROM uZaleglosci WHERE ID_CZ = %1").arg(second)), QStringLiteral("0"));
        QVERIFY(!repo->scalar("SELECT indexdef FROM pg_indexes WHERE indexname = 'ix_uczytl_pesel_v'").isEmpty());
        // Both libraries keep their readers.
        QCOMPARE(libA->scalar(QStringLiteral("SELECT V FROM uCZYTL WHERE ID = %1").arg(a)), QStringLiteral("1"));
        QCOMPARE(libB->scalar(QStringLiteral("SELECT V FROM uCZYTL WHERE ID = %1").arg(b)), QStringLiteral("1"));
    }

    void pupilTakenInTwiceIsShown()
    {
        QVERIFY(repo->exec("DROP INDEX IX_uCzytl_PESEL_V"));
        const int first = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, PESEL, V) VALUES ('Dwa', 'Razy', "
                                       "'Dwa Razy', '3a', 'SP', '12345678903', 1) RETURNING ID").toInt();
        const int second = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, PESEL, V) VALUES ('Dwa', 'Razy', "
                                        "'Dwa Razy', '3a', 'SP 2', '12345678903', 1) RETURNING ID").toInt();
        auto s = sync(*libA, schoolA);
        QVERIFY(s->Run());
        QCOMPARE(s->m_notes, QStringList{QStringLiteral("W repozytorium jest kilku czytelników o tym samym numerze PESEL "
                                                        "(należy ich połączyć w jednego): PESEL 12345678903: Dwa Razy (3a, "
                                                        "SP, nr %1); Dwa Razy (3a, SP 2, nr %2)")
                                             .arg(QString::number(first), QString::number(second))});
        const QString def = QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'ix_uczytl_pesel_v'");
        QCOMPARE(repo->scalar(def), QString());
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        CRepositoryReader deletion(&repo->connection(), &libA->connection(), schoolA);
        QCOMPARE(deletion.UsunCzytelnika(second), 1);
        auto again = sync(*libA, schoolA);
        QVERIFY(again->Run());
        QCOMPARE(again->m_notes, QStringList());
        TestDb::Fresh fresh(TestDb::Kind::Repository);
        QVERIFY(!fresh.scalar(def).isEmpty());
        QCOMPARE(repo->scalar(def), fresh.scalar(def));
    }

    // Two workstations of one library take in the repository's new readers at once: each reader comes in
    // once, and the workstation that came second says the other one brought them in (no refusal).
    void twoWorkstationsTakeInNewReadersAtOnce()
    {
        for (const char* name : {"Alfa", "Beta", "Gamma"}) {
            const int id = repo->scalar(QStringLiteral("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, DATAAM, ADRES, V) "
                                                       "VALUES ('%1', 'Jan', '%1 Jan', '1a', 'SP', '2026-12-01', '', 1) "
                                                       "RETURNING ID").arg(QLatin1String(name)))
                               .toInt();
            QVERIFY(repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, 0)")
                                   .arg(QString::number(schoolA), QString::number(id))));
        }
        Station stations[2];
        for (Station& st : stations)
            QVERIFY(Open(st, repo->connectionString(), libA->connectionString(), schoolA));
        // The first range is the local pass's, the second the new readers'.
        QCOMPARE(SyncBoth(stations, 2), 2);
        for (const Station& st : stations)
            QVERIFY2(st.sync->m_errors.isEmpty(), qPrintable(st.sync->m_errors.join("\n")));
        QCOMPARE(libA->scalar("SELECT count(*) FROM uCZYTL"), QStringLiteral("3"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT count(*) FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ_LOKAL <> 0").arg(schoolA)),
                 QStringLiteral("3"));
        QCOMPARE(stations[0].sync->m_pulled + stations[1].sync->m_pulled, 3);
        const int told = stations[0].sync->m_pulled == 3 ? 1 : 0;
        QCOMPARE(stations[told].sync->m_notes,
                 (QStringList{"Alfa Jan (1a, SP): czytelnika przeniosło do biblioteki w tym czasie inne stanowisko",
                              "Beta Jan (1a, SP): czytelnika przeniosło do biblioteki w tym czasie inne stanowisko",
                              "Gamma Jan (1a, SP): czytelnika przeniosło do biblioteki w tym czasie inne stanowisko"}));
    }

    // A repository of an earlier release, where a library reader was already linked three times, gets the
    // key at its next run: the copy changed last keeps the link, a copy no institution knows any more is
    // deleted as the repository deletes readers, and a copy another institution knows only loses this
    // school's link. The key is then the one of a new repository.
    void earlierRepositoryGetsTheLinkKey()
    {
        QVERIFY(repo->exec("DROP INDEX IX_uSzkCzytl_LOKAL_U"));
        const int local = reader(*libA, "Adamska", "Ala", "1a");
        const int older = linkedCopy(schoolA, local, "Adamska", "Ala", "1a", "2026-11-01");
        const int kept = linkedCopy(schoolA, local, "Adamska", "Ala", "1a", "2026-11-20");
        const int shared = linkedCopy(schoolA, local, "Adamska", "Ala", "1a", "2026-11-05");
        QVERIFY(older > 0 && kept > 0 && shared > 0);
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, 7); "
                                          "INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (%3, %4, 2)")
                               .arg(QString::number(schoolB), QString::number(shared), QString::number(older),
                                    QString::number(schoolA))));
        auto s = sync(*libA, schoolA);
        QVERIFY(s->Run());
        QVERIFY2(s->m_errors.isEmpty(), qPrintable(s->m_errors.join("\n")));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT string_agg(ID_CZ::text, ',') FROM uSzkCzytl WHERE ID_SZK = %1")
                                  .arg(schoolA)),
                 QString::number(kept));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT string_agg(ID::text || ':' || V || ':' || NAZIM, ',' ORDER BY ID) FROM "
                                             "uCzytl WHERE ID IN (%1, %2)").arg(QString::number(older), QString::number(shared))),
                 QString::number(older) + QStringLiteral(":0:ŻŻ") + QString::number(older) + QLatin1Char(',') +
                     QString::number(shared) + QStringLiteral(":1:Adamska Ala"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT count(*) FROM uSzkCzytl WHERE ID_SZK = %1").arg(schoolB)), QStringLiteral("1"));
        QCOMPARE(repo->scalar("SELECT count(*) FROM uZaleglosci WHERE ILOSC = 2"), QStringLiteral("0"));
        TestDb::Fresh fresh(TestDb::Kind::Repository);
        const QString def = QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'ix_uszkczytl_lokal_u'");
        QVERIFY(!fresh.scalar(def).isEmpty());
        QCOMPARE(repo->scalar(def), fresh.scalar(def));
    }
};

QTEST_MAIN(TestSync)
#include "tst_sync.moc"
