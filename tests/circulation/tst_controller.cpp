// The circulation controller: its lists and single-number queries, the expiry of reservations, the
// default web-catalogue passwords and the end-of-year promotion with the readers repository.

#include "CircFixture.h"
#include "DeskRace.h"
#include "db/PasswordDigest.h"
#include "db/SqlStatement.h"
#include "tests/support/TestMessageBoxes.h"

#include <QRegularExpression>

#include <atomic>
#include <thread>

class TestController : public QObject {
    Q_OBJECT
    CircFixture f;
    std::unique_ptr<TestDb::Fresh> repo;

    QString classes(TestDb::Fresh& db)
    {
        return db.scalar("SELECT string_agg(NAZW || ':' || KLASA, ',' ORDER BY NAZW) FROM uCZYTL");
    }

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup()
    {
        VeyApp().m_repositoryConnection.Close();
        VeyApp().m_repositoryFlag = 0;
        f.settings.m_nRepoSchoolId = 0;
        repo.reset();
        f.tearDown();
    }

    void listsAndNumbers()
    {
        TestMessageBoxes boxes;
        const int user = f.count("SELECT USER_ID FROM USERS WHERE USER_NAME='Administrator'");
        QCOMPARE(f.uds->GetNameById(user, "?"), QStringLiteral("Administrator"));
        QCOMPARE(f.uds->GetNameById(999, "?"), QStringLiteral("?"));
        QVERIFY(f.uds->m_inventoryBooks.FindIdByName("b") == f.bookB);
        QCOMPARE(f.uds->m_setBookKindId, f.setBooks);
        QCOMPARE(f.uds->m_textbookKindId, f.textbooks);
        int n = -1;
        QVERIFY(f.uds->GetSQLInt("SELECT COUNT(*) FROM uCZYTL", n));
        QCOMPARE(n, 0);
        QVERIFY(f.uds->GetSQLInt("SELECT ID FROM uCZYTL", n));
        QCOMPARE(n, CUDS::NoRow);
        // A failure is neither a number nor "no row": the call says so, with the reason, and the caller
        // tells the user what could not be read.
        n = 5;
        QString error;
        QVERIFY(!f.uds->GetSQLInt("SELECT nothing FROM nowhere", n, &error));
        QCOMPARE(n, 5);
        QVERIFY(error.contains("nowhere"));
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join("|")));
        f.db->exec("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('A', 'B', 'A B', '1', 'SP 1'), "
                   "('C', 'D', 'C D', '1', 'SP 2'), ('E', 'F', 'E F', '1', '')");
        f.uds->Init();
        QVERIFY(f.uds->m_schools.isEmpty());
        f.settings.m_nSchoolType = 1;
        f.uds->Init();
        QCOMPARE(f.uds->m_schools.size(), 2);
    }

    // "Import czytelników" closes the lending desk's windows before the import dialog runs.
    void importReadersClosesTheWindowsFirst()
    {
        QStringList steps;
        f.uds->m_closeWindows = [&] { steps << QStringLiteral("close"); };
        f.uds->m_readerImportDialog = [&] { steps << QStringLiteral("import"); };
        f.uds->ImportReaders();
        QCOMPARE(steps, (QStringList{QStringLiteral("close"), QStringLiteral("import")}));
    }

    void expiresReservations()
    {
        const int r = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 1, "K1");
        const QDate day(2030, 1, 14);
        f.db->exec(QStringLiteral("INSERT INTO uZAM (CZ_ID, WOL_ID, DT_ODB, GODZ, STATUS) VALUES "
                                  "(%1, %2, '2030-01-14', 10.30, 1), (%1, %2, '2030-01-13', 23.00, 1), (%1, %2, '2030-01-15', 1, 1)")
                       .arg(QString::number(r), QString::number(k)));
        // A run at another day and hour, so that the next one is not taken for a repeat of the first.
        f.uds->ExpireReservationsAt(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        f.uds->ExpireReservationsAt(QDateTime(day, QTime(10, 45)));
        QCOMPARE(f.db->scalar("SELECT string_agg(STATUS::text, ',' ORDER BY DT_ODB) FROM uZAM"), QStringLiteral("4,1,1"));
        f.uds->ExpireReservationsAt(QDateTime(day, QTime(11, 5)));
        QCOMPARE(f.db->scalar("SELECT string_agg(STATUS::text, ',' ORDER BY DT_ODB) FROM uZAM"), QStringLiteral("4,4,1"));
    }

    void generatesDefaultPasswords()
    {
        const int a = f.reader("A", "A", "1");
        const int b = f.reader("B", "B", "1");
        const int digest = f.reader("C", "C", "1");
        const int given = f.reader("D", "D", "1");
        const int gone = f.reader("E", "E", "1");
        f.db->exec(QStringLiteral("UPDATE uCZYTL SET HASLO='%1' WHERE ID=%2; UPDATE uCZYTL SET HASLO='veyabcdefg' WHERE ID=%3;"
                                  "UPDATE uCZYTL SET V=0 WHERE ID=%4")
                       .arg(MakePasswordDigest("x"), QString::number(digest), QString::number(given), QString::number(gone)));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        f.uds->GenerujHasla();
        QCOMPARE(boxes.texts().last(), QStringLiteral("Generowanie haseł zakończone."));
        const QRegularExpression form("^vey[a-y]{7}$");
        const QString pa = f.db->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID=%1").arg(a));
        const QString pb = f.db->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID=%1").arg(b));
        QVERIFY2(form.match(pa).hasMatch() && form.match(pb).hasMatch(), qPrintable(pa + " " + pb));
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID=%1").arg(digest)), MakePasswordDigest("x"));
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID=%1").arg(given)), QStringLiteral("veyabcdefg"));
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID=%1").arg(gone)), QString());
        const QString before = f.db->scalar("SELECT string_agg(HASLO, ',' ORDER BY ID) FROM uCZYTL");
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        f.uds->GenerujHasla();
        QCOMPARE(boxes.texts().last(), QStringLiteral("Generowanie haseł zakończone."));
        QCOMPARE(f.db->scalar("SELECT string_agg(HASLO, ',' ORDER BY ID) FROM uCZYTL"), before);
        // Many passwords: every letter a..y occurs and z never does.
        QString letters;
        for (int n = 0; n < 400; ++n)
            letters += CUDS::MakeDefaultPassword().mid(3);
        QVERIFY(!letters.contains('z'));
        for (char ch = 'a'; ch <= 'y'; ++ch)
            QVERIFY(letters.contains(QLatin1Char(ch)));
    }

    void promotionRefusals_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("last");
        QTest::newRow("class 9 after the year") << "2027-07-01" << "9a" << "W bazie są czytelnicy należący do 9 klasy.\n\rNie można kontynuować promocji.";
        QTest::newRow("open reader") << "2027-07-01" << "prog" << "Dane lub karta wypożyczeń czytelnika są otwarte.\n\rPrzed wykonaniem promocji proszę zamknąć dane czytelnika i karty wypożyczeń.";
        QTest::newRow("last day of the year") << "2027-06-26" << "" << "Trwa rok szkolny. Wykonywanie promocji w czasie roku szkolnego nie ma sensu.\n\rCzy chcesz przerwać ?";
    }

    void promotionRefusals()
    {
        QFETCH(QString, today);
        QFETCH(QString, setup);
        QFETCH(QString, last);
        const int r = f.reader("Nowak", "Jan", "3b");
        if (setup == "9a")
            f.reader("Stary", "Jan", "9a");
        if (setup == "prog")
            f.db->exec(QStringLiteral("INSERT INTO uPROG (IP, ID_CZ) VALUES ('10.0.0.2', %1)").arg(r));
        f.uds->m_today = [today] { return today; };
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDYES); // the loans question (or: stop in the school year)
        f.uds->Promocja();
        QCOMPARE(boxes.texts().last(), last);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID=%1").arg(r)), QStringLiteral("3b"));
    }

    // Answers one run of the promotion: Yes to the warning, No (go on) to the school-year question when it
    // comes (by default when today lies within the settings' dates), Yes to the loans question.
    void promote(const QString& today, TestMessageBoxes& boxes, int inSchoolYear = -1)
    {
        f.uds->m_today = [today] { return today; };
        boxes.queueAnswer(Vey::IDYES);
        if (inSchoolYear < 0 ? today >= f.settings.m_strYearStart && today <= f.settings.m_strYearEnd : inSchoolYear > 0)
            boxes.queueAnswer(Vey::IDNO);
        boxes.queueAnswer(Vey::IDYES);
        f.uds->Promocja();
    }

    // The promotion's warning counts the loans of every pupil, a reader without a class included, and
    // not a teacher's.
    void promotionWarningCountsEveryPupilsLoans()
    {
        const int jan = f.reader("Nowak", "Jan", "3b");
        const int bez = f.reader("Bezklasy", "Adam", "");
        const int tom = f.reader("Kowal", "Tomasz", "N");
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KLASA=NULL WHERE ID=%1").arg(bez)));
        const int a = f.copy("Lalka", 10, "A1"), b = f.copy("Potop", 11, "A2"), c = f.copy("Dziady", 12, "A3");
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2027-06-01'), "
                                          "(%3, %4, '2027-06-01'), (%5, %6, '2027-06-01')")
                               .arg(QString::number(jan), QString::number(a), QString::number(bez), QString::number(b),
                                    QString::number(tom), QString::number(c))));
        f.settings.m_strYearStart = "2026-09-01";
        f.settings.m_strYearEnd = "2027-06-26";
        f.uds->m_today = [] { return QStringLiteral("2027-07-01"); };
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDNO);
        f.uds->Promocja();
        QVERIFY2(boxes.anyContains("Na kontach czytelników jest 2 wypożyczeń.\n\rCzy na pewno chcesz kontynuować ?"),
                 qPrintable(boxes.texts().join('/')));
        QCOMPARE(classes(*f.db), QStringLiteral("Kowal:N,Nowak:3b"));
    }

    // Namesakes in consecutive classes, stored lower class first: each moves into the class the other
    // has left.
    void promotionMovesNamesakesInConsecutiveClasses()
    {
        for (const char* klasa : {"3a", "4a", "8a"})
            f.reader("Nowak", "Anna", klasa);
        f.reader("Kowal", "Ewa", "3a");
        TestMessageBoxes boxes;
        promote("2027-07-01", boxes);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja zakończona."));
        QCOMPARE(f.db->scalar("SELECT string_agg(NAZIM || ':' || KLASA, ',' ORDER BY NAZIM, KLASA) FROM uCZYTL"),
                 QStringLiteral("Kowal Ewa:4a,Nowak Anna:4a,Nowak Anna:5a,Nowak Anna:9a"));
    }

    // A pupil is put into class 9a at another desk while the promotion waits for it, with the name of a
    // pupil of 8a: the promotion, which holds the readers' table before its first move, meets him in its
    // check of the last class made again then, refuses, and nothing changes.
    void promotionMeetsAPupilOfClassNineAddedMeanwhile()
    {
        f.reader("Nowak", "Anna", "8a");
        f.reader("Kowal", "Ewa", "3a");
        CSQLConnection desk;
        desk.SetDSN(f.db->connectionString());
        QVERIFY(desk.Open());
        QVERIFY(desk.BeginTrans());
        CSQLQuery q;
        q.SetConnection(&desk);
        QVERIFY(q.Execute("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Nowak', 'Anna', 'Nowak Anna', '9a', '')"));
        q.Close();
        const QString pid = DeskRace::BackendPid(VeyApp().m_mainConnection);
        bool met = false;
        std::thread t([&] {
            met = DeskRace::AllWaiting({pid});
            (void)desk.CommitTrans(); // the promotion's own result is what is checked
        });
        TestMessageBoxes boxes;
        promote("2027-07-01", boxes);
        t.join();
        QVERIFY(met);
        QCOMPARE(boxes.texts().last(), QStringLiteral("W bazie są czytelnicy należący do 9 klasy.\n\rNie można kontynuować promocji."));
        QCOMPARE(f.db->scalar("SELECT string_agg(NAZIM || ':' || KLASA, ',' ORDER BY NAZIM, KLASA) FROM uCZYTL"),
                 QStringLiteral("Kowal Ewa:3a,Nowak Anna:8a,Nowak Anna:9a"));
        QCOMPARE(f.count("SELECT count(*) FROM PARAM WHERE PAR_ID=46"), 0);
        desk.Close();
    }

    // A promotion beside an import of pupils (another session adds pupils of 7b and 3b while the promotion
    // waits for a class-5 reader another desk holds): the new pupils are promoted together or not at all,
    // and every pupil before them exactly once.
    void promotionBesideAnImportOfPupils()
    {
        f.reader("Piąty", "Jan", "5a");
        f.reader("Siódmy", "Jan", "7a");
        f.reader("Trzeci", "Jan", "3a");
        CSQLConnection desk, office;
        for (CSQLConnection* c : {&desk, &office}) {
            c->SetDSN(f.db->connectionString());
            QVERIFY(c->Open());
        }
        QVERIFY(desk.BeginTrans() && Sql::Exec(&desk, "SELECT ID FROM uCZYTL WHERE KLASA = '5a' FOR UPDATE"));
        const QString promotion = DeskRace::BackendPid(VeyApp().m_mainConnection);
        const QString import = DeskRace::BackendPid(office);
        bool promotionWaited = false;
        std::atomic<bool> imported{false};
        std::thread importer;
        std::thread t([&] {
            promotionWaited = DeskRace::AllWaiting({promotion});
            importer = std::thread([&] {
                imported = office.BeginTrans() &&
                           Sql::Exec(&office, "INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES "
                                              "('Nowy', 'Siódmy', 'Nowy Siódmy', '7b', '', 1), "
                                              "('Nowy', 'Trzeci', 'Nowy Trzeci', '3b', '', 1)") &&
                           office.CommitTrans();
            });
            // The import has committed, or waits for the promotion: the desk lets its reader go.
            for (int i = 0; i < 200 && !imported; ++i) {
                if (TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                       "AND pid = %1").arg(import)) == QStringLiteral("1"))
                    break;
                QThread::msleep(50);
            }
            (void)desk.RollbackTrans();
        });
        TestMessageBoxes boxes;
        promote("2027-07-01", boxes);
        t.join();
        importer.join();
        QVERIFY(promotionWaited);
        QVERIFY(imported);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja zakończona."));
        const QString classes = f.db->scalar("SELECT string_agg(NAZIM || ':' || KLASA, ',' ORDER BY NAZIM) FROM uCZYTL");
        QVERIFY2(classes == "Nowy Siódmy:7b,Nowy Trzeci:3b,Piąty Jan:6a,Siódmy Jan:8a,Trzeci Jan:4a" ||
                     classes == "Nowy Siódmy:8b,Nowy Trzeci:4b,Piąty Jan:6a,Siódmy Jan:8a,Trzeci Jan:4a",
                 qPrintable(classes));
        desk.Close();
        office.Close();
    }

    // Each school year is promoted once, whether or not the dates of the settings were moved on to it.
    void promotionOncePerSchoolYear_data()
    {
        QTest::addColumn<QString>("firstYear");  // start..end of the settings at the first run
        QTest::addColumn<QString>("firstToday");
        QTest::addColumn<QString>("secondYear");
        QTest::addColumn<QString>("secondToday");
        QTest::addColumn<QString>("klasa");
        QTest::addColumn<bool>("asked"); // the second run asks the school-year question
        QTest::addColumn<QString>("last");
        QTest::newRow("dates never moved on: next year promotes")
            << "2026-09-01..2027-06-26" << "2027-07-01" << "2026-09-01..2027-06-26" << "2028-07-03" << "5b" << false
            << "Promocja zakończona.";
        QTest::newRow("dates never moved on: in January of the next school year asked and refused")
            << "2026-09-01..2027-06-26" << "2027-07-01" << "2026-09-01..2027-06-26" << "2028-01-10" << "4b" << true
            << "Promocja po roku szkolnym zakończonym 2027-06-26 została już wykonana.";
        QTest::newRow("dates never moved on: in May of the next school year asked and refused")
            << "2026-09-01..2027-06-26" << "2027-07-01" << "2026-09-01..2027-06-26" << "2028-05-20" << "4b" << true
            << "Promocja po roku szkolnym zakończonym 2027-06-26 została już wykonana.";
        QTest::newRow("promoted in September after the new dates: next June promotes")
            << "2027-09-01..2028-06-23" << "2027-09-10" << "2027-09-01..2028-06-23" << "2028-06-30" << "5b" << false
            << "Promocja zakończona.";
        QTest::newRow("promoted in July, again in September after the new dates: refused")
            << "2026-09-01..2027-06-26" << "2027-07-01" << "2027-09-01..2028-06-23" << "2027-09-10" << "4b" << true
            << "Promocja po roku szkolnym zakończonym 2027-06-23 została już wykonana.";
        QTest::newRow("promoted a little before the end: refused after it")
            << "2026-09-01..2027-06-26" << "2027-06-20" << "2026-09-01..2027-06-26" << "2027-07-01" << "4b" << false
            << "Promocja po roku szkolnym zakończonym 2027-06-26 została już wykonana.";
    }

    void promotionOncePerSchoolYear()
    {
        QFETCH(QString, firstYear);
        QFETCH(QString, firstToday);
        QFETCH(QString, secondYear);
        QFETCH(QString, secondToday);
        QFETCH(QString, klasa);
        QFETCH(bool, asked);
        QFETCH(QString, last);
        const int r = f.reader("Nowak", "Jan", "3b");
        TestMessageBoxes boxes;
        f.settings.m_strYearStart = firstYear.section("..", 0, 0);
        f.settings.m_strYearEnd = firstYear.section("..", 1, 1);
        promote(firstToday, boxes);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja zakończona."));
        boxes.clear();
        f.settings.m_strYearStart = secondYear.section("..", 0, 0);
        f.settings.m_strYearEnd = secondYear.section("..", 1, 1);
        promote(secondToday, boxes, asked ? 1 : 0);
        QCOMPARE(boxes.anyContains("Trwa rok szkolny."), asked);
        QCOMPARE(boxes.texts().last(), last);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID=%1").arg(r)), klasa);
    }

    // The promotion with the readers repository; run twice, with the repository's connection open, closed
    // (nothing opened it since the start), refusing the change, or out of reach on the first run: in the
    // end every class moved up exactly once in both databases, and a repository left behind is reported.
    void promotionTwiceWithRepository_data()
    {
        QTest::addColumn<QString>("firstRun");
        QTest::newRow("repository follows") << "open";
        QTest::newRow("repository connection not open yet") << "closed";
        QTest::newRow("repository fails, next run repairs") << "refusing";
        QTest::newRow("repository out of reach, next run repairs") << "unreachable";
    }

    void promotionTwiceWithRepository()
    {
        QFETCH(QString, firstRun);
        const bool repositoryFailsFirst = firstRun == "refusing" || firstRun == "unreachable";
        repo = std::make_unique<TestDb::Fresh>(TestDb::Kind::Repository);
        QVERIFY(repo->ok());
        VeyApp().m_repositoryConnection.Close();
        VeyApp().m_repositoryConnection.SetDSN(firstRun == "unreachable" ? TestDb::ConnectionString("vey_no_such_database")
                                                                         : repo->connectionString());
        if (firstRun == "open" || firstRun == "refusing")
            QVERIFY(VeyApp().m_repositoryConnection.Open());
        VeyApp().m_repositoryFlag = 1;
        const QString readers = "INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES "
                                "('A', 'Jan', 'A Jan', '1a', '', 1), ('B', 'Jan', 'B Jan', '8', '', 1), "
                                "('C', 'Jan', 'C Jan', '3 b', '', 1), ('D', 'Jan', 'D Jan', 'N', '', 1), "
                                "('E', 'Jan', 'E Jan', '0a', '', 1), ('F', 'Jan', 'F Jan', '2c', '', 0)";
        QVERIFY(f.db->exec(readers));
        QVERIFY(repo->exec(readers));
        // A repository reader of another school stays.
        QVERIFY(repo->exec("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('G', 'Jan', 'G Jan', '4a', 'Inna')"));
        f.db->exec("INSERT INTO OPACUSR (ID, IDC, NAZIM, TTL, PROBY) VALUES (1, 1, 'A Jan', 0, 0)");
        if (firstRun == "refusing")
            QVERIFY(repo->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "RAISE EXCEPTION 'refused'; END $$; CREATE TRIGGER refuse BEFORE UPDATE ON uCZYTL "
                               "FOR EACH ROW EXECUTE FUNCTION refuse()"));
        f.uds->m_today = [] { return QStringLiteral("2027-07-01"); };
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDYES);
        f.uds->Promocja();
        QVERIFY(boxes.anyContains("Na kontach czytelników jest 0 wypożyczeń.\n\rCzy na pewno chcesz kontynuować ?"));
        QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja zakończona."));
        const QString promoted = "A:2a,B:9,C:4 b,D:N,E:0a,F:2c";
        QCOMPARE(classes(*f.db), promoted);
        QCOMPARE(f.count("SELECT count(*) FROM OPACUSR"), 0);
        QCOMPARE(boxes.anyContains("Nie udało się zmienić klas w centralnym repozytorium czytelników."), repositoryFailsFirst);
        if (repositoryFailsFirst) {
            QCOMPARE(classes(*repo), "A:1a,B:8,C:3 b,D:N,E:0a,F:2c,G:4a");
            if (firstRun == "refusing")
                QVERIFY(repo->exec("DROP TRIGGER refuse ON uCZYTL"));
            VeyApp().m_repositoryConnection.Close();
            VeyApp().m_repositoryConnection.SetDSN(repo->connectionString());
        } else {
            QCOMPARE(classes(*repo), promoted + ",G:4a");
        }
        // Again: nothing moves twice, and a repository left behind catches up.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        f.uds->Promocja();
        QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja po roku szkolnym zakończonym 2027-06-26 została już wykonana."));
        QCOMPARE(classes(*f.db), promoted);
        QCOMPARE(classes(*repo), promoted + ",G:4a");
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        f.uds->Promocja();
        QCOMPARE(classes(*repo), promoted + ",G:4a");
    }

    // Opens a fresh readers repository as the repository in use, with the same readers as the library.
    bool useRepository(const QString& readers)
    {
        repo = std::make_unique<TestDb::Fresh>(TestDb::Kind::Repository);
        if (!repo->ok() || !f.db->exec(readers) || !repo->exec(readers))
            return false;
        VeyApp().m_repositoryConnection.Close();
        VeyApp().m_repositoryConnection.SetDSN(repo->connectionString());
        VeyApp().m_repositoryFlag = 1;
        return VeyApp().m_repositoryConnection.Open();
    }

    // Namesakes in consecutive classes, in the library and in the repository. However the repository's
    // catch-up comes to run again in the school year, no repository reader moves twice: after the mark
    // of a repository that followed could not be written; after a sync wrote the library's classes into
    // the repository while the mark says it is behind; and a linked repository that is behind follows
    // its links (its readers found by no search key, under ids of their own).
    void promotionNeverMovesARepositoryReaderTwice_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("the mark not written after the repository followed") << "mark";
        QTest::newRow("classes synced into the repository while it was behind") << "synced";
        QTest::newRow("linked repository behind follows") << "linked";
    }

    void promotionNeverMovesARepositoryReaderTwice()
    {
        QFETCH(QString, way);
        QVERIFY(useRepository("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES "
                              "('Nowak1', 'Anna', 'Nowak Anna', '3a', '', 1), ('Nowak2', 'Anna', 'Nowak Anna', '4a', '', 1), "
                              "('Kowal', 'Ewa', 'Kowal Ewa', '7a', '', 1), ('Lis', 'Jan', 'Lis Jan', '6', '', 1)"));
        const QString promoted = "Kowal:8a,Lis:7,Nowak1:4a,Nowak2:5a";
        // The readers have the same ids in both databases (the links below name them so).
        const QString ids = "SELECT string_agg(ID || NAZW, ',' ORDER BY ID) FROM uCZYTL";
        QCOMPARE(repo->scalar(ids), f.db->scalar(ids));
        f.settings.m_nRepoSchoolId = 5;
        if (way == "mark")
            QVERIFY(f.db->exec("CREATE FUNCTION refuse_mark() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "IF NEW.PAR_ID = 46 AND NEW.PAR_INT = 1 THEN RAISE EXCEPTION 'mark refused'; END IF; "
                               "RETURN NEW; END $$; CREATE TRIGGER refuse_mark BEFORE UPDATE ON PARAM "
                               "FOR EACH ROW EXECUTE FUNCTION refuse_mark()"));
        if (way != "mark") {
            // The repository out of reach at the promotion; its readers linked to the library's.
            VeyApp().m_repositoryConnection.Close();
            VeyApp().m_repositoryConnection.SetDSN(TestDb::ConnectionString("vey_no_such_database"));
            if (way == "linked") {
                // Only the links tell which library reader each repository reader is: their ids differ
                // from the library's and their search keys match none of the library's readers.
                QVERIFY(repo->exec("UPDATE uCZYTL SET ID = ID + 100, NAZIM = NAZIM || ' (repozytorium)'"));
                QVERIFY(repo->exec("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) SELECT 5, ID, ID - 100 FROM uCZYTL"));
            } else {
                QVERIFY(repo->exec("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) SELECT 5, ID, ID FROM uCZYTL"));
            }
        }
        TestMessageBoxes boxes;
        promote("2027-07-01", boxes);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja zakończona."));
        QCOMPARE(classes(*f.db), promoted);
        if (way == "mark") {
            QCOMPARE(classes(*repo), promoted);
            QVERIFY(boxes.anyContains("Nie zapisano znacznika promocji w repozytorium."));
            QVERIFY(f.db->exec("DROP TRIGGER refuse_mark ON PARAM"));
        } else {
            QCOMPARE(classes(*repo), "Kowal:7a,Lis:6,Nowak1:3a,Nowak2:4a");
            VeyApp().m_repositoryConnection.SetDSN(repo->connectionString());
            if (way == "synced")
                QVERIFY(repo->exec(QStringLiteral("UPDATE uCZYTL SET KLASA = CASE NAZW WHEN 'Nowak1' THEN '4a' WHEN 'Nowak2' THEN '5a' "
                                                  "WHEN 'Kowal' THEN '8a' ELSE '7' END")));
        }
        QCOMPARE(f.db->scalar("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 46"), QStringLiteral("0"));
        for (int run = 0; run < 2; ++run) {
            boxes.clear();
            boxes.queueAnswer(Vey::IDYES);
            f.uds->Promocja();
            QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja po roku szkolnym zakończonym 2027-06-26 została już wykonana."));
            QCOMPARE(classes(*repo), promoted);
            QCOMPARE(classes(*f.db), promoted);
        }
        QCOMPARE(f.db->scalar("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 46"), QStringLiteral("1"));
    }

    // The repository's link is lost before the promotion: the library's classes move, the user is told
    // that the repository did not follow and why. The run again opens the link anew and the repository
    // follows; when the repository still refuses, the user is told that it is behind, and why.
    void promotionAfterALostRepositoryLink_data()
    {
        QTest::addColumn<bool>("stillRefusing");
        QTest::newRow("link back at the next run") << false;
        QTest::newRow("repository still refusing at the next run") << true;
    }

    void promotionAfterALostRepositoryLink()
    {
        QFETCH(bool, stillRefusing);
        QVERIFY(useRepository("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES "
                              "('A', 'Jan', 'A Jan', '1a', '', 1), ('B', 'Jan', 'B Jan', '5c', '', 1)"));
        const QString pid = DeskRace::BackendPid(VeyApp().m_repositoryConnection);
        QVERIFY(!pid.isEmpty());
        QVERIFY(!TestDb::AdminScalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)).isEmpty());
        TestMessageBoxes boxes;
        promote("2027-07-01", boxes);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja zakończona."));
        const QStringList firstRun = boxes.texts();
        QCOMPARE(classes(*f.db), QStringLiteral("A:2a,B:6c"));
        QCOMPARE(classes(*repo), QStringLiteral("A:1a,B:5c"));
        if (stillRefusing)
            QVERIFY(repo->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "RAISE EXCEPTION 'zmiana odrzucona'; END $$; CREATE TRIGGER refuse BEFORE UPDATE ON uCZYTL "
                               "FOR EACH ROW EXECUTE FUNCTION refuse()"));
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        f.uds->Promocja();
        if (stillRefusing) {
            const QString last = boxes.texts().last();
            QVERIFY2(last.startsWith("Promocja po roku szkolnym zakończonym 2027-06-26 została już wykonana w bazie biblioteki, "
                                     "ale klasy w centralnym repozytorium czytelników nie zostały jeszcze zmienione:\n\r"),
                     qPrintable(last));
            QVERIFY2(last.contains("zmiana odrzucona"), qPrintable(last));
            QVERIFY(last.endsWith("\n\rPonowne uruchomienie promocji dokończy tę zmianę."));
            QCOMPARE(classes(*repo), QStringLiteral("A:1a,B:5c"));
        } else {
            QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja po roku szkolnym zakończonym 2027-06-26 została już wykonana."));
            QCOMPARE(classes(*repo), QStringLiteral("A:2a,B:6c"));
        }
        // The first run told why the repository did not follow.
        QVERIFY2(firstRun.contains("Nie udało się zmienić klas w centralnym repozytorium czytelników.\n\r"
                                   "Połączenie z centralnym repozytorium czytelników zostało zerwane.\n\r"
                                   "Ponowne uruchomienie promocji dokończy tę zmianę."),
                 qPrintable(firstRun.join(" | ")));
    }
};

QTEST_GUILESS_MAIN(TestController)
#include "tst_controller.moc"
