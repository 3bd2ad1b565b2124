// The repository reader record: load, the rules of a save, the link to this library's institution,
// passwords and deletion.

#include "db/AppContext.h"
#include "db/PasswordDigest.h"
#include "repository/CRepositoryReader.h"
#include "tests/repository/RepositoryTestCase.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"

#include <QtTest>
#include <memory>
#include <thread>

// Each test works on two real databases, the shared repository and the library's own, reached
// through the connections of the base class. Sample rows go in by plain SQL, the record is then
// loaded, changed and saved or deleted, and the result is read back by SQL past the record, so its
// own view is not taken as proof. Message boxes are caught by TestMessageBoxes, which also
// supplies queued answers. The concurrency tests add further sessions that hold locks until the
// saves are seen waiting, so the order of events does not depend on timing.
class TestRepositoryReader : public RepositoryTestCase {
    Q_OBJECT

    std::unique_ptr<CRepositoryReader> record()
    {
        return std::make_unique<CRepositoryReader>(&repo->connection(), &lib->connection(), school);
    }

    // Writes the row by SQL, past the checks made by Save, so a test can set up states that a save
    // would refuse. An empty PESEL or KOD goes in as NULL, not as an empty string. The row is
    // active (V = 1), has the password "tajne" as a digest, and its new ID is returned.
    int stored(const QString& nazw, const QString& imie, const QString& pesel = QString(), const QString& kod = QString())
    {
        return repo->scalar(QStringLiteral("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, PESEL, KOD, HASLO, V) VALUES "
                                           "('%1', '%2', '%1 %2', '2a', 'SP', %3, %4, '%5', 1) RETURNING ID")
                                .arg(nazw, imie, pesel.isEmpty() ? "NULL" : "'" + pesel + "'",
                                     kod.isEmpty() ? "NULL" : "'" + kod + "'", MakePasswordDigest("tajne")))
            .toInt();
    }

    // A session of another library holding the statements done in a transaction until the session pid
    // is seen waiting for a lock; then it commits (or rolls back).
    struct OtherLibrary {
        // A connection of its own, because locks held by the tested session would not make that
        // session wait.
        CSQLConnection conn;
        std::thread thread;
        // Written by the thread, so it may be read only after the thread has been joined.
        bool seen = false;
        // True only when opening, starting the transaction and running the statements all
        // succeeded; tests check it before relying on the lock.
        bool ready = false;
        OtherLibrary(const QString& database, const QString& sql)
        {
            conn.SetDSN(TestDb::ConnectionString(database));
            ready = conn.Open() && conn.BeginTrans() && Sql::Exec(&conn, sql);
        }
        // Call this before the save that is to block: that save holds up the test's own thread, so
        // only another thread can end the transaction and let it go on. The list of pids is
        // captured by copy, since the caller's temporary is gone by the time the thread uses it.
        void EndWhenWaiting(const QStringList& pids, bool commit = true)
        {
            thread = std::thread([this, pids, commit] {
                seen = LockWait::AllWaiting(pids);
                (void)(commit ? conn.CommitTrans() : conn.RollbackTrans());
            });
        }
        // The thread uses conn, so it is joined before the connection is closed. The join also
        // matters when a failed check leaves the test early, because destroying a joinable
        // std::thread ends the program.
        ~OtherLibrary()
        {
            if (thread.joinable())
                thread.join();
            conn.Close();
        }
    };

private slots:
    // Qt Test runs this before each test function and each data row, so no test sees rows left by
    // another. A failed check here skips that test.
    void init()
    {
        QVERIFY(EmptyRepository("2026-12-01"));
        QVERIFY(lib->exec("TRUNCATE uWYPOZ, uCZYTL RESTART IDENTITY CASCADE"));
    }

