// The readers list offscreen: its layouts, the barcode box, the card messages and the open-reader marks.
#include "CircFixture.h"
#include "DeskTyping.h"
#include "circulation/CCardLibrary.h"
#include "circulation/CCzyt.h"
#include "circulation/CLstCzyt.h"
#include "circulation/COpenReaderMarks.h"
#include "circulation/CReaderDlg.h"
#include "circulation/CReaderPages.h"
#include "circulation/CUDSWindows.h"
#include "circulation/DeskKeys.h"
#include "circulation/CVEYRFIDThread.h"
#include "db/CSQLConnection.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

class TestReadersList : public QObject {
    Q_OBJECT
    CircFixture f;
    QList<QPair<int, QString>> loanCards; // (reader, code) of every loan card run
    QList<int> loanCardCopies;            // the copy each loan card was run for (0 none)

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        f.settings.m_bSockets = 1;
        f.settings.m_nReturnMode = 0;
        // The log folder of the program (card events are logged).
        QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME") + "/Korfin/VEY Lumetra/LOG");
        loanCards.clear();
        loanCardCopies.clear();
        CLstCzyt::s_runLoanCard = [this](QWidget*, int reader, CUDS*, const QString& code, int copy) {
            loanCards.append({reader, code});
            loanCardCopies.append(copy);
        };
    }
    void cleanup()
    {
        CLstCzyt::s_runLoanCard = nullptr;
        CCardLibrary::s_readCard = nullptr;
        f.tearDown();
    }

    void layouts_data()
    {
        QTest::addColumn<bool>("byClass");
        QTest::addColumn<int>("schoolType");
        QTest::addColumn<QString>("firstTitle");
        QTest::addColumn<int>("idColumn");
        QTest::newRow("by name, one school") << false << 0 << "Nazwisko" << 5;
        QTest::newRow("by name, group") << false << 1 << "Nazwisko" << 6;
        QTest::newRow("by class, one school") << true << 0 << "Klasa" << 5;
        QTest::newRow("by class, group") << true << 1 << "Szkoła" << 6;
    }
    void layouts()
    {
        QFETCH(bool, byClass);
        QFETCH(int, schoolType);
        QFETCH(QString, firstTitle);
        QFETCH(int, idColumn);
        f.settings.m_nSchoolType = schoolType;
        const int id = f.reader("Nowak", "Jan", "3B");
        CLstCzyt list;
        list.resize(800, 500);
        list.m_byClass->setChecked(byClass);
        list.SetLayout();
        QCOMPARE(list.m_grid->m_columns.value(0).m_title, firstTitle);
        QCOMPARE(list.GetCurrentReaderId(), id);
        QCOMPARE(list.Layout().idColumn, idColumn);
        QVERIFY(list.m_data->isEnabled() && list.m_card->isEnabled());
        const QString search = list.GetReaderSearchText(id);
        QCOMPARE(search, byClass ? (schoolType ? QStringLiteral(" 3B Nowak Jan") : QStringLiteral("3B Nowak Jan"))
                                 : QStringLiteral("Nowak Jan"));
    }

    // Deleting a reader without loans takes him off the list at once.
    void deletedReaderLeavesTheList()
    {
        f.reader("Adamska", "Ewa", "3B");
        f.reader("Nowak", "Jan", "3B");
        CLstCzyt list;
        list.resize(800, 500);
        list.SetLayout();
        list.m_grid->FindText("Nowak Jan");
        QCOMPARE(list.m_grid->GetCellText(0, list.m_grid->GetCurRow()).trimmed(), QStringLiteral("Nowak"));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        list.DeleteReader();
        QCOMPARE(f.count("SELECT COUNT(*) FROM uCZYTL WHERE V=1"), 1);
        QCOMPARE(list.m_grid->GetRowCount(), 1);
        QCOMPARE(list.m_grid->GetCellText(0, 0).trimmed(), QStringLiteral("Adamska"));
    }

    void openedOnceFromTheMenu()
    {
        QMdiArea area;
        area.resize(1000, 700);
        f.uds->Windows().m_mdiArea = [&area] { return &area; };
        f.uds->OpenReadersList();
        QMdiSubWindow* first = f.uds->Windows().m_readersList;
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QStringLiteral("Lista czytelników"));
        QVERIFY(qobject_cast<CLstCzyt*>(first->widget()));
        f.uds->OpenReadersList();
        QCOMPARE(f.uds->Windows().m_readersList.data(), first);
        QCOMPARE(area.subWindowList().size(), 1);
        f.uds->CloseCirculationWindows();
        f.uds->m_closeWindows = [this] { f.uds->Windows().CloseAll(); };
        f.uds->CloseCirculationWindows();
        QTRY_VERIFY(!f.uds->Windows().m_readersList);
        f.uds->OpenReadersList();
        QVERIFY(f.uds->Windows().m_readersList);
        QCOMPARE(area.subWindowList().size(), 1);
    }

    void barcodeBox()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B", "12345");
        const int ewa = f.reader("Kowal", "Ewa", "2A");
        const int copy = f.copy("Lalka", 77, "99001");
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        // A scanned reader code typed on the grid lands in the barcode box, letters in the search box.
        // Each key to the control that has the keyboard when it comes, as the platform delivers them.
        list.m_grid->setFocus();
        for (char digit : QByteArray("12345"))
            QTest::keyClick(list.focusWidget(), digit);
        QCOMPARE(list.m_barcode->text(), QStringLiteral("12345"));
        QTest::keyClick(list.m_barcode, Qt::Key_Return);
        QCOMPARE(loanCards.value(0), qMakePair(jan, QString()));
        list.m_grid->setFocus();
        QTest::keyClicks(list.m_grid, "K");
        QCOMPARE(list.m_grid->SearchBox()->text().left(1), QStringLiteral("K"));

        // Unknown code.
        list.m_barcode->setText("55555");
        list.OnBarcodeEnter();
        QVERIFY(boxes.anyContains("Nie ma takiego numeru inwentarzowego lub kodu kreskowego."));
        // A copy not on loan, alternative return on.
        f.settings.m_nReturnMode = 1;
        list.m_barcode->setText("99001");
        list.OnBarcodeEnter();
        QVERIFY(boxes.anyContains("Ta pozycja nie jest wypożyczona."));
        // On loan: the borrower's card opens with the copy's inventory number.
        CCzyt c;
        QVERIFY(c.Wypoz("99001", ewa));
        loanCards.clear();
        loanCardCopies.clear();
        list.OnBarcodeEnter();
        QCOMPARE(loanCards.value(0), qMakePair(ewa, QStringLiteral("77B")));
        QCOMPARE(loanCardCopies.value(0), copy);
        // Alternative return off: the copy is returned at once and the borrower's card opens.
        f.settings.m_nReturnMode = 0;
        loanCards.clear();
        boxes.queueAnswer(Vey::IDYES);
        list.OnBarcodeEnter();
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(copy)), 0);
        QCOMPARE(loanCards.value(0), qMakePair(ewa, QString()));
        // Alternative return on and the look-up of the loan fails: that is what the librarian is told.
        f.settings.m_nReturnMode = 1;
        QVERIFY(f.db->exec("ALTER TABLE uWYPOZ RENAME COLUMN CZ_ID TO CZ_ID_GONE"));
        boxes.clear();
        loanCards.clear();
        list.OnBarcodeEnter();
        QCOMPARE(boxes.texts(), QStringList{"Nie można sprawdzić, czy pozycja jest wypożyczona."});
        QVERIFY(loanCards.isEmpty());
    }

    // A code scanned into the readers list is run alone: it is not joined to the code run before it (a
    // copy returned, a copy not on loan, a code of nothing, a reader's code), whatever has the keyboard and
    // however fast the keys come. The two codes joined are the barcode of another pupil's copy, which
    // stays lent; the copy scanned is returned.
    void scannedCodeIsRunAlone_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("fast");
        for (const char* first : {"12", "5", "77", "99"})
            for (const char* holder : {"as left", "grid", "barcode field", "search field"})
                for (bool fast : {true, false})
                    QTest::newRow(qPrintable(QString("after %1, %2, %3").arg(first, holder, fast ? "scanner" : "a key at a time")))
                        << QString(first) << QString(holder) << fast;
    }
    void scannedCodeIsRunAlone()
    {
        QFETCH(QString, first);
        QFETCH(QString, holder);
        QFETCH(bool, fast);
        TestMessageBoxes boxes;
        const int ewa = f.reader("Kowal", "Ewa", "2A", "99");
        const int ola = f.reader("Nowak", "Ola", "2A");
        const int jan = f.reader("Zając", "Jan", "2A");
        f.copy("Lalka", 1, "12");
        const int scanned = f.copy("Potop", 2, "34");
        f.copy("Quo vadis", 3, "5");
        const int joined = f.copy("Krzyżacy", 4, first + "34");
        f.uds->Init();
        CCzyt c;
        QCOMPARE(c.Wypoz("12", ewa), 1);
        QCOMPARE(c.Wypoz("34", ola), 1);
        QCOMPARE(c.Wypoz(first + "34", jan), 1);
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        list.m_grid->setFocus();
        DeskTyping::Type(list, first, fast);
        // The first code did what it does: the copy returned and the borrower's card opened, the copy not
        // on loan or the unknown code refused, the reader's card opened.
        if (first == "12" || first == "99")
            QCOMPARE(loanCards.value(0).first, ewa);
        else
            QVERIFY(!boxes.texts().isEmpty());
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ WHERE WOL_ID IN (SELECT ZAS_ID FROM ZASOB WHERE ZAS_BARCOD='12')"),
                 first == "12" ? 0 : 1);
        if (holder == "grid")
            list.m_grid->setFocus();
        else if (holder == "barcode field")
            list.m_barcode->setFocus();
        else if (holder == "search field")
            list.m_grid->SearchBox()->setFocus();
        DeskTyping::Type(list, "34", fast);
        QVERIFY2(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(joined)) == 1,
                 qPrintable("the copy of " + first + "34 was returned"));
        QVERIFY2(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(scanned)) == 0,
                 qPrintable("the copy scanned is still lent; boxes: " + boxes.texts().join(" | ")));
    }

    // The question a scanned code raises (the return of the copy) takes no part of the next code scanned
    // while it is open: a letter of it does not answer the question, nor a blank, and the rest of it does
    // not come after the box as a code of its own ("012", the barcode of another pupil's copy). The
    // program's own message box; the keys come as a slow scanner types them.
    void scanWhileAQuestionIsOpenRunsNoOtherCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("a letter of Nie") << "N0012";
        QTest::newRow("a letter of Tak") << "T0012";
        QTest::newRow("a blank") << "A 012";
    }
    void scanWhileAQuestionIsOpenRunsNoOtherCode()
    {
        QFETCH(QString, code);
        const int ewa = f.reader("Kowal", "Ewa", "2A");
        const int ola = f.reader("Nowak", "Ola", "2A");
        f.copy("Lalka", 1, "55");
        const int other = f.copy("Potop", 2, "012");
        f.uds->Init();
        {
            TestMessageBoxes quiet;
            CCzyt c;
            QCOMPARE(c.Wypoz("55", ewa), 1);
            QCOMPARE(c.Wypoz("012", ola), 1);
        }
        DeskTyping::ProgramBoxes boxes(1500);
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        list.m_grid->setFocus();
        QVERIFY(DeskTyping::ScanDuringTheQuestion(list, "55", code));
        QVERIFY2(boxes.texts.value(0).startsWith("Czy z konta czytelnika Kowal Ewa"), qPrintable(boxes.texts.join(" | ")));
        QVERIFY2(!boxes.texts.join(" | ").contains("Potop"), qPrintable("the rest of " + code + " was run: " + boxes.texts.join(" | ")));
        QCOMPARE(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(other)), 1);
    }

    // A second copy's code scanned while the first one's question is open: the scanner's Enter does not
    // answer the question; the librarian's Enter does, and the second code is then run in its turn (its
    // own question asked, here answered No).
    void scanUnderAQuestionWaitsForTheAnswer()
    {
        const int ewa = f.reader("Kowal", "Ewa", "2A");
        const int first = f.copy("Lalka", 1, "55");
        const int second = f.copy("Potop", 2, "56");
        f.uds->Init();
        {
            TestMessageBoxes quiet;
            CCzyt c;
            QCOMPARE(c.Wypoz("55", ewa), 1);
            QCOMPARE(c.Wypoz("56", ewa), 1);
        }
        DeskTyping::ProgramBoxes boxes(2500);
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        list.m_grid->setFocus();
        int typedFirst = 0, typedNext = 0;
        const int keysFirst = DeskTyping::TypeTimed(list, "55", 20, &typedFirst);
        const int keysNext = DeskTyping::TypeTimed(list, "56", 20, &typedNext, 300);
        // The librarian's Enter, to whatever window has the keyboard then.
        bool pressed = false;
        QTimer::singleShot(900, [&] {
            if (QWindow* w = DeskTyping::KeyboardWindow(list)) {
                DeskTyping::Deliver(w, {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")});
                DeskTyping::Deliver(w, {QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")});
            }
            pressed = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(typedFirst == keysFirst && typedNext == keysNext && pressed, 10000);
        // The second code's question, once the first is answered, and its answer (the box closed as Esc).
        (void)QTest::qWaitFor([&] { return boxes.texts.size() >= 2; }, 6000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        QVERIFY2(boxes.texts.value(0).contains("Lalka") && boxes.texts.value(1).contains("Potop"),
                 qPrintable(boxes.texts.join(" | ")));
        QCOMPARE(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(first)), 0);
        QCOMPARE(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(second)), 1);
    }

    // Keys kept while a window of the desk opened that no control of the desk can take (another window has
    // the keyboard) are refused whole after a while; a code refused part-way is refused to its end: the
    // rest of it, typed on after the refusal while the readers list has the keyboard again, is not read as
    // a code of its own ("11", another copy's inventory number, returned).
    void restOfARefusedCodeIsRefusedWithIt()
    {
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        const int ewa = f.reader("Kowal", "Ewa", "2A");
        const int eleven = f.copy("Lalka", 11, "11");
        f.uds->Init();
        {
            TestMessageBoxes quiet;
            CCzyt c;
            QCOMPARE(c.Wypoz("11", ewa), 1);
        }
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        QDialog other;
        auto* field = new QLineEdit(&other);
        other.show();
        QApplication::setActiveWindow(&other);
        field->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        const auto type = [](QWidget& window, const QString& text, bool enter) {
            QList<QList<DeskTyping::Key>> keys = DeskTyping::KeysOf(text);
            if (!enter)
                keys.removeLast();
            for (const QList<DeskTyping::Key>& one : keys)
                for (const DeskTyping::Key& k : one)
                    DeskTyping::Deliver(window.windowHandle(), k);
        };
        {
            // A code of four digits begun while a window of the desk opens.
            DeskKeys::Buffer::Hold opening;
            type(other, "47", false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(boxes.anyContains(DeskKeys::Buffer::kRefused), 6000);
        other.hide();
        QApplication::setActiveWindow(&list);
        list.m_barcode->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        type(list, "11", true);
        QTest::qWait(100);
        QCOMPARE(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(eleven)), 1);
        QVERIFY2(loanCards.isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(boxes.texts(), QStringList{DeskKeys::Buffer::kRefused});
    }

    // A code that begins with a letter, scanned while the readers list's grid or its name search has the
    // keyboard: the letters go to the name search, and its Enter runs the code as the barcode field does
    // (a reader's card opened, a copy returned); a name stays a name search.
    void codeWithALetterFirstIsRun_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("holder");
        for (const char* holder : {"grid", "search field"}) {
            QTest::newRow(qPrintable(QString("a reader's code, %1").arg(holder))) << "A4711" << QString(holder);
            QTest::newRow(qPrintable(QString("a copy's barcode, %1").arg(holder))) << "B4712" << QString(holder);
            QTest::newRow(qPrintable(QString("a name, %1").arg(holder))) << "Kowal" << QString(holder);
        }
    }
    void codeWithALetterFirstIsRun()
    {
        QFETCH(QString, code);
        QFETCH(QString, holder);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        const int jan = f.reader("Nowak", "Jan", "3B", "A4711");
        const int ewa = f.reader("Kowal", "Ewa", "2A");
        const int copy = f.copy("Lalka", 7, "B4712");
        f.uds->Init();
        {
            TestMessageBoxes quiet;
            CCzyt c;
            QCOMPARE(c.Wypoz("B4712", ewa), 1);
        }
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        if (holder == "grid")
            list.m_grid->setFocus();
        else
            list.m_grid->SearchBox()->setFocus();
        DeskTyping::Type(list, code, false);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        const int lent = f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(copy));
        if (code == "A4711") {
            QCOMPARE(loanCards, (QList<QPair<int, QString>>{{jan, QString()}}));
            QCOMPARE(lent, 1);
        } else if (code == "B4712") {
            QCOMPARE(loanCards, (QList<QPair<int, QString>>{{ewa, QString()}}));
            QCOMPARE(lent, 0);
        } else {
            QCOMPARE(loanCards, (QList<QPair<int, QString>>{}));
            QCOMPARE(lent, 1);
            QCOMPARE(list.GetCurrentReaderId(), ewa);
        }
    }

    // The alternative return reads a scanned code as the desk reads it on every path: a blank or a sign
    // between the number and the letter mark, leading zeros, either letter case. The borrower's card opens
    // with the copy's number, for that copy.
    void alternativeReturnReadsTheCodeAsTheDesk_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("a blank before the mark") << "150 B";
        QTest::newRow("a sign before the mark") << "150-B";
        QTest::newRow("zeros, small letter") << "0150b";
        QTest::newRow("as printed") << "150B";
    }
    void alternativeReturnReadsTheCodeAsTheDesk()
    {
        QFETCH(QString, code);
        const int ewa = f.reader("Kowal", "Ewa", "2A");
        const int copy = f.copy("Lalka", 150);
        f.uds->Init();
        CCzyt c;
        QVERIFY(c.Wypoz("150B", ewa));
        f.settings.m_nReturnMode = 1;
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        TestMessageBoxes boxes;
        list.m_barcode->setText(code);
        list.OnBarcodeEnter();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(loanCards.value(0), qMakePair(ewa, QStringLiteral("150B")));
        QCOMPARE(loanCardCopies.value(0), copy);
    }

    // A scanned reader code whose reader cannot be read whole: the list says so, not that the code
    // belongs to no reader, and opens no loan card. The server fails the read of the reader's row
    // (every column of it) while the look-up of the code alone still answers.
    void barcodeOfAReaderNotRead()
    {
        TestMessageBoxes boxes;
        f.reader("Nowak", "Jan", "3B", "12345");
        QVERIFY(f.db->exec("CREATE FUNCTION nie_do_odczytu(id int) RETURNS int LANGUAGE plpgsql IMMUTABLE AS $$ BEGIN "
                           "RAISE EXCEPTION 'odczyt wstrzymany'; END $$;"
                           "ALTER TABLE uCZYTL RENAME TO uczytl_dane;"
                           "CREATE VIEW uCZYTL AS SELECT *, nie_do_odczytu(ID) AS wstrzymany FROM uczytl_dane"));
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        loanCards.clear();
        boxes.clear();
        list.m_barcode->setText("12345");
        list.OnBarcodeEnter();
        QVERIFY(f.db->exec("DROP VIEW uCZYTL; ALTER TABLE uczytl_dane RENAME TO uCZYTL"));
        QVERIFY2(boxes.texts().contains(QStringLiteral("Nie udało się odczytać czytelnika o kodzie kreskowym 12345.")),
                 qPrintable(boxes.texts().join(" | ")));
        QVERIFY(!boxes.anyContains(QStringLiteral("nie jest przypisany")));
        QVERIFY(loanCards.isEmpty());
    }

    void cardMessages()
    {
        TestMessageBoxes boxes;
        // Two readers of one name: the card opens the loan card of its own reader.
        const int first = f.reader("Nowak", "Jan", "1A");
        const int second = f.reader("Nowak", "Jan", "2A");
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KODRFID='\\xa1b2c3d4'::bytea WHERE ID=%1").arg(second)));
        Q_UNUSED(first);
        CardRead card;
        card.uid = QByteArray::fromHex("a1b2c3d4");
        CLstCzyt list;
        list.resize(800, 500);
        list.m_byClass->setChecked(true);
        list.SetLayout();
        CCardMessageHub::Instance().Dispatch(int(CardMsg::Id(CardMsg::Inserted)), 0, 1, card);
        QCOMPARE(loanCards.size(), 1);
        QCOMPARE(loanCards[0].first, second);
        QCOMPARE(list.GetCurrentReaderId(), second);
        QCOMPARE(list.m_grid->m_sortColumn, list.Layout().sortColumn);
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 0);

        // An unknown card: asked, then the new reader's dialog opens with the card code.
        card.uid = QByteArray::fromHex("0b0c0d0e");
        QString shownCode;
        bool clearEnabled = false;
        list.m_runReaderDialog = [&](CReaderDlg& dlg) {
            dlg.OnInitDialog();
            shownCode = dlg.m_dataPage->m_cardCode->text();
            clearEnabled = dlg.m_dataPage->m_clearCard->isEnabled();
            return int(QDialog::Rejected);
        };
        boxes.queueAnswer(Vey::IDYES);
        CCardMessageHub::Instance().Dispatch(int(CardMsg::Id(CardMsg::Inserted)), 0, 1, card);
        QVERIFY(boxes.anyContains("Nie ma czytelnika z takim kodem RFID"));
        QCOMPARE(shownCode, QStringLiteral("0B0C0D0E"));
        QVERIFY(clearEnabled);
        QVERIFY(list.m_readerDlg->m_cardCode.isEmpty());

        // While the reader dialog is open, the dialog gets the card.
        card.uid = QByteArray::fromHex("a1b2c3d4");
        loanCards.clear();
        boxes.clear();
        list.m_runReaderDialog = [&](CReaderDlg& dlg) {
            dlg.OnInitDialog();
            dlg.show();
            CCardMessageHub::Instance().Dispatch(int(CardMsg::Id(CardMsg::Inserted)), 0, 1, card);
            dlg.hide();
            return int(QDialog::Rejected);
        };
        list.RunReaderDialog(first);
        QVERIFY(loanCards.isEmpty());
        QVERIFY(boxes.anyContains("posiada już kod tej karty RFID!"));

        // Service events: their boxes and icons; an error only goes to the log, but for a card refused
        // for its kind (a blank contact card while contactless cards are read), which is told.
        boxes.clear();
        CCardMessageHub& hub = CCardMessageHub::Instance();
        hub.Dispatch(int(CardMsg::Id(CardMsg::ServiceInactive)), 0, 3, CardRead());
        hub.Dispatch(int(CardMsg::Id(CardMsg::UnknownCard)), 0, 3, CardRead());
        hub.Dispatch(int(CardMsg::Id(CardMsg::Error)), 0x8010001D, 3, CardRead());
        hub.Dispatch(int(CardMsg::Id(CardMsg::Removed)), 0, 3, CardRead());
        QVERIFY2(boxes.count() == 2, qPrintable(boxes.texts().join('|')));
        QVERIFY(boxes.shown()[0].text.startsWith("Usługa kart elektronicznych została zatrzymana!"));
        QVERIFY(boxes.shown()[0].flags & Vey::MB_ICONINFORMATION);
        QCOMPARE(boxes.shown()[1].flags & 0xF0u, unsigned(Vey::MB_ICONERROR));
        hub.Dispatch(int(CardMsg::Id(CardMsg::Error)), 0x8010000C, 17, CardRead());
        QCOMPARE(boxes.texts().value(2), QStringLiteral("Nieznany format karty elektronicznej!"));
        QCOMPARE(boxes.shown().value(2).flags & 0xF0u, unsigned(Vey::MB_ICONERROR));

        // A contactless card that gave no UID: told, no reader looked up, no new reader offered.
        boxes.clear();
        loanCards.clear();
        hub.Dispatch(int(CardMsg::Id(CardMsg::Inserted)), 0, 21, CardRead());
        QCOMPARE(boxes.texts(), QStringList{"Nieznany format karty elektronicznej!"});
        QVERIFY(loanCards.isEmpty());
    }

    void cardThreadKeepsMessages()
    {
        // Messages before the main window exists, and while the reader is switched off, are kept in order.
        CVEYRFIDThread thread;
        QObject receiver;
        QList<int> got;
        thread.Post(CardMsg::Id(CardMsg::ServiceActive), 0, 1);
        thread.Post(0x1234, 0, 0); // not a card message: dropped
        thread.Post(CardMsg::Id(CardMsg::Inserted), 0, 2);
        QCoreApplication::processEvents();
        thread.SetTarget(&receiver,
                         [&got](int message, quintptr, qintptr, const CardRead&) { got.append(CardMsg::Kind(unsigned(message))); });
        QTRY_COMPARE(got, (QList<int>{CardMsg::ServiceActive, CardMsg::Inserted}));
        thread.Suspend();
        thread.Post(CardMsg::Id(CardMsg::Removed), 0, 3);
        thread.Post(CardMsg::Id(CardMsg::Inserted), 0, 4);
        QCoreApplication::processEvents();
        QCOMPARE(got.size(), 2);
        thread.Resume();
        QTRY_COMPARE(got, (QList<int>{CardMsg::ServiceActive, CardMsg::Inserted, CardMsg::Removed, CardMsg::Inserted}));
    }

    // Two cards tapped one after the other while the desk is busy: each message carries its own card, so
    // each opens the loan card of its own reader (the card service meanwhile holds the later card only).
    void eachTapIsItsOwnCard()
    {
        TestMessageBoxes boxes;
        const int nowak = f.reader("Nowak", "Jan", "1A");
        const int kowalski = f.reader("Kowalski", "Adam", "1A");
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KODRFID='\\x0a0a0a0a'::bytea WHERE ID=%1;"
                                          "UPDATE uCZYTL SET KODRFID='\\x0b0b0b0b'::bytea WHERE ID=%2")
                               .arg(QString::number(nowak), QString::number(kowalski))));
        CLstCzyt list;
        list.resize(800, 500);
        CVEYRFIDThread thread;
        QObject mainWindow;
        thread.SetTarget(&mainWindow, [](int message, quintptr wParam, qintptr lParam, const CardRead& card) {
            CCardMessageHub::Instance().Dispatch(message, wParam, lParam, card);
        });
        CardRead held;
        CCardLibrary::s_readCard = [&held] { return held; };
        // The library posts on its own thread; the desk handles the messages later.
        for (const char* uid : {"0a0a0a0a", "0b0b0b0b"}) {
            held.uid = QByteArray::fromHex(uid);
            thread.Post(CardMsg::Id(CardMsg::Inserted), 0, 21);
            thread.Post(CardMsg::Id(CardMsg::Removed), 0, 38);
        }
        QVERIFY(loanCards.isEmpty());
        QTRY_COMPARE(loanCards.size(), 2);
        QCOMPARE(loanCards[0].first, nowak);
        QCOMPARE(loanCards[1].first, kowalski);
        QCOMPARE(boxes.count(), 0);
    }

    void readerOpenAtAnotherWorkstation()
    {
        TestMessageBoxes boxes;
        const int id = f.reader("Nowak", "Jan", "3B");
        CSQLConnection other;
        other.SetDSN(f.db->connectionString());
        QVERIFY(other.Open());
        COpenReaderMarks theirs(&other);
        QVERIFY(theirs.Open(id));
        CLstCzyt list;
        int runs = 0;
        list.m_runReaderDialog = [&](CReaderDlg&) {
            ++runs;
            return int(QDialog::Rejected);
        };
        QCOMPARE(list.RunReaderDialog(id), -1);
        QVERIFY(!list.RunLoanCard(id, QString()));
        QCOMPARE(runs, 0);
        QVERIFY(loanCards.isEmpty());
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.shown()[0].text, QStringLiteral("Dane lub karta wypożyczeń czytelnika są otwarte przez innego użytkownika."));
        QVERIFY(theirs.Close(id));
        QCOMPARE(list.RunReaderDialog(id), 0);
        QCOMPARE(runs, 1);
        QVERIFY(list.RunLoanCard(id, QString()));
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 0);
    }
};

QTEST_MAIN(TestReadersList)
#include "tst_readerslist.moc"
