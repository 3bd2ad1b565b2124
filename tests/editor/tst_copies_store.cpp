// The copies of a description on a real main database: next numbers, ranges added in one transaction,
// number and barcode clashes with a second workstation, prices and currencies, deleting copies under the
// refusal checks in one transaction, and periodical issues bound into volumes.
#include "editor/CopiesStore.h"
#include "editor/CopyEditSet.h"
#include "db/ChangedColumns.h"
#include "db/DeskCodes.h"
#include "db/SqlStatement.h"
#include "tests/support/CommitGate.h"
#include "tests/support/LockWait.h"
#include "tests/support/RowMeeting.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

class TestCopiesStore : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb::Fresh> m_db;
    int m_book = 0;
    int m_opis = 0;

    CSQLConnection* Conn() { return &m_db->connection(); }
    QString Scalar(const QString& sql) { return m_db->scalar(sql); }
    int Count(const QString& where) { return Scalar("SELECT count(*) FROM ZASOB WHERE " + where).toInt(); }
    BookCopyData Data()
    {
        BookCopyData d;
        d.descriptionId = m_opis;
        d.bookId = m_book;
        d.entryDate = QDate(2024, 3, 5);
        d.price = "12,50";
        d.callNumber = "821.1";
        return d;
    }
    int CopyId(int number) { return Scalar(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI = %1 AND ZAS_KSINW_ID = %2").arg(QString::number(number), QString::number(m_book))).toInt(); }
    int Reader() { return Scalar("INSERT INTO uCZYTL (NAZW, IMIE, KLASA, KOD) VALUES ('Nowak', 'Ala', '3a', 'R1') RETURNING ID").toInt(); }
    // Everything a delete may touch, as one text.
    QString Snapshot()
    {
        return Scalar("SELECT (SELECT count(*) FROM ZASOB) || '/' || (SELECT count(*) FROM uWYPOZ) || '/' || "
                      "(SELECT count(*) FROM uZAM) || '/' || (SELECT count(*) FROM uSTWYP) || '/' || "
                      "(SELECT count(*) FROM SKONTRUM)");
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        m_book = Scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('A', 'Szkolna') RETURNING KSINW_ID").toInt();
        QVERIFY(m_book > 0);
        m_opis = Scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES (10, 'Lalka', 'Prus') RETURNING OPIS_ID").toInt();
    }
    void cleanup() { m_db.reset(); }

    void nextNumberAndPrices()
    {
        CopiesStore store(Conn());
        QCOMPARE(store.NextNumber(m_book), 1);
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "41", msg, first), CopiesStore::AddResult::Added);
        QCOMPARE(store.AddCopies(Data(), "7", msg, first), CopiesStore::AddResult::Added);
        QVERIFY(m_db->exec("INSERT INTO UBYTEK (UB_NUMER) VALUES (1); UPDATE ZASOB SET ZAS_STATUS = 1, "
                           "ZKS_UB_ID = (SELECT max(UB_ID) FROM UBYTEK) WHERE ZAS_NRI = 7"));
        QCOMPARE(store.NextNumber(m_book), 42);
        QCOMPARE(Scalar("SELECT ZKS_CENA || '|' || ZKS_R_CENY || '|' || ZKS_DATA_WPS FROM ZASOB WHERE ZAS_NRI = 41"),
                 QString("12.50|1|2024-03-05"));
        // A number held by a withdrawn copy is refused before the insert.
        QCOMPARE(store.AddCopies(Data(), "7", msg, first), CopiesStore::AddResult::Conflict);
        QCOMPARE(msg, QString("Taki numer inwentarzowy już istnieje"));

        const struct {
            const char* typed;
            bool ok;
            const char* stored;
        } prices[] = {{"12,50", true, "12.50"}, {"", true, ""},       {"1,2,3", false, ""}, {"7", true, "7"},
                      {",5", true, ".5"},        {"12a", false, ""}, {"12345678901234", false, ""},
                      {"12,34", true, "12.34"},  {"12,345", false, ""}, {",125", false, ""}, {"12,", true, "12."}};
        for (const auto& p : prices) {
            QString stored;
            QCOMPARE(CopiesStore::StoredPrice(p.typed, stored), p.ok);
            QCOMPARE(stored, QString(p.stored));
        }
        QCOMPARE(CopiesStore::PriceCurrency(QDate(1994, 12, 31)), 0);
        QCOMPARE(CopiesStore::PriceCurrency(QDate(1995, 1, 1)), 1);
        bool cut = false;
        QCOMPARE(CopiesStore::TruncateBarcode(QString(151, 'x'), &cut).size(), 150);
        QVERIFY(cut);
    }

    void rangeOfCopies()
    {
        CopiesStore store(Conn());
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "10-12", msg, first), CopiesStore::AddResult::Added);
        QCOMPARE(first, QString("10"));
        QCOMPARE(Count("ZAS_OPIS_ID = " + QString::number(m_opis)), 3);
        QCOMPARE(Scalar("SELECT count(DISTINCT ZKS_CENA || ZKS_SYGNAT || ZKS_DATA_WPS) FROM ZASOB"), QString("1"));
        QCOMPARE(Scalar("SELECT string_agg(ZAS_BARCOD, ',' ORDER BY ZAS_NRI) FROM ZASOB"), QString(",,"));

        const struct {
            const char* text;
            CopiesStore::AddResult result;
            const char* message;
        } refused[] = {
            {"20-72", CopiesStore::AddResult::RangeTooLarge, "Przedział numerów jest za duży"},
            {"12-10", CopiesStore::AddResult::BadRange, "Podany zakres numerów jest niepoprawny"},
            {"0", CopiesStore::AddResult::OutOfRange, "Numer inwentarzowy spoza zakresu"},
            {"1000000", CopiesStore::AddResult::OutOfRange, "Numer inwentarzowy spoza zakresu"},
            // Every number of a range is held to the limits, 0 included.
            {"0-2", CopiesStore::AddResult::OutOfRange, "Numer inwentarzowy spoza zakresu"},
            {"8-11", CopiesStore::AddResult::Conflict, "Numer inwentarzowy w podanym zakresie jest już w bazie:10A"},
        };
        const int before = Count("TRUE");
        for (const auto& r : refused) {
            QCOMPARE(store.AddCopies(Data(), r.text, msg, first), r.result);
            QCOMPARE(msg, QString(r.message));
        }
        QCOMPARE(Count("TRUE"), before);
        QCOMPARE(store.AddCopies(Data(), "20-71", msg, first), CopiesStore::AddResult::Added);
        QCOMPARE(Count("ZAS_NRI BETWEEN 20 AND 71"), 52);
        QCOMPARE(store.AddCopies(Data(), "999999", msg, first), CopiesStore::AddResult::Added);

        // A barcode equal to a number of the range.
        BookCopyData d = Data();
        d.barcode = "101A";
        QCOMPARE(store.AddCopies(d, "100-102", msg, first), CopiesStore::AddResult::Conflict);
        QCOMPARE(msg, QString("Wprowadzony kod kreskowy powtarza się z numerem inwentarzowym w podanym zakresie:101A"));
        // A barcode typed before the range goes to its first copy only.
        d.barcode = "B-100";
        QCOMPARE(store.AddCopies(d, "100-102", msg, first), CopiesStore::AddResult::Added);
        QCOMPARE(Scalar("SELECT string_agg(ZAS_BARCOD, ',' ORDER BY ZAS_NRI) FROM ZASOB WHERE ZAS_NRI >= 100 AND ZAS_NRI < 200"),
                 QString("B-100,,"));
    }

    // A barcode that the lending desk reads as another copy's inventory number (the letter mark in any
    // case, leading zeros) is refused on every path that sets a barcode; the copy's own number is not
    // another's.
    void barcodeReadAsAnInventoryNumber_data()
    {
        QTest::addColumn<QString>("path"); // set, update (copy 11A), add (number), or the number's own copy
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("refusal"); // the message's beginning; empty: accepted
        const QString found = "Dla podanego kodu kreskowego istnieje książka o takim numerze inwentarzowym!";
        QTest::newRow("set, small letter") << "set" << "11" << "10a" << found;
        QTest::newRow("set, leading zero") << "set" << "11" << "010A" << found;
        QTest::newRow("set, own number") << "set" << "10" << "10a" << QString();
        QTest::newRow("update, small letter") << "update" << "11" << "10a" << found;
        QTest::newRow("add one, small letter") << "add" << "12" << "10a"
                                               << "Dla podanego kodu kreskowego istnieje taki numer inwentarzowy:";
        QTest::newRow("add one, its own number") << "add" << "30" << "30a"
                                                 << "Wprowadzony kod kreskowy powtarza się z numerem inwentarzowym";
        QTest::newRow("add a range, a number of it")
            << "add" << "20-25" << "22a" << "Wprowadzony kod kreskowy powtarza się z numerem inwentarzowym w podanym zakresie:22A";
    }
    void barcodeReadAsAnInventoryNumber()
    {
        QFETCH(QString, path);
        QFETCH(QString, number);
        QFETCH(QString, code);
        QFETCH(QString, refusal);
        CopiesStore store(Conn());
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "10-11", msg, first), CopiesStore::AddResult::Added);
        const QString before = Scalar("SELECT count(*) || '/' || COALESCE(string_agg(ZAS_BARCOD, ','), '') FROM ZASOB");
        bool stored = false;
        if (path == "add") {
            BookCopyData d = Data();
            d.barcode = code;
            stored = store.AddCopies(d, number, msg, first) == CopiesStore::AddResult::Added;
        } else if (path == "update") {
            BookCopyData d;
            int n = 0;
            QCOMPARE(store.LoadCopy(CopyId(number.toInt()), d, n), Loaded::Row);
            d.barcode = code;
            stored = store.UpdateCopy(CopyId(number.toInt()), d, msg);
        } else {
            stored = store.SetBarcode(CopyId(number.toInt()), code, msg);
        }
        if (refusal.isEmpty()) {
            QVERIFY2(stored, qPrintable(msg));
            return;
        }
        QVERIFY(!stored);
        QVERIFY2(msg.startsWith(refusal), qPrintable(msg));
        QCOMPARE(Scalar("SELECT count(*) || '/' || COALESCE(string_agg(ZAS_BARCOD, ','), '') FROM ZASOB"), before);
    }

    // A number that comes into a book after a barcode the lending desk reads as that number (leading
    // zeros, the letter mark in any case) is refused, alone and in a range: the desk would lend the new
    // copy for the barcode. A barcode the desk reads as another number, or as no number of a book, is none.
    void numberAfterABarcodeReadAsIt_data()
    {
        QTest::addColumn<QString>("mark"); // of the book: "A", or the main book's none
        QTest::addColumn<QString>("barcode"); // of copy 37
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("refusal"); // empty: added
        const QString one = "Dla danego numeru inwentarzowego istnieje taki kod kreskowy książki:";
        const QString range = "Dla danego numeru inwentarzowego z podanego zakresu istnieje taki kod kreskowy książki:";
        QTest::newRow("main book, leading zeros") << "" << "000150" << "150" << one + "150";
        QTest::newRow("leading zeros, small letter") << "A" << "0012a" << "12" << one + "12A";
        QTest::newRow("a range holding it") << "A" << "0012a" << "10-14" << range + "12A";
        QTest::newRow("main book, a range holding it") << "" << "000150" << "149-151" << range + "150";
        QTest::newRow("mark of no book") << "A" << "12Q" << "12" << QString();
        QTest::newRow("other digits") << "A" << "0120a" << "12" << QString();
        QTest::newRow("no mark, the book has one") << "A" << "0012" << "12" << QString();
    }
    void numberAfterABarcodeReadAsIt()
    {
        QFETCH(QString, mark);
        QFETCH(QString, barcode);
        QFETCH(QString, number);
        QFETCH(QString, refusal);
        if (mark.isEmpty())
            m_book = Scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE trim(KSINW_WYR_LIT) = ''").toInt();
        QVERIFY(m_book > 0);
        CopiesStore store(Conn());
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "37", msg, first), CopiesStore::AddResult::Added);
        QVERIFY2(store.SetBarcode(CopyId(37), barcode, msg), qPrintable(msg));
        const int before = Count("TRUE");
        const CopiesStore::AddResult result = store.AddCopies(Data(), number, msg, first);
        if (refusal.isEmpty()) {
            QVERIFY2(result == CopiesStore::AddResult::Added, qPrintable(msg));
            return;
        }
        QCOMPARE(result, CopiesStore::AddResult::Conflict);
        QCOMPARE(msg, refusal);
        QCOMPARE(Count("TRUE"), before);
    }

    // Two workstations at once: one sets a barcode the desk reads as number 12A while the other adds
    // copy 12 (alone, or in a range). The second waits for the first and then sees its barcode; and the
    // other way round.
    void numberAndBarcodeOnTwoWorkstations_data()
    {
        QTest::addColumn<bool>("barcodeFirst");
        QTest::addColumn<QString>("number");
        QTest::newRow("barcode first, one copy") << true << "12";
        QTest::newRow("barcode first, a range") << true << "11-13";
        QTest::newRow("number first") << false << "12";
    }
    void numberAndBarcodeOnTwoWorkstations()
    {
        QFETCH(bool, barcodeFirst);
        QFETCH(QString, number);
        CopiesStore store(Conn());
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "5", msg, first), CopiesStore::AddResult::Added);
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        CopiesStore other(&second);
        const QString pid = LockWait::BackendPid(*Conn());
        QVERIFY(!pid.isEmpty());
        QString error;
        if (barcodeFirst) {
            // The other workstation stands between its barcode's update and its commit.
            QVERIFY(second.BeginTrans());
            QVERIFY(other.LockBarcode("0012a"));
            QVERIFY(!other.IsBarcodeTaken("0012a", CopyId(5), msg));
            QVERIFY(Sql::Exec(&second, QString("UPDATE ZASOB SET ZAS_BARCOD = '0012a' WHERE ZAS_ID = %1").arg(CopyId(5)), &error));
            auto adding = std::async(std::launch::async, [&] { return store.AddCopies(Data(), number, msg, first); });
            QVERIFY(LockWait::AllWaiting({pid}));
            QVERIFY(second.CommitTrans());
            QCOMPARE(adding.get(), CopiesStore::AddResult::Conflict);
            QVERIFY2(msg.endsWith("istnieje taki kod kreskowy książki:12A"), qPrintable(msg));
            QCOMPARE(Count("ZAS_NRI BETWEEN 11 AND 13"), 0);
        } else {
            // The other workstation stands between its new copy's insert and its commit.
            QVERIFY(second.BeginTrans());
            QVERIFY(DeskCodes::Lock(&second, {DeskCodes::Number{12, "A"}}, &error));
            QVERIFY(Sql::Exec(&second,
                              QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_STATUS) VALUES (%1, %2, 12, 0)")
                                  .arg(QString::number(m_opis), QString::number(m_book)),
                              &error));
            auto setting = std::async(std::launch::async, [&] { return store.SetBarcode(CopyId(5), "0012a", msg); });
            QVERIFY(LockWait::AllWaiting({pid}));
            QVERIFY(second.CommitTrans());
            QVERIFY(!setting.get());
            QVERIFY2(msg.startsWith("Dla podanego kodu kreskowego istnieje książka o takim numerze inwentarzowym!"), qPrintable(msg));
            QCOMPARE(Scalar(QString("SELECT COALESCE(ZAS_BARCOD, '') FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(5))), QString());
        }
        second.Close();
    }

    // A range whose insert is refused half-way leaves nothing behind.
    void refusedInsertTakesBackTheRange()
    {
        QVERIFY(m_db->exec("CREATE FUNCTION refuse_12() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN IF NEW.ZAS_NRI = 12 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END$$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON ZASOB FOR EACH ROW EXECUTE FUNCTION refuse_12();"));
        CopiesStore store(Conn());
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "10-14", msg, first), CopiesStore::AddResult::Failed);
        QVERIFY(msg.startsWith("Błąd dodawania egzemplarza"));
        QCOMPARE(Count("TRUE"), 0);
    }

    // Another workstation takes a number (or a barcode) between the check and the insert.
    void clashWithSecondWorkstation()
    {
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        QVERIFY(second.BeginTrans());
        QString error;
        QVERIFY(Sql::Exec(&second,
                          QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD) VALUES (%1, %2, 6, 'K6')")
                              .arg(QString::number(m_opis), QString::number(m_book)),
                          &error));
        CopiesStore store(Conn());
        QString msg, first;
        auto adding = std::async(std::launch::async, [&] { return store.AddCopies(Data(), "5-7", msg, first); });
        QVERIFY(adding.wait_for(std::chrono::milliseconds(700)) == std::future_status::timeout);
        QVERIFY(second.CommitTrans());
        QCOMPARE(adding.get(), CopiesStore::AddResult::Clash);
        QCOMPARE(msg, QString("Numer inwentarzowy 6A został przed chwilą nadany na innym stanowisku.\n"
                              "Nie dodano żadnego egzemplarza."));
        QCOMPARE(Count("TRUE"), 1);

        // The barcode of a copy: the check sees it when committed, the unique index when not yet.
        QString message;
        QCOMPARE(store.AddCopies(Data(), "8", msg, first), CopiesStore::AddResult::Added);
        QVERIFY(!store.SetBarcode(CopyId(8), "K6", message));
        QVERIFY(message.startsWith("Ten kod kreskowy jest przypisany do książki\nNr inw.: 6A"));
        QVERIFY(second.BeginTrans());
        QVERIFY(Sql::Exec(&second, QString("UPDATE ZASOB SET ZAS_BARCOD = 'K9' WHERE ZAS_NRI = 6"), &error));
        auto setting = std::async(std::launch::async, [&] { return store.SetBarcode(CopyId(8), "K9", message); });
        QVERIFY(setting.wait_for(std::chrono::milliseconds(700)) == std::future_status::timeout);
        QVERIFY(second.CommitTrans());
        QVERIFY(!setting.get());
        QCOMPARE(message, QString("Kod kreskowy K9 został przed chwilą nadany innemu egzemplarzowi na innym stanowisku."));
        // Empty barcodes are many.
        QVERIFY(store.SetBarcode(CopyId(8), "", message));
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZAS_BARCOD = '' WHERE ZAS_NRI = 6"));
        // The reader's code.
        Reader();
        QVERIFY(!store.SetBarcode(CopyId(8), "R1", message));
        QCOMPARE(message, QString("Jest już taki kod kreskowy czytelnika!\nNazwisko,imię: Nowak Ala\nKlasa: 3a"));
        second.Close();
    }

    void deletingCopies()
    {
        CopiesStore store(Conn());
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "1-6", msg, first), CopiesStore::AddResult::Added);
        const int reader = Reader();
        QVERIFY(m_db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2024-01-01');"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2023-01-01');"
                                   "INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS) VALUES (%1, %3, 1);"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %3, '2023-01-01');"
                                   "INSERT INTO UBYTEK (UB_NUMER) VALUES (1);"
                                   "UPDATE ZASOB SET ZAS_STATUS = 1, ZKS_UB_ID = (SELECT max(UB_ID) FROM UBYTEK) WHERE ZAS_ID = %4;"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %4, '2023-01-01');"
                                   "INSERT INTO SKONTRUM_INFO DEFAULT VALUES;"
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID) VALUES ((SELECT max(SKI_ID) FROM SKONTRUM_INFO), %5);"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %6, '2023-01-01');"
                                   "INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS) VALUES (%1, %6, 2);")
                               .arg(QString::number(reader), QString::number(CopyId(1)), QString::number(CopyId(2)), QString::number(CopyId(3)), QString::number(CopyId(4)), QString::number(CopyId(5)))));
        const QString before = Snapshot();
        const struct {
            int number;
            CopiesStore::Refusal refusal;
            const char* message;
        } refused[] = {
            {1, CopiesStore::Refusal::Lent, "Egzemplarz jest udostępniony - nie można usunąć"},
            {2, CopiesStore::Refusal::Reserved, "Egzemplarz jest zamówiony - nie można usunąć"},
            {3, CopiesStore::Refusal::Withdrawn, "Egzemplarza będącego ubytkiem nie można skasować."},
            {4, CopiesStore::Refusal::Stocktaking, "Egzemplarza nie można skasować, gdyż jest objęty skontrum."},
        };
        for (const auto& r : refused) {
            QCOMPARE(store.CanDeleteCopy(CopyId(r.number)), r.refusal);
            QCOMPARE(CopiesStore::RefusalMessage(r.refusal), QString(r.message));
            // Agreeing to lose the history does not get past the checks.
            CopiesStore::Refusal why = CopiesStore::Refusal::None;
            QCOMPARE(store.DeleteCopy(CopyId(r.number), true, &why), CopiesStore::DeleteResult::Refused);
            QCOMPARE(why, r.refusal);
        }
        QCOMPARE(Snapshot(), before);
        // The history question answered No: nothing changes.
        QCOMPARE(store.CanDeleteCopy(CopyId(5)), CopiesStore::Refusal::None);
        QCOMPARE(store.DeleteCopy(CopyId(5), false), CopiesStore::DeleteResult::NeedsHistoryConsent);
        QCOMPARE(Snapshot(), before);
        // Yes: the copy goes with its history and its fulfilled reservation.
        QCOMPARE(store.DeleteCopy(CopyId(5), true), CopiesStore::DeleteResult::Deleted);
        QCOMPARE(Count(QString("ZAS_NRI = 5")), 0);
        QCOMPARE(Scalar("SELECT count(*) FROM uZAM WHERE STATUS = 2"), QString("0"));
        QCOMPARE(store.DeleteCopy(CopyId(6), false), CopiesStore::DeleteResult::Deleted);

        // A delete that the database refuses half-way keeps the history.
        QVERIFY(m_db->exec(QString("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2023-01-01');"
                                   "CREATE FUNCTION refuse_del() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN RAISE EXCEPTION 'refused'; END$$;"
                                   "CREATE TRIGGER refuse BEFORE DELETE ON ZASOB FOR EACH ROW EXECUTE FUNCTION refuse_del();")
                               .arg(QString::number(reader), QString::number(CopyId(4)))));
        QVERIFY(m_db->exec("DELETE FROM SKONTRUM"));
        const QString kept = Snapshot();
        QCOMPARE(store.DeleteCopy(CopyId(4), true), CopiesStore::DeleteResult::Failed);
        QCOMPARE(Snapshot(), kept);
    }

    // While a stocktaking is open, a copy with an entry in it is not deleted from the copy editor: by the
    // entry's copy, or by book and number in an entry made before the copies were kept. A closed
    // stocktaking's entries keep nothing from going.
    void deletionRefusedWhileInTheOpenStocktaking_data()
    {
        QTest::addColumn<QString>("entryCopy"); // the entry's copyid: "copy" or "NULL"
        QTest::addColumn<int>("status");        // the stocktaking's status
        QTest::addColumn<bool>("refused");
        QTest::newRow("open, the copy's entry") << "copy" << 0 << true;
        QTest::newRow("open, an entry by book and number") << "NULL" << 0 << true;
        QTest::newRow("closed") << "copy" << 1 << false;
    }
    void deletionRefusedWhileInTheOpenStocktaking()
    {
        QFETCH(QString, entryCopy);
        QFETCH(int, status);
        QFETCH(bool, refused);
        CopiesStore store(Conn());
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "1-2", msg, first), CopiesStore::AddResult::Added);
        const int copy = CopyId(2);
        QVERIFY(m_db->exec(QString("INSERT INTO HOLDINGCHECK (number, startdate, status) VALUES (1, '2026-11-02', %1);"
                                   "INSERT INTO HOLDINGCHECKENTRY (holdingcheckid, inventorybookid, inventorynumber, documenttype, "
                                   "status, copyid) SELECT max(id), %2, 2, 10, 1, %3 FROM HOLDINGCHECK")
                               .arg(QString::number(status), QString::number(m_book), entryCopy == "copy" ? QString::number(copy) : "NULL")));
        const CopiesStore::Refusal want = refused ? CopiesStore::Refusal::Stocktaking : CopiesStore::Refusal::None;
        QCOMPARE(store.CanDeleteCopy(copy), want);
        CopiesStore::Refusal why = CopiesStore::Refusal::None;
        QCOMPARE(store.DeleteCopy(copy, true, &why), refused ? CopiesStore::DeleteResult::Refused : CopiesStore::DeleteResult::Deleted);
        QCOMPARE(why, want);
        QCOMPARE(Count(QString("ZAS_ID = %1").arg(copy)), refused ? 1 : 0);
        QCOMPARE(Scalar("SELECT count(*) FROM HOLDINGCHECKENTRY"), QString("1"));
    }

    // A deletion in the copy editor and a stocktaking started at another workstation, in both orders (the
    // first held with its work done just before its commit): the second waits for the first; a copy deleted
    // first is not listed, a copy listed first is not deleted. Every copy of the book has one entry of the
    // open stocktaking and no entry names a copy that is gone.
    void deletionMeetsAStart_data()
    {
        QTest::addColumn<bool>("deletionFirst");
        QTest::newRow("the deletion first") << true;
        QTest::newRow("the start first") << false;
    }
    void deletionMeetsAStart()
    {
        QFETCH(bool, deletionFirst);
        CopiesStore store(Conn());
        QString msg, first;
        QCOMPARE(store.AddCopies(Data(), "1-3", msg, first), CopiesStore::AddResult::Added);
        const int copy = CopyId(2);
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        const QString here = LockWait::BackendPid(*Conn()), there = LockWait::BackendPid(other);
        CopiesStore::Refusal why = CopiesStore::Refusal::None;
        std::function<bool()> deletion = [&] { return store.DeleteCopy(copy, true, &why) != CopiesStore::DeleteResult::Failed; };
        std::function<bool()> start = [&] {
            int res = -1;
            return Sql::ScalarInt(&other,
                                  QString("SELECT res FROM vey_holdingcheck_init('2026-11-02', '', '%1', '', 1, 0, 0)").arg(m_book), res) &&
                   res == 0;
        };
        const QString met = deletionFirst ? CommitGate::InTurn(*m_db, "ZASOB", "DELETE", deletion, here, start, there)
                                          : CommitGate::InTurn(*m_db, "HOLDINGCHECK", "INSERT", start, there, deletion, here);
        QVERIFY2(met.isEmpty(), qPrintable(met));
        other.Close();
        QCOMPARE(why, deletionFirst ? CopiesStore::Refusal::None : CopiesStore::Refusal::Stocktaking);
        QCOMPARE(Count(QString("ZAS_ID = %1").arg(copy)), deletionFirst ? 0 : 1);
        const QString check = Scalar("SELECT id FROM HOLDINGCHECK WHERE status = 0");
        QCOMPARE(Scalar(QString("SELECT count(*) FROM ZASOB z WHERE z.ZAS_KSINW_ID = %1 AND (SELECT count(*) FROM HOLDINGCHECKENTRY e "
                                "WHERE e.holdingcheckid = %2 AND e.copyid = z.ZAS_ID) <> 1")
                            .arg(QString::number(m_book), check)),
                 QString("0"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM HOLDINGCHECKENTRY e WHERE e.holdingcheckid = %1 AND NOT EXISTS "
                                "(SELECT 1 FROM ZASOB z WHERE z.ZAS_ID = e.copyid)")
                            .arg(check)),
                 QString("0"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %1").arg(check)),
                 QString(deletionFirst ? "2" : "3"));
    }

    // Texts holding what looks like a placeholder ("%2", "%9", a "%" before a non-ASCII digit) are stored
    // and checked exactly as typed: remarks, call numbers, barcodes, issue numbers and volume texts.
    void textsAreStoredAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("%2 after the text") << QStringLiteral("50%2 off");
        QTest::newRow("%1 and %2") << QStringLiteral("%1 i %2");
        QTest::newRow("%9") << QStringLiteral("AB%9");
        QTest::newRow("non-ASCII digit") << QStringLiteral("nr %\u0662 %\u0661");
    }
    void textsAreStoredAsTyped()
    {
        QFETCH(QString, text);
        CopiesStore store(Conn());
        BookCopyData d = Data();
        d.remarks = text;
        d.callNumber = text;
        d.barcode = text;
        QString message, first;
        QCOMPARE(int(store.AddCopies(d, "7", message, first)), int(CopiesStore::AddResult::Added));
        const int copy = CopyId(7);
        const QString stored = "SELECT ZAS_UWAGI || '|' || ZKS_SYGNAT || '|' || ZAS_BARCOD FROM ZASOB WHERE ZAS_ID = " +
                               QString::number(copy);
        QCOMPARE(Scalar(stored), text + '|' + text + '|' + text);
        // The duplicate check looks for the barcode as typed.
        QVERIFY(store.IsBarcodeTaken(text, 0, message));

        d.remarks = text + " (2)";
        QVERIFY2(store.UpdateCopy(copy, d, message), qPrintable(message));
        QVERIFY2(store.SetBarcode(copy, text + "-b", message), qPrintable(message));
        QCOMPARE(Scalar(stored), text + " (2)|" + text + '|' + text + "-b");

        CopiesStore::Issue issue;
        issue.year = 2024;
        issue.serial = 3;
        issue.number = text;
        issue.volumeText = text;
        const int issueId = store.AddIssue(m_opis, issue, message);
        QVERIFY2(issueId > 0, qPrintable(message));
        CopiesStore::Issue loaded;
        QVERIFY(store.LoadIssue(issueId, loaded) == Loaded::Row);
        QCOMPARE(loaded.number, text);
        QCOMPARE(loaded.volumeText, text);
        issue.volumeText = text + " (2)";
        QVERIFY2(store.UpdateIssue(issueId, issue, loaded, message), qPrintable(message));
        QVERIFY(store.LoadIssue(issueId, loaded) == Loaded::Row);
        QCOMPARE(loaded.volumeText, text + " (2)");
    }

    // The currency of a price follows the entry date only when the date or the price is changed: a save
    // that changes something else keeps the currency the copy holds, also one its date would not give
    // (old data). Rows: the copy's currency and date, what is changed, and price|currency|date after.
    void currencyFollowsAChangedDateOrPriceOnly_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("old złoty after 1994, call mark") << "0" << "'2020-03-04'" << "call" << "12.50|0|2020-03-04";
        QTest::newRow("złoty before 1995, call mark") << "1" << "'1990-03-04'" << "call" << "12.50|1|1990-03-04";
        QTest::newRow("old złoty after 1994, remarks") << "0" << "'2020-03-04'" << "remarks" << "12.50|0|2020-03-04";
        QTest::newRow("old złoty after 1994, price") << "0" << "'2020-03-04'" << "price" << "30.00|1|2020-03-04";
        QTest::newRow("złoty, date before 1995") << "1" << "'2020-03-04'" << "date" << "12.50|0|1993-05-06";
        QTest::newRow("no date, price") << "NULL" << "NULL" << "price" << "30.00|<null>|<null>";
    }
    void currencyFollowsAChangedDateOrPriceOnly()
    {
        QFETCH(QString, currency);
        QFETCH(QString, date);
        QFETCH(QString, changed);
        CopiesStore store(Conn());
        QString message, first;
        QCOMPARE(store.AddCopies(Data(), "9", message, first), CopiesStore::AddResult::Added);
        const int copy = CopyId(9);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_R_CENY = %1, ZKS_DATA_WPS = %2 WHERE ZAS_ID = %3")
                               .arg(currency, date, QString::number(copy))));
        BookCopyData d;
        int number = 0;
        QCOMPARE(store.LoadCopy(copy, d, number), Loaded::Row);
        if (changed == "call")
            d.callNumber = "821.2";
        else if (changed == "remarks")
            d.remarks = "Nowa uwaga";
        else if (changed == "price")
            d.price = "30,00";
        else
            d.entryDate = QDate(1993, 5, 6);
        QVERIFY2(store.UpdateCopy(copy, d, message), qPrintable(message));
        QTEST(Scalar(QString("SELECT ZKS_CENA || '|' || COALESCE(CAST(ZKS_R_CENY AS varchar), '<null>') || '|' || "
                             "COALESCE(ZKS_DATA_WPS, '<null>') FROM ZASOB WHERE ZAS_ID = %1").arg(copy)),
              "expected");
    }

    void issuesBoundIntoVolume()
    {
        const int periodical =
            Scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (70, 'Świerszczyk') RETURNING OPIS_ID").toInt();
        CopiesStore store(Conn());
        QString msg;
        QList<int> issues;
        for (int serial = 1; serial <= 3; ++serial) {
            CopiesStore::Issue issue;
            issue.year = 2024;
            issue.serial = serial;
            issue.number = QString::number(serial);
            issues << store.AddIssue(periodical, issue, msg);
            QVERIFY2(issues.last() > 0, qPrintable(msg));
        }
        CopiesStore::Issue again;
        again.year = 2024;
        again.serial = 2;
        QCOMPARE(store.AddIssue(periodical, again, msg), -1);
        QCOMPARE(msg, QString("Ten numer egzemplarza już istnieje w bazie."));
        QCOMPARE(Scalar("SELECT string_agg(ZAS_NRI::text, ',' ORDER BY ZAS_NRI) FROM ZASOB WHERE ZAS_TYP = 1"), QString("1,2,3"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM zasob_czas WHERE ZAS_OPIS_ID = %1").arg(periodical)), QString("3"));

        BookCopyData volume = Data();
        volume.descriptionId = periodical;
        volume.periodicalVolume = true;
        volume.volume = "2024";
        QString first;
        QCOMPARE(store.AddCopies(volume, "5-7", msg, first), CopiesStore::AddResult::Added);
        const int volumeId = CopyId(5);
        QCOMPARE(Count("ZCZ_ISROCZNIK = 1"), 1);
        QVERIFY(store.BindIssues(volumeId, {issues[0], issues[1]}, msg));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM zasob_czas WHERE ZAS_OPIS_ID = %1").arg(periodical)), QString("1"));
        QCOMPARE(Count(QString("ZAS_RCZ_ID = %1").arg(volumeId)), 2);
        // An issue already bound is not bound again: nothing changes.
        QVERIFY(!store.BindIssues(volumeId, {issues[1], issues[2]}, msg));
        QCOMPARE(Count(QString("ZAS_RCZ_ID = %1").arg(volumeId)), 2);
        // A volume with issues is not deleted, not even by a statement of its own: the key holds it.
        QCOMPARE(store.DeleteCopy(volumeId, true), CopiesStore::DeleteResult::Refused);
        QVERIFY(!m_db->exec(QString("DELETE FROM ZASOB WHERE ZAS_ID = %1").arg(volumeId)));
        // Taken out of the volume shown: an issue another workstation bound into another volume meanwhile
        // stays there.
        QCOMPARE(store.AddCopies(volume, "9", msg, first), CopiesStore::AddResult::Added);
        const int otherVolume = CopyId(9);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_RCZ_ID = %1 WHERE ZAS_ID = %2").arg(QString::number(otherVolume), QString::number(issues[1]))));
        QVERIFY(store.UnbindIssues(volumeId, {issues[0], issues[1]}));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM zasob_czas WHERE ZAS_OPIS_ID = %1").arg(periodical)), QString("2"));
        QCOMPARE(Count(QString("ZAS_RCZ_ID = %1").arg(otherVolume)), 1);
        QVERIFY(store.UnbindIssues(otherVolume, {issues[1]}));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM zasob_czas WHERE ZAS_OPIS_ID = %1").arg(periodical)), QString("3"));
        // A volume listed in a stocktaking is refused like a book copy.
        QVERIFY(m_db->exec(QString("INSERT INTO SKONTRUM_INFO DEFAULT VALUES; INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID) "
                                   "VALUES ((SELECT max(SKI_ID) FROM SKONTRUM_INFO), %1)")
                               .arg(volumeId)));
        CopiesStore::Refusal why = CopiesStore::Refusal::None;
        QCOMPARE(store.DeleteCopy(volumeId, true, &why), CopiesStore::DeleteResult::Refused);
        QCOMPARE(why, CopiesStore::Refusal::Stocktaking);
        QVERIFY(m_db->exec("DELETE FROM SKONTRUM"));
        QCOMPARE(store.DeleteCopy(volumeId, true), CopiesStore::DeleteResult::Deleted);
    }

    // An issue out on loan or held by a current reservation is not bound into a volume, nor is anything
    // bound into a volume out on loan: the refusal is told and nothing is bound.
    void bindingRefusedWhileOut_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("issue lent") << "lent issue" << "Nie można oprawić w rocznik zeszytu, który jest wypożyczony.";
        QTest::newRow("issue reserved") << "reserved issue" << "Nie można oprawić w rocznik zeszytu, który jest zamówiony.";
        QTest::newRow("volume lent") << "lent volume" << "Wybrany rocznik jest wypożyczony!";
    }
    void bindingRefusedWhileOut()
    {
        QFETCH(QString, state);
        QFETCH(QString, refusal);
        const int periodical =
            Scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (70, 'Świerszczyk') RETURNING OPIS_ID").toInt();
        CopiesStore store(Conn());
        QString msg, first;
        QList<int> issues;
        for (int serial = 1; serial <= 2; ++serial) {
            CopiesStore::Issue issue;
            issue.year = 2024;
            issue.serial = serial;
            issue.number = QString::number(serial);
            issue.count = 2;
            issues << store.AddIssue(periodical, issue, msg);
            QVERIFY2(issues.last() > 0, qPrintable(msg));
        }
        BookCopyData volume = Data();
        volume.descriptionId = periodical;
        volume.periodicalVolume = true;
        volume.volume = "2024";
        QCOMPARE(store.AddCopies(volume, "5", msg, first), CopiesStore::AddResult::Added);
        const int volumeId = CopyId(5);
        const int reader = Reader();
        const int out = state == "lent volume" ? volumeId : issues[1];
        if (state == "reserved issue")
            QVERIFY(m_db->exec(QString("INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS) VALUES (%1, %2, 1)").arg(QString::number(reader), QString::number(out))));
        else
            QVERIFY(m_db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', "
                                       "'2026-01-15')").arg(QString::number(reader), QString::number(out))));
        QVERIFY(!store.BindIssues(volumeId, issues, msg));
        QCOMPARE(msg, refusal);
        QCOMPARE(Count("ZAS_RCZ_ID IS NOT NULL"), 0);
    }

    // Two workstations writing back one copy each over the copy as they read it, the second meeting what the
    // first committed. Each changed a field of its own: both changes stay and nobody is asked. Both changed
    // the same field: the second is asked and, answering No, keeps the first one's change (and is told how
    // to see it). A copy deleted meanwhile is not written and the librarian is told. Each writer of a copy's
    // row: the copies page of the description editor, the copy dialog of the inventory book and a
    // periodical's issue.
    void twoWorkstationsWritingOneCopy_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<bool>("sameField");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("kept");
        QTest::newRow("copies page, two fields") << 0 << false << "ZKS_CENA || '|' || ZKS_SYGNAT" << "20.00|Magazyn-7";
        QTest::newRow("copies page, one field") << 0 << true << "ZKS_CENA || '|' || ZKS_SYGNAT" << "20.00|821.1";
        QTest::newRow("copy dialog, two fields") << 1 << false << "ZKS_CENA || '|' || ZKS_SYGNAT" << "20.00|Magazyn-7";
        QTest::newRow("copy dialog, one field") << 1 << true << "ZKS_CENA || '|' || ZKS_SYGNAT" << "20.00|821.1";
        QTest::newRow("periodical issue, two fields") << 2 << false << "ZCZ_NUM_ZESZ || '|' || ZCZ_ROCZNIK" << "Nr 5|2024/25";
        QTest::newRow("periodical issue, one field") << 2 << true << "ZCZ_NUM_ZESZ || '|' || ZCZ_ROCZNIK" << "Nr 5|2024";
    }
    void twoWorkstationsWritingOneCopy()
    {
        QFETCH(int, writer);
        QFETCH(bool, sameField);
        QFETCH(QString, columns);
        QFETCH(QString, kept);
        CopiesStore store(Conn());
        QString message, first;
        int copy = 0;
        if (writer == 2) {
            CopiesStore::Issue issue;
            issue.year = 2024;
            issue.serial = 5;
            issue.number = "5";
            issue.volumeText = "2024";
            copy = store.AddIssue(m_opis, issue, message);
        } else {
            QCOMPARE(store.AddCopies(Data(), "7", message, first), CopiesStore::AddResult::Added);
            copy = CopyId(7);
        }
        QVERIFY(copy > 0);
        // What each workstation read, and what it changes: the first the price (the issue's number), the
        // second the call number (the volume), or the price (the number) as well.
        BookCopyData read;
        CopyEditValues values;
        CopiesStore::Issue loaded;
        int number = 0;
        QCOMPARE(store.LoadCopy(copy, read, number), Loaded::Row);
        QCOMPARE(CopyEditSet(Conn()).LoadCopy(copy, values), Loaded::Row);
        QCOMPARE(store.LoadIssue(copy, loaded), Loaded::Row);
        const auto write = [&](CSQLConnection* connection, int workstation, QString& said) {
            const bool second = workstation == 1 && !sameField;
            if (writer == 2) {
                CopiesStore::Issue issue = loaded;
                (second ? issue.volumeText : issue.number) = workstation == 0 ? "Nr 5" : second ? "2024/25" : "Nr 6";
                return CopiesStore(connection).UpdateIssue(copy, issue, loaded, said);
            }
            if (writer == 1) {
                CopyEditValues v = values;
                (second ? v.callNumber : v.price) = workstation == 0 ? "20,00" : second ? "Magazyn-7" : "30,00";
                return CopyEditSet(connection).SaveCopy(copy, v, values, true, false, said) == CopyEditSet::SaveResult::Saved;
            }
            BookCopyData d = read;
            (second ? d.callNumber : d.price) = workstation == 0 ? "20,00" : second ? "Magazyn-7" : "30,00";
            return CopiesStore(connection).UpdateCopy(copy, d, said);
        };
        // The question left to its default button (Enter) keeps the other workstation's change.
        TestMessageBoxes boxes;
        QString said[2];
        const RowMeeting::Outcome met = RowMeeting::RunInTurn(
            m_db->connectionString(), QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID = %1 FOR UPDATE").arg(copy),
            [&](CSQLConnection& connection, int n) { return write(&connection, n, said[n]) ? 1 : 0; });
        QCOMPARE(Scalar(QString("SELECT %1 FROM ZASOB WHERE ZAS_ID = %2").arg(columns, QString::number(copy))), kept);
        QVERIFY(met.met);
        if (!sameField) {
            QCOMPARE(boxes.texts(), QStringList());
            QCOMPARE(met.succeeded, 2);
            return;
        }
        QCOMPARE(met.succeeded, 1);
        QCOMPARE(boxes.count(), 2);
        QVERIFY2(boxes.texts().first().startsWith("Egzemplarz został zmieniony na innym stanowisku po jego otwarciu ("),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(Vey::DefaultAnswer(boxes.shown().constFirst().flags), int(Vey::IDNO));
        QCOMPARE(boxes.texts().last(), ChangedColumns::kNotSaved);
        QCOMPARE(said[1], QString());

        // Yes writes over the first change knowingly.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        QVERIFY2(write(Conn(), 1, said[1]), qPrintable(said[1]));
        QCOMPARE(boxes.count(), 1);

        // A copy deleted at another workstation is not written, and that is said.
        QVERIFY(m_db->exec(QString("DELETE FROM ZASOB WHERE ZAS_ID = %1").arg(copy)));
        boxes.clear();
        QVERIFY(!write(Conn(), 0, said[0]));
        QCOMPARE(said[0], CopiesStore::kCopyDeletedElsewhere);
        QCOMPARE(Count("true"), 0);
    }

    // Two workstations write the same field of several copies at the same moment over the copies as both read
    // them, meeting at each copy in turn: the rows are held from the compare to the write, so the second
    // finds the first's value and is stopped by the clash (naming that field for every copy), never writing
    // over the first unasked. The several copies' dialog holds the copies itself before this; the writer
    // holds them all the same, for any caller.
    void twoWorkstationsWritingSeveralCopies_data()
    {
        QTest::addColumn<int>("met");
        for (int i = 0; i < 3; ++i)
            QTest::addRow("meeting at copy %d of 3", i + 1) << i;
    }
    void twoWorkstationsWritingSeveralCopies()
    {
        QFETCH(int, met);
        CopiesStore store(Conn());
        QString message, first;
        QCOMPARE(store.AddCopies(Data(), "7-9", message, first), CopiesStore::AddResult::Added);
        const QList<int> ids{CopyId(7), CopyId(8), CopyId(9)};
        const QStringList columns{QStringLiteral("ZKS_SYGNAT")};
        QHash<int, StoredColumns> read;
        for (int id : ids)
            QCOMPARE(read[id].Read(Conn(), "ZASOB", "ZAS_ID", id, columns), Loaded::Row);
        QMap<int, QStringList> clashing[2];
        const RowMeeting::Outcome o = RowMeeting::RunInTurn(
            m_db->connectionString(), QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID = %1 FOR UPDATE").arg(ids[met]),
            [&](CSQLConnection& workstation, int n) {
                ChangedColumns set;
                set.Set("ZKS_SYGNAT", true, n == 0 ? "'821 A'" : "'821 B'");
                QList<int> gone;
                return set.WriteRows(&workstation, "ZASOB", "ZAS_ID", ids, read, &clashing[n], &gone) == ChangedColumns::Result::Written
                           ? 1
                           : 0;
            });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        QCOMPARE(Scalar(QString("SELECT string_agg(ZKS_SYGNAT, '|' ORDER BY ZAS_ID) FROM ZASOB WHERE ZAS_ID IN (%1, %2, %3)")
                            .arg(QString::number(ids[0]), QString::number(ids[1]), QString::number(ids[2]))),
                 QString("821 A|821 A|821 A"));
        QCOMPARE(clashing[1].keys(), ids);
        for (int id : ids)
            QCOMPARE(clashing[1].value(id), columns);
    }
};

QTEST_GUILESS_MAIN(TestCopiesStore)
#include "tst_copies_store.moc"