    void savesNewReaderWithItsLink()
    {
        // The library's reader has the same name, class and school as the one saved below; his ID
        // is what the new link must carry.
        const int local = lib->scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Nowak', 'Jan', 'Nowak Jan', "
                                      "'3b', 'SP') RETURNING ID").toInt();
        auto r = record();
        r->SetNazw("Nowak");
        r->SetImie("Jan");
        r->SetKlasa("3b");
        r->SetSzk("SP");
        r->SetHaslo("sekret");
        r->SetDataAm("2026-12-14");
        r->SetAssignment(school, false);
        QVERIFY(r->HasChanges());
        TestMessageBoxes boxes;
        // Save returns 1 when it succeeds and 0 when it refuses; GetStatus then tells the reason,
        // with 0 for none.
        QCOMPARE(r->Save(), 1);
        QCOMPARE(r->GetStatus(), 0);
        QVERIFY(r->GetId() > 0);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT ID_CZ_LOKAL FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ = %2")
                                  .arg(QString::number(school), QString::number(r->GetId()))).toInt(), local);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT HASLO FROM uCzytl WHERE ID = %1").arg(r->GetId())), MakePasswordDigest("sekret"));
        // After the save the record gives back only the placeholder "vey", while the table holds
        // the digest.
        QCOMPARE(r->GetHaslo(), QStringLiteral("vey"));
        // Removing the assignment removes the link at the next save.
        r->SetAssignment(school, true);
        QCOMPARE(r->Save(), 1);
        QCOMPARE(repo->scalar("SELECT count(*) FROM uSzkCzytl"), QStringLiteral("0"));
        // Another institution's assignment cannot be changed here.
        r->SetAssignment(school + 1, false);
        // The refusal comes from SetAssignment itself, without a save, and the edited set of
        // institutions stays as it was.
        QCOMPARE(boxes.texts().last(), QStringLiteral("Nie można zmienić przypisania do innej placówki!"));
        QVERIFY(!r->Edited().institutions.contains(school + 1));
    }

    // The library reader of the same name is linked to another (deleted) repository reader already: the new
    // reader is still assigned to the institution, with his link left open for the library.
    void assignmentBesideAnExistingLink()
    {
        const int local = lib->scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Nowak', 'Jan', 'Nowak Jan', "
                                      "'3b', 'SP') RETURNING ID").toInt();
        // The old reader is made inactive (V = 0) but keeps his link, so the library reader's ID
        // is already taken when the new one is saved.
        const int old = stored("Stary", "Wpis");
        QVERIFY(repo->exec(QStringLiteral("UPDATE uCzytl SET V = 0 WHERE ID = %1; INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, "
                                          "ID_CZ_LOKAL) VALUES (%2, %1, %3)")
                               .arg(QString::number(old), QString::number(school), QString::number(local))));
        auto r = record();
        r->SetNazw("Nowak");
        r->SetImie("Jan");
        r->SetKlasa("3b");
        r->SetSzk("SP");
        r->SetAssignment(school, false);
        TestMessageBoxes boxes;
        QCOMPARE(r->Save(), 1);
        // An ID_CZ_LOKAL of 0 is an open link. With the old reader 1, the library reader 1 and the
        // new reader 2, the expected text is "1:1,2:0".
        QCOMPARE(repo->scalar(QStringLiteral("SELECT string_agg(ID_CZ || ':' || ID_CZ_LOKAL, ',' ORDER BY ID_CZ) FROM uSzkCzytl "
                                             "WHERE ID_SZK = %1").arg(school)),
                 QString::number(old) + QLatin1Char(':') + QString::number(local) + QLatin1Char(',') +
                     QString::number(r->GetId()) + QStringLiteral(":0"));
    }

    void rulesInTheirOrder()
    {
        stored("Kowalski", "Jan", "01234567890", "K001");
        TestMessageBoxes boxes;
        auto r = record();
        r->SetNazw("Kowalski");
        r->SetImie("Jan");
        r->SetKlasa("2a");
        r->SetSzk("SP");
        // This record clashes with the stored one both by PESEL and by name, class and school, so
        // the single message shows which rule comes first.
        r->SetPesel("01234567890");
        QCOMPARE(r->Save(), 0);
        QCOMPARE(r->GetStatus(), 4);   // PESEL first, alone
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().contains(QStringLiteral("o numerze PESEL 01234567890")));
        // With the PESEL gone the same-person rule is reached (status 1). Changing the first name
        // gets past it, and the barcode rule answers next (status 2).
        r->SetPesel(QString());
        QCOMPARE(r->Save(), 0);
        QCOMPARE(r->GetStatus(), 1);
        r->SetImie("Janusz");
        r->SetKod("K001");
        QCOMPARE(r->Save(), 0);
        QCOMPARE(r->GetStatus(), 2);
        QVERIFY(boxes.texts().last().contains(QStringLiteral("o kodzie kreskowym K001")));
        r->SetKod("K002");
        QCOMPARE(r->Save(), 1);
        // An unchanged code is not checked again, even when another reader holds it meanwhile.
        stored("Inny", "Ktoś", QString(), "K003");
        // Plain SQL gives this reader a code that another already holds. Loading him again makes
        // K003 his unchanged value, so only the remark differs at the save.
        repo->exec(QStringLiteral("UPDATE uCzytl SET KOD = 'K003' WHERE ID = %1").arg(r->GetId()));
        QVERIFY(r->LoadById(r->GetId()) == Loaded::Row);
        r->SetUwagi("zmiana");
        QCOMPARE(r->Save(), 1);
    }

    void passwordsAndReactivation()
    {
        const int id = stored("Hasłowy", "Adam");
        repo->exec(QStringLiteral("UPDATE uCzytl SET V = 0 WHERE ID = %1").arg(id));
        auto r = record();
        QVERIFY(r->LoadById(id) == Loaded::Row);
        QCOMPARE(r->GetHaslo(), QStringLiteral("vey"));
        // Setting the placeholder back counts as no change, so a form that returns what it was
        // shown cannot overwrite the password.
        r->SetHaslo("vey");
        QCOMPARE(r->HasChanges(), 0);
        // Saving without changes still returns 1 and makes the inactive reader active again: V
        // goes from 0 to 1 and the digest stays.
        QCOMPARE(r->Save(), 1);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V || HASLO FROM uCzytl WHERE ID = %1").arg(id)),
                 QStringLiteral("1") + MakePasswordDigest("tajne"));
        r->SetHaslo("");
        QCOMPARE(r->Save(), 1);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT HASLO FROM uCzytl WHERE ID = %1").arg(id)), QString());
        // A longer text that merely begins with "vey" is not taken for the placeholder; it is kept
        // and given back whole.
        r->SetHaslo("veyjawne");
        QCOMPARE(r->Save(), 1);
        QCOMPARE(r->GetHaslo(), QStringLiteral("veyjawne"));
    }

    void deletionAnonymisesAndKeepsLinks()
    {
        const int id = stored("Usuwany", "Piotr", "01234567890", "U1");
        // There is no column list here, so the values depend on the table's column order:
        // institution, repository reader, library reader.
        repo->exec(QStringLiteral("INSERT INTO uSzkCzytl VALUES (%1, %2, 7)").arg(QString::number(school), QString::number(id)));
        repo->exec(QStringLiteral("INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (%1, %2, 3)").arg(QString::number(id), QString::number(school)));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(record()->UsunCzytelnika(id), 1);
        // The reader's ID goes into NAZIM, so reader 5 becomes "ŻŻ5" and deleted readers stay
        // distinct. PESEL and KOD become NULL, while the class is kept.
        QCOMPARE(repo->scalar(QStringLiteral("SELECT NAZW || '|' || IMIE || '|' || NAZIM || '|' || V || '|' || (PESEL IS NULL) || "
                                             "'|' || (KOD IS NULL) || '|' || KLASA FROM uCzytl WHERE ID = %1").arg(id)),
                 QStringLiteral("Czytelnik|Usunięty|ŻŻ%1|0|true|true|2a").arg(id));
        // The link outlives the deletion, but the arrears go with the reader.
        QCOMPARE(repo->scalar("SELECT count(*) FROM uSzkCzytl"), QStringLiteral("1"));
        QCOMPARE(repo->scalar("SELECT count(*) FROM uZaleglosci"), QStringLiteral("0"));
        // A row that is gone: no message, no change.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(record()->UsunCzytelnika(9999), 1);
        QCOMPARE(boxes.count(), 1);   // only the question
        // No: nothing happens.
        const int other = stored("Zostaje", "Ewa");
        boxes.queueAnswer(Vey::IDNO);
        record()->UsunCzytelnika(other);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V FROM uCzytl WHERE ID = %1").arg(other)), QStringLiteral("1"));
    }

    void describesCodes()
    {
        stored("Kodowy", "Karol", QString(), "KK1");
        auto r = record();
        QString owner, name, detail;
        QCOMPARE(r->DescribeCode("KK1", owner, name, detail), 1);
        QCOMPARE(name, QStringLiteral("Kodowy Karol"));
        QCOMPARE(r->DescribeCode("NIC", owner, name, detail), 0);
        QCOMPARE(r->DescribeCode("12", owner, name, detail), 0);   // digits: an inventory number, none here
    }

    // Two libraries edit one reader; the other's change is committed while this save waits for his row.
    // The save goes only over the reader as he was loaded: it names what the other changed, or says he
    // was deleted, and writes nothing (a deleted reader stays deleted).
    void saveOnlyOverWhatWasLoaded_data()
    {
        // The statement's %1 is filled with the reader's ID in the test; "told" is only the
        // beginning of the expected message.
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("after"); // KLASA|TEL|V
        QTest::newRow("class changed") << "UPDATE uCzytl SET KLASA = '3a' WHERE ID = %1"
                                       << "Dane czytelnika zmieniono w międzyczasie w innej placówce (klasa)." << "3a||1";
        QTest::newRow("deleted") << "UPDATE uCzytl SET NAZW = 'Czytelnik', IMIE = 'Usunięty', KLASA = '', V = 0 WHERE ID = %1"
                                 << "Czytelnik został w międzyczasie usunięty w innej placówce." << "||0";
    }

    void saveOnlyOverWhatWasLoaded()
    {
        QFETCH(QString, other);
        QFETCH(QString, told);
        QFETCH(QString, after);
        const int id = stored("Kowalski", "Jan");
        auto r = record();
        QCOMPARE(r->LoadById(id), ::Loaded::Row);
        r->SetTel("555 123 456");
        r->SetUwagi("uwaga");
        // The order matters: the reader is loaded first, then the other session changes his row
        // without committing, so the record holds the old values and its save has to wait for the
        // row.
        OtherLibrary library1(repo->name(), other.arg(id));
        QVERIFY(library1.ready);
        const QString pid = LockWait::BackendPid(repo->connection());
        library1.EndWhenWaiting({pid});
        TestMessageBoxes boxes;
        QCOMPARE(r->Save(), 0);
        // Joined here so that "seen" can be read. If it were false, the save would not have met
        // the lock and the test would prove nothing.
        library1.thread.join();
        QVERIFY(library1.seen);
        QCOMPARE(r->GetStatus(), int(CRepositoryReader::ChangedElsewhere));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith(told), qPrintable(boxes.texts().first()));
        // TEL stays empty in both cases, which shows that the refused save did not write the
        // telephone number set above.
        QCOMPARE(repo->scalar(QStringLiteral("SELECT coalesce(KLASA, '') || '|' || coalesce(TEL, '') || '|' || V FROM uCzytl "
                                             "WHERE ID = %1").arg(id)),
                 after);
        // A refused save must also end its transaction, or the shared connection would go on
        // holding its locks.
        QVERIFY(!repo->connection().InTransaction());
    }

    // The same new pupil saved at two libraries at once: the check for a reader like him and the insert
    // are one step, so one save makes him and the other finds him.
    void newPupilAtTwoLibrariesAtOnce()
    {
        // The two saves need separate sessions, since one session does not wait for its own locks.
        CSQLConnection second;
        second.SetDSN(repo->connectionString());
        QVERIFY(second.Open());
        CRepositoryReader a(&repo->connection(), &lib->connection(), school);
        CRepositoryReader b(&second, &lib->connection(), school);
        for (CRepositoryReader* r : {&a, &b}) {
            r->SetNazw("Nowy");
            r->SetImie("Uczeń");
            r->SetKlasa("1a");
            r->SetSzk("SP");
        }
        // A third session keeps the readers' table from writers until both saves are seen waiting.
        OtherLibrary holder(repo->name(), "LOCK TABLE uCzytl IN SHARE MODE");
        QVERIFY(holder.ready);
        holder.EndWhenWaiting({LockWait::BackendPid(repo->connection()), LockWait::BackendPid(second)}, false);
        TestMessageBoxes boxes;
        // Starting at -1 keeps a save that never ran from looking like a refusal (0) or a success
        // (1).
        int savedA = -1, savedB = -1;
        std::thread t([&] { savedB = b.Save(); });
        savedA = a.Save();
        t.join();
        holder.thread.join();
        second.Close();
        QVERIFY(holder.seen);
        QCOMPARE(repo->scalar("SELECT count(*) FROM uCzytl WHERE NAZIM = 'Nowy Uczeń' AND V = 1"), QString("1"));
        // One success and one refusal give 1; two inserted pupils would give 2 and two refusals 0.
        // Which save wins is left open, so the next check picks the loser.
        QCOMPARE(savedA + savedB, 1);
        QCOMPARE((savedA ? b : a).GetStatus(), int(CRepositoryReader::SamePerson));
        QCOMPARE(boxes.count(), 1);
    }
};

// Runs with a QCoreApplication and needs no display. The moc file is included below because the
// Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestRepositoryReader)
#include "tst_reader.moc"
