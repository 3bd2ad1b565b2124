// The reader account: loading, the checks of a save, passwords, code classification and deletion.

#include "circulation/CCzyt.h"
#include "CircFixture.h"
#include "DeskRace.h"
#include "SafeBoxes.h"
#include "db/PasswordDigest.h"
#include "tests/support/TestMessageBoxes.h"

#include <thread>

// Tests the reader account held by CCzyt: what a load gives, when Save refuses or merges, how
// codes are told apart and when a reader may be deleted. Tests prepare rows with the fixture and
// plain SQL, act through CCzyt, then read the table back and compare the boxes shown. Several of
// them call uds->Init() once the rows are in and before CCzyt is used. Where desks compete, each
// works on its own connection and a row lock makes them meet. Throughout, V is 1 for an active
// reader and 0 for a deleted one.
class TestReader : public QObject {
    Q_OBJECT
    CircFixture f;

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void loadsByIdAndByCode()
    {
        const int id = f.reader("Nowak", "Jan", "3b", "R001");
        // The doubled backslash reaches PostgreSQL as \x0a1b, the hex form of a bytea value, here
        // two bytes.
        f.db->exec(QStringLiteral("UPDATE uCZYTL SET PESEL='01234567890', KODRFID='\\x0a1b'::bytea, DATAPR='2026-01-02' "
                                  "WHERE ID=%1").arg(id));
        CCzyt c;
        QVERIFY(c.LoadById(id) == Loaded::Row);
        QCOMPARE(c.GetNazw(), QStringLiteral("Nowak"));
        QCOMPARE(c.GetNazim(), QStringLiteral("Nowak Jan"));
        QCOMPARE(c.GetKlasa(), QStringLiteral("3b"));
        QCOMPARE(c.GetPesel(), QStringLiteral("01234567890"));
        QCOMPARE(c.GetDataPr(), QStringLiteral("2026-01-02"));
        QCOMPARE(c.GetV(), 1);
        // Filling the object from the database must not count as a change.
        QCOMPARE(c.IsModified(), 0);
        CCzyt byCode;
        // The code is stored as R001, so the search ignores letter case.
        QVERIFY(byCode.LoadByKod(QStringLiteral("r001")) == Loaded::Row);
        QCOMPARE(byCode.GetId(), id);
        CCzyt unknown;
        // A code nobody holds is not an error: the object keeps the code, and its id of 0 marks a
        // reader who is not stored yet.
        QVERIFY(unknown.LoadByKod(QStringLiteral("NEW42")) == Loaded::NoRow);
        QCOMPARE(unknown.GetKod(), QStringLiteral("NEW42"));
        QCOMPARE(unknown.GetId(), 0);
    }

