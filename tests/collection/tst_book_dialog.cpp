// The inventory-book dialog on a real main database: the checks of OK, what is written, the main book
// and a book with withdrawn copies, and a write that fails (reported, the dialog stays open).
#include "CollectionTestCase.h"

#include "collection/CInventoryBookDlg.h"
#include "collection/InventoryBookRecord.h"
#include "db/SqlStatement.h"
#include "editor/CopiesStore.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>

#include <future>

class TestBookDialog : public CollectionTestCase {
    Q_OBJECT
private:
    // A shown dialog for a new book (bookId 0) or the book.
    std::unique_ptr<CInventoryBookDlg> Open(int bookId = 0)
    {
        auto dlg = std::make_unique<CInventoryBookDlg>();
        dlg->m_pConnection = Conn();
        dlg->m_bNew = bookId == 0 ? 1 : 0;
        dlg->m_nBookId = bookId;
        dlg->show();
        return dlg;
    }

private slots:
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "  " << "B" << "Brak nazwy księgi inwentarzowej!";
        QTest::newRow("no mark") << "Druga" << " " << "Brak wyróżnika literowego księgi inwentarzowej!";
        QTest::newRow("blank inside the mark") << "Druga" << "A B" << "Wyróżnik literowy nie moze zawierać spacji!";
        QTest::newRow("name taken, blanks at the ends") << " Główna " << "G"
                                                        << "Księga inwentarzona o podanej nazwie już istnieje, proszę "
                                                           "podać inną nazwę księgi!";
        QTest::newRow("name taken, other case") << "GŁÓWNA" << "G"
                                                << "Księga inwentarzona o podanej nazwie już istnieje, proszę "
                                                   "podać inną nazwę księgi!";
        QTest::newRow("mark taken") << "Trzecia" << "z"
                                    << "Księga inwentarzona o podanym wyróżniku już istnieje, proszę podać inny "
                                       "wyróżnik literowy!";
        // A number with such a mark reads at the desk as another copy's number: "152" is the main book's.
        QTest::newRow("mark a digit") << "Druga" << "2" << InventoryBookRecord::kMarkOfLetters;
        QTest::newRow("mark a sign and a letter") << "Druga" << ".B" << InventoryBookRecord::kMarkOfLetters;
        QTest::newRow("mark a minus and a digit") << "Druga" << "-1" << InventoryBookRecord::kMarkOfLetters;
        QTest::newRow("mark a letter and a digit") << "Druga" << "B1" << InventoryBookRecord::kMarkOfLetters;
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, mark);
        QFETCH(QString, message);
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('Z', 'Zbiory')"));
        TestMessageBoxes boxes;
        auto dlg = Open();
        QCOMPARE(dlg->windowTitle(), QString("Nowa księga inwentarzowa"));
        QCOMPARE(dlg->LastNumberEdit()->text(), QString("0"));
        QCOMPARE(dlg->ValueEdit()->text(), QString("0,00"));
        dlg->NameEdit()->setText(name);
        dlg->MarkEdit()->setText(mark);
        dlg->accept();
        QCOMPARE(boxes.texts(), QStringList{message});
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->result(), 0);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM KSIEGA_INW"), QString("2"));
    }

    void newBookWritten()
    {
        TestMessageBoxes boxes;
        auto dlg = Open();
        dlg->NameEdit()->setText("Druga");
        dlg->MarkEdit()->setText("B ");
        dlg->LastNumberEdit()->setText("17");
        dlg->ValueEdit()->setText("12,5");
        dlg->CountCheck()->setChecked(true);
        dlg->accept();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(m_db->scalar("SELECT KSINW_WYR_LIT || '|' || KSINW_OST_UB || '|' || KSINW_WRT_UB || '|' || KSINW_SUM_RU "
                              "|| '|' || KSINW_NUM FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'"),
                 QString("B|17|12.50|1|2"));
    }

    // A changed book cannot take another book's letter mark, in the dialog nor past it; its own mark
    // stays its own.
    void changedBookKeepsItsMarkItsOwn()
    {
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('Z', 'Zbiory'), ('Y', 'Inna')"));
        const int other = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Inna'").toInt();
        TestMessageBoxes boxes;
        auto dlg = Open(other);
        dlg->MarkEdit()->setText("z");
        dlg->accept();
        QCOMPARE(boxes.texts(), QStringList{"Księga inwentarzona o podanym wyróżniku już istnieje, proszę podać inny "
                                            "wyróżnik literowy!"});
        QCOMPARE(dlg->result(), 0);
        QVERIFY(!m_db->exec(QString("UPDATE KSIEGA_INW SET KSINW_WYR_LIT = 'z' WHERE KSINW_ID = %1").arg(other)));
        boxes.clear();
        dlg->MarkEdit()->setText("y");
        dlg->accept();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(m_db->scalar(QString("SELECT KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(other)), QString("y"));
    }

    // The mark's field takes letters only; a book of an older library whose mark is not letters is
    // refused until its mark is changed, then written.
    void markIsLettersOnly()
    {
        TestMessageBoxes boxes;
        auto dlg = Open();
        dlg->MarkEdit()->setFocus();
        QTest::keyClicks(dlg->MarkEdit(), "2.b-C1 ");
        QCOMPARE(dlg->MarkEdit()->text(), QString("bC"));
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('2', 'Stara')"));
        const int old = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Stara'").toInt();
        auto edit = Open(old);
        QCOMPARE(edit->MarkEdit()->text(), QString("2"));
        edit->ValueEdit()->setText("5,00");
        edit->accept();
        QCOMPARE(boxes.texts(), QStringList{InventoryBookRecord::kMarkOfLetters});
        QCOMPARE(edit->result(), 0);
        boxes.clear();
        edit->MarkEdit()->setText("S");
        edit->accept();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(edit->result(), int(QDialog::Accepted));
        QCOMPARE(m_db->scalar(QString("SELECT KSINW_WYR_LIT || '|' || KSINW_WRT_UB FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(old)),
                 QString("S|5.00"));
    }

    // A mark changed under existing codes: the barcode "150X" of copy 37B, or a reader's code, would be
    // read at the desk as the number 150X of book C's copy 150 once C's mark is "X". The change is refused
    // and names them; a copy's own barcode, a copy withdrawn and a change of the letter case only are not
    // in the way.
    void markChangeUnderExistingCodes_data()
    {
        QTest::addColumn<QString>("code");    // the code stored
        QTest::addColumn<QString>("holder");  // "B37", "C150" (a copy of that book), "C150w" (withdrawn), "reader"
        QTest::addColumn<QString>("newMark");
        QTest::addColumn<QString>("named");   // the code as named in the refusal, empty when the change is written
        QTest::newRow("another copy's barcode") << "150X" << "B37" << "X" << "150X (egzemplarz 37B)";
        QTest::newRow("zeros and small letters") << "0150x" << "B37" << "X" << "0150x (egzemplarz 37B)";
        QTest::newRow("a blank before the mark") << "150 X" << "B37" << "x" << "150 X (egzemplarz 37B)";
        QTest::newRow("a reader's code") << "150X" << "reader" << "X" << "150X (czytelnik Nowak Jan)";
        QTest::newRow("the copy's own barcode") << "150X" << "C150" << "X" << "";
        QTest::newRow("a withdrawn copy's number") << "150X" << "C150w" << "X" << "";
        QTest::newRow("letter case only") << "150c" << "B37" << "C" << "";
        QTest::newRow("another number") << "151X" << "B37" << "X" << "";
    }
    void markChangeUnderExistingCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, holder);
        QFETCH(QString, newMark);
        QFETCH(QString, named);
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Druga'), ('c', 'Trzecia')"));
        const int b = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        const int c = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Trzecia'").toInt();
        AddCopies(b, 37, 37);
        AddCopies(c, 150, 150);
        if (holder == "reader")
            QVERIFY(m_db->exec(QString("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, KOD) VALUES ('Nowak', 'Jan', "
                                       "'Nowak Jan', '3a', '', '%1')").arg(code)));
        else
            QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_BARCOD = '%1' WHERE ZAS_KSINW_ID = %2")
                                   .arg(code, QString::number(holder == "B37" ? b : c))));
        if (holder == "C150w")
            QVERIFY(m_db->exec(QString("INSERT INTO UBYTEK (UB_ID, UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (1, 1, 1, '2020-01-01');"
                                       "UPDATE ZASOB SET ZKS_UB_ID = 1, ZAS_STATUS = 1, ZAS_BARCOD = NULL WHERE ZAS_KSINW_ID = %1;"
                                       "UPDATE ZASOB SET ZAS_BARCOD = '%2' WHERE ZAS_KSINW_ID = %3")
                                   .arg(QString::number(c), code, QString::number(b))));
        TestMessageBoxes boxes;
        auto dlg = Open(c);
        dlg->MarkEdit()->setText(newMark);
        dlg->accept();
        const QString stored = m_db->scalar(QString("SELECT KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(c));
        if (named.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList());
            QCOMPARE(dlg->result(), int(QDialog::Accepted));
            QCOMPARE(stored, newMark);
            return;
        }
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith(QString("Nie można zmienić wyróżnika literowego na \"%1\"").arg(newMark)),
                 qPrintable(boxes.texts().first()));
        QVERIFY2(boxes.texts().first().contains("\n" + named + "\n"), qPrintable(boxes.texts().first()));
        QCOMPARE(dlg->result(), 0);
        QVERIFY(dlg->isVisible());
        QCOMPARE(stored, QString("c"));
    }

    // Two workstations at once: one sets the barcode "150X" on copy 37B while the other changes book C's
    // mark to "X". The second waits for the first and then sees what it saved: the mark change is refused
    // naming the barcode, or the barcode is refused as the number 150X.
    void markChangeAndBarcodeOnTwoWorkstations_data()
    {
        QTest::addColumn<bool>("barcodeFirst");
        QTest::newRow("barcode first") << true;
        QTest::newRow("mark first") << false;
    }
    void markChangeAndBarcodeOnTwoWorkstations()
    {
        QFETCH(bool, barcodeFirst);
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Druga'), ('C', 'Trzecia')"));
        const int b = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        const int c = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Trzecia'").toInt();
        AddCopies(b, 37, 37);
        AddCopies(c, 150, 150);
        const int copy37 = m_db->scalar(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_KSINW_ID = %1").arg(b)).toInt();
        InventoryBookFields read;
        QVERIFY(InventoryBookRecord(Conn()).Load(c, read) == Loaded::Row);
        InventoryBookFields fields = read;
        fields.mark = "X";
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        const QString pid = LockWait::BackendPid(*Conn());
        QVERIFY(!pid.isEmpty());
        QVERIFY(second.BeginTrans());
        if (barcodeFirst) {
            // The other workstation stands between its barcode's update and its commit.
            CopiesStore other(&second);
            QString msg, error;
            QVERIFY(other.LockBarcode("150X"));
            QVERIFY(!other.IsBarcodeTaken("150X", copy37, msg));
            QVERIFY(Sql::Exec(&second, QString("UPDATE ZASOB SET ZAS_BARCOD = '150X' WHERE ZAS_ID = %1").arg(copy37), &error));
            InventoryBookRecord record(Conn());
            auto changing = std::async(std::launch::async, [&] { return record.Save(fields, false, c, read); });
            QVERIFY(LockWait::AllWaiting({pid}));
            QVERIFY(second.CommitTrans());
            QVERIFY(!changing.get());
            QVERIFY(record.Refused());
            QVERIFY2(record.Error().contains("\n150X (egzemplarz 37B)\n"), qPrintable(record.Error()));
            QCOMPARE(m_db->scalar(QString("SELECT KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(c)), QString("C"));
        } else {
            // The other workstation stands between its mark's update and its commit.
            InventoryBookRecord other(&second);
            QVERIFY2(other.Save(fields, false, c, read), qPrintable(other.Error()));
            CopiesStore store(Conn());
            QString msg;
            auto setting = std::async(std::launch::async, [&] { return store.SetBarcode(copy37, "150X", msg); });
            QVERIFY(LockWait::AllWaiting({pid}));
            QVERIFY(second.CommitTrans());
            QVERIFY(!setting.get());
            QVERIFY2(msg.startsWith("Dla podanego kodu kreskowego istnieje książka o takim numerze inwentarzowym!"), qPrintable(msg));
            QCOMPARE(m_db->scalar(QString("SELECT COALESCE(ZAS_BARCOD, '') FROM ZASOB WHERE ZAS_ID = %1").arg(copy37)), QString());
        }
        second.Close();
    }

    void failedWriteKeepsDialogOpen()
    {
        QVERIFY(m_db->exec("CREATE FUNCTION refuse_write() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'write refused'; END$$;"
                           "CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON KSIEGA_INW "
                           "FOR EACH ROW EXECUTE FUNCTION refuse_write();"));
        TestMessageBoxes boxes;
        auto dlg = Open();
        dlg->NameEdit()->setText("Druga");
        dlg->MarkEdit()->setText("B");
        dlg->accept();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Błąd zapisu księgi inwentarzowej!"));
        QVERIFY(boxes.texts().first().contains("write refused"));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->result(), 0);
        QCOMPARE(dlg->NameEdit()->text(), QString("Druga"));
        // A value that is not a number fails the same way, on a changed book as well.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON KSIEGA_INW"));
        boxes.clear();
        auto edit = Open(MainBook());
        edit->ValueEdit()->setText("abc");
        edit->accept();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Błąd zapisu księgi inwentarzowej!"));
        QCOMPARE(edit->result(), 0);
    }

    void mainBookAndWithdrawnCopies()
    {
        TestMessageBoxes boxes;
        auto dlg = Open(MainBook());
        QCOMPARE(dlg->windowTitle(), QString("Modyfikacja księgi inwentarzowej"));
        QCOMPARE(dlg->NameEdit()->text(), QString("Główna"));
        QVERIFY(!dlg->NameEdit()->isEnabled());
        QVERIFY(!dlg->MarkEdit()->isEnabled());
        QVERIFY(!dlg->LastNumberEdit()->isReadOnly());
        dlg->ValueEdit()->setText("3,25");
        dlg->accept();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(m_db->scalar("SELECT KSINW_WRT_UB || '|' || KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID = " +
                              QString::number(MainBook())),
                 QString("3.25|"));

        AddCopies(MainBook(), 1, 1);
        QVERIFY(m_db->exec("INSERT INTO UBYTEK (UB_ID, UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (1, 1, 1, '2020-01-01');"
                           "UPDATE ZASOB SET ZKS_UB_ID = 1, ZAS_STATUS = 1"));
        auto withdrawn = Open(MainBook());
        QVERIFY(withdrawn->LastNumberEdit()->isReadOnly());
    }

    // Two workstations open one book. One sets the value and the last number of the earlier withdrawals
    // and saves; the other, opened before that save, changes only the name and saves after it: the value
    // and the last number stay as the first one saved them (the withdrawal numbers go on from there). A
    // save of nothing changed writes nothing; a book deleted meanwhile is told as such.
    void saveKeepsAnotherWorkstationsFields()
    {
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA, KSINW_OST_UB, KSINW_WRT_UB) VALUES "
                           "('B', 'Druga', 3, 1.50)"));
        const int b = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        TestMessageBoxes boxes;
        auto first = Open(b);
        auto other = std::make_unique<CInventoryBookDlg>();
        other->m_pConnection = &second;
        other->m_bNew = 0;
        other->m_nBookId = b;
        other->show();
        QCOMPARE(other->ValueEdit()->text(), QString("1,50"));
        first->ValueEdit()->setText("120,00");
        first->LastNumberEdit()->setText("45");
        first->accept();
        QCOMPARE(first->result(), int(QDialog::Accepted));
        other->NameEdit()->setText("Druga zmieniona");
        other->accept();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(other->result(), int(QDialog::Accepted));
        const QString row = QString("SELECT KSINW_NAZWA || '|' || KSINW_WYR_LIT || '|' || KSINW_OST_UB || '|' || KSINW_WRT_UB "
                                    "|| '|' || xmin::text FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(b);
        const QString saved = m_db->scalar(row);
        QVERIFY2(saved.startsWith("Druga zmieniona|B|45|120.00|"), qPrintable(saved));
        // Nothing changed: the row is not written.
        auto unchanged = Open(b);
        unchanged->accept();
        QCOMPARE(unchanged->result(), int(QDialog::Accepted));
        QCOMPARE(m_db->scalar(row), saved);
        // Deleted meanwhile: not written, and the reason told.
        auto gone = Open(b);
        QVERIFY(Sql::Exec(&second, QString("DELETE FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(b)));
        gone->ValueEdit()->setText("7,00");
        gone->accept();
        QCOMPARE(gone->result(), 0);
        QCOMPARE(boxes.texts(), QStringList{"Błąd zapisu księgi inwentarzowej!\n\n" + InventoryBookRecord::kBookGone});
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(b)), QString("0"));
        other.reset();
        second.Close();
    }
};

QTEST_MAIN(TestBookDialog)
#include "tst_book_dialog.moc"
