// The repository reader record: load, the rules of a save, the link to this library's institution,
// passwords and deletion.

#include "db/AppContext.h"
#include "db/PasswordDigest.h"
#include "repository/CRepositoryReader.h"
#include "tests/repository/RepositoryTestCase.h"
#include "tests/support/TestMessageBoxes.h"

#include <QtTest>
#include <memory>

class TestRepositoryReader : public RepositoryTestCase {
    Q_OBJECT

    std::unique_ptr<CRepositoryReader> record()
    {
        return std::make_unique<CRepositoryReader>(&repo->connection(), &lib->connection(), school);
    }

    int stored(const QString& nazw, const QString& imie, const QString& pesel = QString(), const QString& kod = QString())
    {
        return repo->scalar(QStringLiteral("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, PESEL, KOD, HASLO, V) VALUES "
                                           "('%1', '%2', '%1 %2', '2a', 'SP', %3, %4, '%5', 1) RETURNING ID")
                                .arg(nazw, imie, pesel.isEmpty() ? "NULL" : "'" + pesel + "'",
                                     kod.isEmpty() ? "NULL" : "'" + kod + "'", MakePasswordDigest("tajne")))
            .toInt();
    }

private slots:
    void init()
    {
        QVERIFY(EmptyRepository("2026-12-01"));
        QVERIFY(lib->exec("TRUNCATE uWYPOZ, uCZYTL RESTART IDENTITY CASCADE"));
    }

    void savesNewReaderWithItsLink()
    {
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
        QCOMPARE(r->Save(), 1);
        QCOMPARE(r->GetStatus(), 0);
        QVERIFY(r->GetId() > 0);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT ID_CZ_LOKAL FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ = %2")
                                  .arg(QString::number(school), QString::number(r->GetId()))).toInt(), local);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT HASLO FROM uCzytl WHERE ID = %1").arg(r->GetId())), MakePasswordDigest("sekret"));
        QCOMPARE(r->GetHaslo(), QStringLiteral("vey"));
        // Removing the assignment removes the link at the next save.
        r->SetAssignment(school, true);
        QCOMPARE(r->Save(), 1);
        QCOMPARE(repo->scalar("SELECT count(*) FROM uSzkCzytl"), QStringLiteral("0"));
        // Another institution's assignment cannot be changed here.
        r->SetAssignment(school + 1, false);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Nie można zmienić przypisania do innej placówki!"));
        QVERIFY(!r->Edited().institutions.contains(school + 1));
    }

    // The library reader of the same name is linked to another (deleted) repository reader already: the new
    // reader is still assigned to the institution, with his link left open for the library.
    void assignmentBesideAnExistingLink()
    {
        const int local = lib->scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Nowak', 'Jan', 'Nowak Jan', "
                                      "'3b', 'SP') RETURNING ID").toInt();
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
        r->SetPesel("01234567890");
        QCOMPARE(r->Save(), 0);
        QCOMPARE(r->GetStatus(), 4);   // PESEL first, alone
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().contains(QStringLiteral("o numerze PESEL 01234567890")));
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
        r->SetHaslo("vey");
        QCOMPARE(r->HasChanges(), 0);
        QCOMPARE(r->Save(), 1);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V || HASLO FROM uCzytl WHERE ID = %1").arg(id)),
                 QStringLiteral("1") + MakePasswordDigest("tajne"));
        r->SetHaslo("");
        QCOMPARE(r->Save(), 1);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT HASLO FROM uCzytl WHERE ID = %1").arg(id)), QString());
        r->SetHaslo("veyjawne");
        QCOMPARE(r->Save(), 1);
        QCOMPARE(r->GetHaslo(), QStringLiteral("veyjawne"));
    }

    void deletionAnonymisesAndKeepsLinks()
    {
        const int id = stored("Usuwany", "Piotr", "01234567890", "U1");
        repo->exec(QStringLiteral("INSERT INTO uSzkCzytl VALUES (%1, %2, 7)").arg(QString::number(school), QString::number(id)));
        repo->exec(QStringLiteral("INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (%1, %2, 3)").arg(QString::number(id), QString::number(school)));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(record()->UsunCzytelnika(id), 1);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT NAZW || '|' || IMIE || '|' || NAZIM || '|' || V || '|' || (PESEL IS NULL) || "
                                             "'|' || (KOD IS NULL) || '|' || KLASA FROM uCzytl WHERE ID = %1").arg(id)),
                 QStringLiteral("Czytelnik|Usunięty|ŻŻ%1|0|true|true|2a").arg(id));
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
};

QTEST_GUILESS_MAIN(TestRepositoryReader)
#include "tst_reader.moc"