    void savesNewReaderAndItsCacheOnly()
    {
        TestMessageBoxes boxes;
        // The name "XNowak Jan" ends in "Nowak Jan", so a match on the end of the name instead of
        // the id would hit both readers.
        const int other = f.reader("XNowak", "Jan", "2a");
        f.db->exec(QStringLiteral("INSERT INTO OPACUSR (ID, IDC, NAZIM, TTL, PROBY) VALUES (%1, 1, 'XNowak Jan', 0, 0)").arg(other));
        CCzyt c;
        c.SetNazw("Nowak");
        c.SetImie("Jan");
        c.SetKlasa("3b");
        c.SetSzk("");
        c.SetHaslo("tajne");
        // The length is given because the data has a zero byte inside: without it the array would
        // end after four bytes instead of six.
        c.SetFoto(QByteArray("\x89PNG\0\1", 6), 6);
        c.SetDataFt("2026-12-01");
        QCOMPARE(c.Save(), 1);
        QCOMPARE(c.GetSaveResult(), 0);
        // After the first save this must succeed and leave the id of the stored row, which the
        // queries below rely on.
        QVERIFY(c.AllocateId());
        const int id = c.GetId();
        QVERIFY(id > 0);
        // The row must hold the joined name, V 1, the digest in place of the typed password, and
        // all 6 bytes of the photo.
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT NAZIM || '|' || V || '|' || HASLO || '|' || octet_length(FOTO) "
                                             "FROM uCZYTL WHERE ID=%1").arg(id)),
                 "Nowak Jan|1|" + MakePasswordDigest("tajne") + "|6");
        // Another reader whose name ends the same keeps its web-catalogue account.
        f.db->exec(QStringLiteral("INSERT INTO OPACUSR (ID, IDC, NAZIM, TTL, PROBY) VALUES (%1, 1, 'Nowak Jan', 0, 0)").arg(id));
        // The same object is saved again, now as an update. It must drop this reader's own OPACUSR
        // row, so the count falls from 2 to 1.
        c.SetTel("123");
        QCOMPARE(c.Save(), 1);
        QCOMPARE(f.count("SELECT count(*) FROM OPACUSR"), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM OPACUSR WHERE ID=%1").arg(other)), 1);
        QCOMPARE(boxes.count(), 0);
        CCzyt again;
        QVERIFY(again.LoadById(id) == Loaded::Row);
        QCOMPARE(again.GetFotoLen(), 6);
        QCOMPARE(again.GetTel(), QStringLiteral("123"));
        // A stored password is never shown after a load: a fixed placeholder stands for it, not
        // the digest.
        QCOMPARE(again.GetHaslo(), QStringLiteral("vey"));
    }

    // A save the database refuses for a reason the checks do not know (here a rule of the server) says
    // why, new reader and existing alike, and stores nothing.
    void refusedSaveGivesTheReason()
    {
        const int id = f.reader("Nowak", "Jan", "3b");
        // The trigger is made after the fixture's reader, since it would refuse that insert too.
        // It fires on INSERT and UPDATE, so both ways of saving meet it.
        QVERIFY(f.db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                           "'klasa zamknięta do końca roku'; END $$; CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON "
                           "uCZYTL FOR EACH ROW EXECUTE FUNCTION refuse()"));
        // The first pass changes a stored reader and so ends in an UPDATE; the second saves one
        // never loaded and so ends in an INSERT.
        for (bool isNew : {false, true}) {
            TestMessageBoxes boxes;
            CCzyt c;
            if (isNew) {
                c.SetNazw("Kowal");
                c.SetImie("Ewa");
                c.SetKlasa("3b");
                c.SetSzk("");
            } else {
                QVERIFY(c.LoadById(id) == Loaded::Row);
                c.SetTel("123");
            }
            QCOMPARE(c.Save(), 0);
            // 9 stands for a refusal by the database itself, as against 1, 2 and 4, which the
            // checks for duplicates give.
            QCOMPARE(c.GetSaveResult(), 9);
            QCOMPARE(boxes.count(), 1);
            const QString text = boxes.texts().first();
            QVERIFY2(text.startsWith("Nie można zapisać czytelnika:") && text.contains("\n\nPowód: ") &&
                         text.contains("klasa zamknięta do końca roku"),
                     qPrintable(text));
        }
        // All rows are joined into one text, so both an added Kowal and a stored phone number 123
        // would show up here.
        QCOMPARE(f.db->scalar("SELECT string_agg(NAZIM || '|' || COALESCE(TEL, ''), ',') FROM uCZYTL"), QStringLiteral("Nowak Jan|"));
    }

    void refusesDuplicates_data()
    {
        QTest::addColumn<QString>("pesel");
        QTest::addColumn<QString>("kod");
        QTest::addColumn<QString>("klasa");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("card");
        // Class 1a differs from the stored 3b, so the check of name, class and school stays quiet
        // and only the PESEL can stop the save, with result 4.
        QTest::newRow("pesel of an active reader") << "11111111111" << "" << "1a" << 0 << 4 << "o numerze PESEL 11111111111" << "";
        // A deleted reader's PESEL is free to be used again.
        QTest::newRow("pesel of a deleted reader") << "22222222222" << "" << "1a" << 1 << 0 << "" << "";
        // Name, class and school all match the stored reader. The PESEL and barcode are empty here
        // and take no part.
        QTest::newRow("same name, class, school") << "" << "" << "3b" << 0 << 1 << "o tych samych danych" << "";
        QTest::newRow("barcode of a reader") << "" << "R001" << "1a" << 0 << 2 << "czytelnik o kodzie kreskowym R001" << "";
        QTest::newRow("barcode of a copy") << "" << "K-77" << "1a" << 0 << 2 << "książka o kodzie kreskowym K-77" << "";
        // A barcode may not look like the inventory number of an existing copy either, because a
        // scanned 5B would then have two meanings.
        QTest::newRow("inventory number") << "" << "5B" << "1a" << 0 << 2 << " nr inw.: 5B" << "";
        QTest::newRow("free barcode") << "" << "R999" << "1a" << 1 << 0 << "" << "";
        // The card of an active reader; a deleted reader no longer holds his.
        QTest::newRow("card of an active reader") << "" << "" << "1a" << 0 << 2 << "Inny czytelnik (Nowak Jan) posiada już kod tej karty RFID!" << "0A1B2C3D";
        QTest::newRow("card of a deleted reader") << "" << "" << "1a" << 1 << 0 << "" << "0E0E0E0E";
    }

    void refusesDuplicates()
    {
        QFETCH(QString, pesel);
        QFETCH(QString, kod);
        QFETCH(QString, klasa);
        QFETCH(int, saved);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(QString, card);
        // The active reader has the same name as the one saved below, so the class column alone
        // decides whether the two count as the same person.
        const int a = f.reader("Nowak", "Jan", "3b", "R001");
        f.db->exec(QStringLiteral("UPDATE uCZYTL SET PESEL='11111111111', KODRFID='\\x0a1b2c3d'::bytea WHERE ID=%1").arg(a));
        const int gone = f.reader("Stary", "Ktoś", "1a");
        // V=0 marks this reader as deleted while his PESEL and card stay in the row, which lets
        // the test show that they no longer block anyone.
        f.db->exec(QStringLiteral("UPDATE uCZYTL SET PESEL='22222222222', KODRFID='\\x0e0e0e0e'::bytea, V=0 WHERE ID=%1").arg(gone));
        f.copy("Pan Tadeusz", 5, "K-77");
        f.uds->Init();
        TestMessageBoxes boxes;
        // Never loaded, so Save treats him as a new reader.
        CCzyt c;
        c.SetNazw("Nowak");
        c.SetImie("Jan");
        c.SetKlasa(klasa);
        c.SetSzk("");
        c.SetPesel(pesel);
        c.SetKod(kod);
        // The card is given as hex digits: 0A1B2C3D is the text of the four bytes stored above for
        // the active reader.
        c.SetKodRfid(card);
        QCOMPARE(c.Save(), saved);
        QCOMPARE(c.GetSaveResult(), result);
        if (message.isEmpty())
            QCOMPARE(boxes.count(), 0);
        else
            QVERIFY2(boxes.anyContains(message), qPrintable(boxes.texts().join('\n')));
    }

    // A search for duplicates has to leave out the reader being saved, or nobody with a barcode
    // could be changed again.
    void keepsOwnBarcode()
    {
        const int a = f.reader("Nowak", "Jan", "3b", "R001");
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(a) == Loaded::Row);
        c.SetUwagi("uwaga");
        QCOMPARE(c.Save(), 1);
        QCOMPARE(boxes.count(), 0);
    }

    // Plain SQL goes past the checks in CCzyt, so a refusal here comes from the database. That
    // rule still holds when two desks both pass the checks.
    void databaseRefusesDuplicatePeselAndBarcode()
    {
        const int a = f.reader("Nowak", "Jan", "3b", "R001");
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET PESEL='11111111111' WHERE ID=%1").arg(a)));
        const int b = f.reader("Kowal", "Ewa", "3b");
        QVERIFY(!f.db->exec(QStringLiteral("UPDATE uCZYTL SET PESEL='11111111111' WHERE ID=%1").arg(b)));
        // The database compares barcodes without regard to case, as the search by code does.
        QVERIFY(!f.db->exec(QStringLiteral("UPDATE uCZYTL SET KOD='r001' WHERE ID=%1").arg(b)));
        // A deleted reader gives both up.
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET V=0 WHERE ID=%1").arg(a)));
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET PESEL='11111111111', KOD='R001' WHERE ID=%1").arg(b)));
    }

    // Two desks bind one card to two readers at the same moment, both past the check made before their
    // transaction: one reader gets the card, the other desk is refused with the check's own message.
    void twoDesksBindOneCard()
    {
        const int reader[2] = {f.reader("Nowak", "Jan", "3b"), f.reader("Kowal", "Ewa", "3b")};
        f.uds->Init();
        SafeBoxes boxes;
        // Each desk writes only the element with its own number, and -1 would show that a desk
        // never got as far as saving.
        int result[2] = {-1, -1};
        // The lock covers the rows of both readers, as each desk saves a different one. It sits in
        // a subquery because PostgreSQL does not allow FOR UPDATE next to an aggregate.
        const DeskRace::Outcome o = DeskRace::Run(
            f.db->connectionString(),
            QStringLiteral("SELECT count(*) FROM (SELECT ID FROM uCZYTL WHERE ID IN (%1, %2) FOR UPDATE) s")
                .arg(QString::number(reader[0]), QString::number(reader[1])),
            [&](CCzyt& desk, int n) {
                if (desk.LoadById(reader[n]) != Loaded::Row)
                    return 0;
                desk.SetKodRfid(QStringLiteral("0A1B2C3D"));
                const int saved = desk.Save();
                result[n] = desk.GetSaveResult();
                return saved;
            });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        // Either desk may win, so the holder is read from the table and the expected results
        // follow from it.
        const QString holder = f.db->scalar("SELECT NAZIM FROM uCZYTL WHERE KODRFID='\\x0a1b2c3d'::bytea");
        // Desk 0 saves Nowak: if he holds the card, desk 1 was refused, otherwise desk 0 was.
        const int refused = holder == QLatin1String("Nowak Jan") ? 1 : 0;
        // The refused desk gets 2, the same result as when the check before the transaction finds
        // the card.
        QCOMPARE(result[refused], 2);
        QCOMPARE(result[1 - refused], 0);
        QCOMPARE(f.count("SELECT count(*) FROM uCZYTL WHERE KODRFID IS NOT NULL"), 1);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().startsWith(
                     QStringLiteral("Inny czytelnik (%1) posiada już kod tej karty RFID!\n\nNie można zapisać czytelnika: ").arg(holder)),
                 qPrintable(boxes.texts().first()));
    }

    // A reader's save goes over what was stored since he was loaded (by the year-end promotion, the
    // default passwords, another desk): the fields this desk changed are written, the others stay as stored
    // and the librarian is told which; a field changed on both sides is overwritten only when the librarian
    // agrees; a reader deleted meanwhile is not brought back.
    void saveGoesOverWhatWasStoredMeanwhile_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("answer"); // to the question of a field changed on both sides; 0: none asked
        QTest::addColumn<int>("saved");
        QTest::addColumn<QString>("row"); // KLASA|TEL|ADRES|the password's first three letters|V
        QTest::addColumn<QString>("box"); // the last box
        // Shared ending of the boxes that only inform: the save went through and the other side's
        // changes stayed.
        const QString kept = QStringLiteral(".\n\nTe zmiany zachowano; zmiany z tego okna zapisano razem z nimi.");
        // The date in brackets is the DATAAM stored by the other desk. The promotion and the
        // default passwords have no date in their boxes.
        const QString both = QStringLiteral("Dane czytelnika zmieniono w międzyczasie na innym stanowisku (ostatnia zmiana: "
                                            "2026-12-10): telefon: 111.\n\nCzy zapisać zmiany z tego okna mimo to (zmiany z "
                                            "innego stanowiska w tych polach zostaną zastąpione)?");
        // The class 4b comes from the promotion and the phone from this desk. The empty fourth
        // part means the reader has no password.
        QTest::newRow("promotion") << "promotion" << 0 << 1 << "4b|555 000|Polna 1||1"
                                   << "Dane czytelnika zmieniono w międzyczasie na innym stanowisku: klasa: 4b" + kept;
        // For the password the box names the field only, whereas for the other fields it also
        // gives the new value.
        QTest::newRow("default passwords") << "passwords" << 0 << 1 << "3b|555 000|Polna 1|vey|1"
                                           << "Dane czytelnika zmieniono w międzyczasie na innym stanowisku: hasło" + kept;
        QTest::newRow("another desk, another field")
            << "address" << 0 << 1 << "3b|555 000|Leśna 2||1"
            << "Dane czytelnika zmieniono w międzyczasie na innym stanowisku (ostatnia zmiana: 2026-12-10): adres: Leśna 2" + kept;
        // Not answered (Enter on the question): its default button keeps the other desk's change.
        QTest::newRow("another desk, the same field, kept") << "phone" << 0 << 0 << "3b|111|Polna 1||1" << both;
        // The same question as in the case before, but after a Yes this desk's 555 000 replaces
        // the stored 111.
        QTest::newRow("another desk, the same field, overwritten") << "phone" << int(Vey::IDYES) << 1 << "3b|555 000|Polna 1||1" << both;
        // Deletion has cleared the phone, address and password and set V to 0; this desk's phone
        // number must not get into that row.
        QTest::newRow("deleted at another desk")
            << "deletion" << 0 << 0 << "3b||||0"
            << "Czytelnik został w międzyczasie usunięty na innym stanowisku.\n\nNie zapisano zmian.";
    }

    void saveGoesOverWhatWasStoredMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, answer);
        QFETCH(int, saved);
        QFETCH(QString, row);
        QFETCH(QString, box);
        const int id = f.reader("Nowak", "Jan", "3b");
        // Done before the desk loads the reader, so these values are the starting point against
        // which later changes are seen.
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET ADRES='Polna 1', DATAAM='2026-12-01' WHERE ID=%1").arg(id)));
        f.uds->Init();
        // This desk's reader dialog is open on him.
        CSQLConnection connection;
        connection.SetDSN(f.db->connectionString());
        QVERIFY(connection.Open());
        CCzyt desk(&connection);
        // The load has to come before the change below: had the desk read the row afterwards,
        // there would be nothing to merge.
        QVERIFY(desk.LoadById(id) == Loaded::Row);
        TestMessageBoxes boxes;
        if (meanwhile == "promotion") {
            // Replaces the current date, so that the promotion runs as if on 1 July 2027 whatever
            // the real day is.
            f.uds->m_today = [] { return QStringLiteral("2027-07-01"); };
            boxes.queueAnswer(Vey::IDYES);
            boxes.queueAnswer(Vey::IDYES);
            f.uds->Promocja();
            QCOMPARE(boxes.texts().last(), QStringLiteral("Promocja zakończona."));
        } else if (meanwhile == "passwords") {
            boxes.queueAnswer(Vey::IDYES);
            f.uds->GenerujHasla();
            QCOMPARE(boxes.texts().last(), QStringLiteral("Generowanie haseł zakończone."));
        } else if (meanwhile == "deletion") {
            boxes.queueAnswer(Vey::IDYES);
            CCzyt other;
            QCOMPARE(other.UsunCzytelnika(id), 1);
        } else {
            CCzyt other;
            QVERIFY(other.LoadById(id) == Loaded::Row);
            if (meanwhile == "address")
                other.SetAdres(QStringLiteral("Leśna 2"));
            else
                other.SetTel(QStringLiteral("111"));
            // Both sides set this date, to different values, yet the address case expects no
            // question: DATAAM is not treated as a field in conflict.
            other.SetDataAm(QStringLiteral("2026-12-10"));
            QCOMPARE(other.Save(), 1);
        }
        // Drops the boxes of the other side's work, so the first text left comes from this desk's
        // save.
        boxes.clear();
        if (answer)
            boxes.queueAnswer(answer);
        desk.SetTel(QStringLiteral("555 000"));
        desk.SetDataAm(QStringLiteral("2026-12-12"));
        QCOMPARE(desk.Save(), saved);
        // 8 covers both refusals, the one where the librarian keeps the other change and the one
        // where the reader is gone.
        QCOMPARE(desk.GetSaveResult(), saved ? 0 : 8);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT KLASA || '|' || TEL || '|' || ADRES || '|' || left(HASLO, 3) || '|' || V "
                                             "FROM uCZYTL WHERE ID=%1").arg(id)),
                 row);
        QVERIFY2(!boxes.texts().isEmpty() && boxes.texts().first() == box, qPrintable(boxes.texts().join("\n---\n")));
        if (saved) {
            // After a successful save this desk's date stands, also over the 2026-12-10 stored by
            // the other desk.
            QCOMPARE(f.db->scalar(QStringLiteral("SELECT DATAAM FROM uCZYTL WHERE ID=%1").arg(id)), QStringLiteral("2026-12-12"));
            QCOMPARE(desk.GetTel(), QStringLiteral("555 000"));
        }
    }

    // Two desks save one reader at once, each a field of its own: the second one waits for the first and
    // writes over what it stored, so both changes stay.
    void twoDesksSaveOneReader()
    {
        const int id = f.reader("Nowak", "Jan", "3b");
        f.uds->Init();
        SafeBoxes boxes;
        const DeskRace::Outcome o = DeskRace::Run(f.db->connectionString(),
                                                  QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1 FOR UPDATE").arg(id),
                                                  [&](CCzyt& desk, int n) {
                                                      if (desk.LoadById(id) != Loaded::Row)
                                                          return 0;
                                                      // The desks change different fields, so neither has
                                                      // to ask and both saves can succeed.
                                                      if (n == 0)
                                                          desk.SetTel(QStringLiteral("555 000"));
                                                      else
                                                          desk.SetAdres(QStringLiteral("Leśna 2"));
                                                      return desk.Save();
                                                  });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 2);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT TEL || '|' || ADRES FROM uCZYTL WHERE ID=%1").arg(id)),
                 QStringLiteral("555 000|Leśna 2"));
        // Only the desk that writes second finds a change it did not make and reports it. Which
        // desk that is stays open, so just the number of boxes is checked.
        QCOMPARE(boxes.texts().size(), 1);
    }

    void passwords()
    {
        const int id = f.reader("Nowak", "Jan", "3b");
        f.db->exec(QStringLiteral("UPDATE uCZYTL SET HASLO='%1' WHERE ID=%2").arg(MakePasswordDigest("x"), QString::number(id)));
        CCzyt c;
        QVERIFY(c.LoadById(id) == Loaded::Row);
        QCOMPARE(c.GetHaslo(), QStringLiteral("vey"));
        // Giving the placeholder back means "password unchanged". Without this rule, writing back
        // the text that was read would replace the real password.
        c.SetHaslo("vey");
        QCOMPARE(c.IsModified(), 0);
        // Only the exact placeholder is special: a longer password that begins with the same
        // letters is a real change.
        c.SetHaslo("veyabcdefg");
        QCOMPARE(c.Save(), 1);
        // Until the reader is loaded again the object returns the password as typed, not the
        // placeholder.
        QCOMPARE(c.GetHaslo(), QStringLiteral("veyabcdefg"));
        c.SetHaslo("");
        QCOMPARE(c.Save(), 1);
        // An empty password is stored as empty text and not as the digest of an empty text, so it
        // clears the password.
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID=%1").arg(id)), QString());
    }

    void classifiesCodes_data()
    {
        QTest::addColumn<QString>("code");
        // When true, the code is not tried as an inventory number.
        QTest::addColumn<bool>("noNumber");
        // 1 is a reader, 2 a copy found by barcode, 3 a copy found by inventory number, 0 nothing.
        QTest::addColumn<int>("kind");
        // Readers are looked up first: the same code also belongs to a copy, and the reader wins.
        QTest::newRow("reader barcode also a copy barcode") << "SAME" << false << 1;
        QTest::newRow("copy barcode") << "K-77" << false << 2;
        QTest::newRow("inventory number") << "5B" << false << 3;
        // The letter after the number may be in either case.
        QTest::newRow("inventory number, lower case") << "5b" << false << 3;
        QTest::newRow("inventory number not asked") << "5B" << true << 0;
        // It begins with digits like an inventory number but is not one here, so it must still be
        // tried as a barcode.
        QTest::newRow("unknown letters fall to barcode") << "12XYZ" << false << 2;
        // A withdrawn copy is not found by its number, though its row is still in the table.
        QTest::newRow("withdrawn copy") << "6B" << false << 0;
        QTest::newRow("copy withdrawn by its status") << "9B" << false << 0;
        QTest::newRow("copy in the register of losses, status 0") << "10B" << false << 0;
        // The apostrophe must reach the query as data; the code is simply not found.
        QTest::newRow("apostrophe") << "O'Neil" << false << 0;
        QTest::newRow("nothing") << "ZZZ" << false << 0;
    }

    void classifiesCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, noNumber);
        QFETCH(int, kind);
        f.reader("Nowak", "Jan", "3b", "SAME");
        f.copy("Pan Tadeusz", 5, "K-77");
        f.copy("Lalka", 7, "SAME");
        f.copy("Kordian", 8, "12XYZ");
        f.withdraw(f.copy("Potop", 6));
        // Either mark alone takes a copy out of the stock.
        const int byStatus = f.copy("Krzyżacy", 9);
        const int byRegister = f.copy("Quo vadis", 10);
        f.withdraw(byStatus);
        f.withdraw(byRegister);
        // Both copies were withdrawn in full, then each loses one mark: number 9 keeps only its
        // status, number 10 only its ZKS_UB_ID.
        QVERIFY(f.db->exec(QStringLiteral("UPDATE ZASOB SET ZKS_UB_ID = NULL WHERE ZAS_ID = %1; UPDATE ZASOB SET ZAS_STATUS = 0 "
                                          "WHERE ZAS_ID = %2").arg(QString::number(byStatus), QString::number(byRegister))));
        f.uds->Init();
        CCzyt c;
        QCOMPARE(c.FindInwKod(code, noNumber), kind);
        // DescribeCode has no switch for leaving out numbers, so it can agree with FindInwKod only
        // where the number is tried too.
        if (!noNumber) {
            QString a, b, d;
            QCOMPARE(c.DescribeCode(code, a, b, d), kind);
        }
    }

    void describesCodes()
    {
        f.reader("Nowak", "Jan", "3b", "R001");
        // The title lengths 60, 50 and 49 lie on both sides of the limit: from 50 characters on, a
        // title is cut to 47 plus three dots, which makes 50 again, and 49 stays whole.
        f.copy(QString(60, QChar('T')), 5, "K-77");
        f.copy(QString(50, QChar('U')), 6, "K-50");
        f.copy(QString(49, QChar('V')), 7, "K-49");
        f.uds->Init();
        CCzyt c;
        QString a, b, d;
        QCOMPARE(c.DescribeCode("R001", a, b, d), 1);
        // For a reader the second text is the name and the third the class; for a copy the first
        // is the inventory number and the third the title.
        QCOMPARE(b, QStringLiteral("Nowak Jan"));
        QCOMPARE(d, QStringLiteral("3b"));
        QCOMPARE(c.DescribeCode("K-77", a, b, d), 2);
        QCOMPARE(a, QStringLiteral("5B"));
        QCOMPARE(d, QString(47, QChar('T')) + "...");
        QCOMPARE(c.DescribeCode("K-50", a, b, d), 2);
        QCOMPARE(d, QString(47, QChar('U')) + "...");
        QCOMPARE(c.DescribeCode("K-49", a, b, d), 2);
        QCOMPARE(d, QString(49, QChar('V')));
        QCOMPARE(c.DescribeCode("5B", a, b, d), 3);
        QCOMPARE(c.DescribeCode("nope", a, b, d), 0);
    }

    // Declared among the slots so that it runs as a test; the body stands after the class.
    void deletionSeesLoanMadeMeanwhile();

    void deletesReaderWithoutLoansOnly()
    {
        const int a = f.reader("Nowak", "Jan", "3b", "R001");
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KODRFID='\\x0a1b2c3d'::bytea WHERE ID=%1").arg(a)));
        // This reader has the loan and must survive; the first one has none and can go.
        const int b = f.reader("Kowal", "Ewa", "3b");
        const int k = f.copy("Lalka", 1, "K1");
        f.db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '2026-01-15')").arg(QString::number(b), QString::number(k)));
        f.db->exec(QStringLiteral("INSERT INTO OPACUSR (ID, IDC, NAZIM, TTL, PROBY) VALUES (%1, 1, 'Nowak Jan', 0, 0)").arg(a));
        // His reservations (a current one of a periodical issue, a fulfilled one) and a reminder; another
        // reader's current reservation of the same issue.
        const int issue = f.issue("Świerszczyk", 3);
        const int other = f.copy("Potop", 2, "K2");
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uZAM (CZ_ID, WOL_ID, DT_ODB, GODZ, STATUS) VALUES "
                                          "(%1, %2, '2099-01-01', 12, 1), (%1, %3, '2026-01-01', 12, 2), "
                                          "(%4, %2, '2099-01-01', 12, 1); INSERT INTO uUPOM (CZ_ID, DT_UPOM) VALUES (%1, '2026-01-01')")
                               .arg(QString::number(a), QString::number(issue), QString::number(other), QString::number(b))));
        const QString available = QStringLiteral("SELECT zcz_ilosc_dost FROM czasopisma WHERE zas_id=%1").arg(issue);
        // 3 copies less the 2 current reservations, one for each reader, leaves 1; the fulfilled
        // reservation is for another title.
        QCOMPARE(f.count(available), 1);
        TestMessageBoxes boxes;
        CCzyt c;
        // The loan is found before any question is put: no answer is queued, and the refusal is
        // the only box.
        QCOMPARE(c.UsunCzytelnika(b), 0);
        QCOMPARE(boxes.texts(), QStringList{"Nie można usunąć czytelnika - ma wypożyczone książki."});
        QCOMPARE(f.count(QStringLiteral("SELECT V FROM uCZYTL WHERE ID=%1").arg(b)), 1);
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(c.UsunCzytelnika(a), 1);
        // The row stays but no longer says who the reader was: fixed words replace the name, NAZIM
        // becomes ŻŻ plus the id, V is 0, and barcode and card are null and so free for others.
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT NAZW || ' ' || IMIE || '|' || NAZIM || '|' || V || '|' || "
                                             "COALESCE(KOD, 'null') || '|' || COALESCE(KODRFID::text, 'null') FROM uCZYTL "
                                             "WHERE ID=%1").arg(a)),
                 QStringLiteral("Czytelnik Usunięty|ŻŻ%1|0|null|null").arg(a));
        QCOMPARE(f.count("SELECT count(*) FROM OPACUSR"), 0);
        // Only the deleted reader's current reservation changes, from 1 to 3. His fulfilled one
        // stays at 2 and the other reader's stays at 1.
        QCOMPARE(f.db->scalar("SELECT string_agg(CZ_ID || ':' || WOL_ID || ':' || STATUS, ',' ORDER BY CZ_ID, WOL_ID) FROM uZAM"),
                 QStringLiteral("%1:%2:3,%1:%3:2,%4:%2:1").arg(QString::number(a), QString::number(issue), QString::number(other), QString::number(b)));
        // With one reservation closed, 3 less 1 leaves 2 copies available.
        QCOMPARE(f.count(available), 2);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uUPOM WHERE V<>0 AND CZ_ID=%1").arg(a)), 0);
    }

    // The loans of the reader cannot be counted: nothing is deleted, and the user is told that the loans
    // could not be read rather than that there are some.
    void deletionRefusedWhenLoansCannotBeRead()
    {
        const int a = f.reader("Nowak", "Jan", "3b");
        // With the column renamed, any query for the reader's loans by CZ_ID fails, which is not
        // the same as finding none.
        QVERIFY(f.db->exec("ALTER TABLE uWYPOZ RENAME COLUMN CZ_ID TO CZ_ID_GONE"));
        TestMessageBoxes boxes;
        // The Yes is there on purpose: if a failed count were taken for no loans, the deletion
        // would go through and the checks below would catch it.
        boxes.queueAnswer(Vey::IDYES);
        CCzyt c;
        QCOMPARE(c.UsunCzytelnika(a), 0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać wypożyczeń czytelnika."), qPrintable(boxes.texts().first()));
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT NAZW || '|' || V FROM uCZYTL WHERE ID=%1").arg(a)), QStringLiteral("Nowak|1"));
    }
};

// A loan made at another desk while the deletion waits for the reader's row stops the deletion.
void TestReader::deletionSeesLoanMadeMeanwhile()
{
    const int a = f.reader("Nowak", "Jan", "3b");
    const int k = f.copy("Lalka", 1, "K1");
    // A second connection plays the other desk and keeps its transaction open while the deletion
    // runs.
    CSQLConnection desk;
    desk.SetDSN(f.db->connectionString());
    QVERIFY(desk.Open());
    QVERIFY(desk.BeginTrans());
    CSQLQuery q;
    q.SetConnection(&desk);
    q.SetCursorType(SQL_CURSOR_FORWARD_ONLY);
    QString out;
    // The shared lock on the reader's row is held until the commit, and the deletion has to wait
    // for it.
    QVERIFY(q.ExecScalarString(out, QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1 FOR SHARE").arg(a)));
    // Until the commit no other connection can see this loan, so a look at the loans made before
    // the wait finds none.
    QVERIFY(q.Execute(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '2026-01-15')")
                          .arg(QString::number(a), QString::number(k)), 1));
    q.Close();
    CSQLQuery mine;
    mine.SetConnection(&VeyApp().m_mainConnection);
    QString pid;
    // Names the server process of the main connection, which the deletion will use. It is read
    // before the thread starts, since afterwards that connection is busy.
    QVERIFY(mine.ExecScalarString(pid, "SELECT pg_backend_pid()"));
    TestMessageBoxes boxes;
    boxes.queueAnswer(Vey::IDYES);
    int result = -1;
    CCzyt c;
    // The deletion blocks until this thread commits, so it needs a thread of its own; called
    // directly, it would wait for ever.
    std::thread t([&] { result = c.UsunCzytelnika(a); });
    bool waiting = false;
    // Looks up to 200 times at 50 ms, about 10 seconds, until the server reports that the deletion
    // is waiting for a lock. Committing sooner could let it see the loan at its first look, and
    // the test would prove nothing.
    for (int i = 0; i < 200 && !waiting; ++i) {
        QTest::qWait(50);
        waiting = TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid=%1 AND "
                                                     "wait_event_type='Lock'").arg(pid)) == "1";
    }
    // Makes the loan visible and frees the reader's row in one step, so the waiting deletion goes
    // on and has to count the loans again.
    QVERIFY(desk.CommitTrans());
    t.join();
    desk.Close();
    // Checked only after the join, because a failing QVERIFY returns at once and a std::thread
    // destroyed while joinable ends the program.
    QVERIFY(waiting);
    QCOMPARE(result, 0);
    // The last box is compared because the question to the user may come before the refusal.
    QCOMPARE(boxes.texts().last(), QStringLiteral("Nie można usunąć czytelnika - ma wypożyczone książki."));
    // Name and V are joined, so "Nowak1" means that the reader is unchanged and still active.
    QCOMPARE(f.db->scalar(QStringLiteral("SELECT NAZW || V FROM uCZYTL WHERE ID=%1").arg(a)), QStringLiteral("Nowak1"));
}

QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
