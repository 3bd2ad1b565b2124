// The dictionary dialog, the entry dialog and the three dictionary windows offscreen on a real database,
// with every message box answered through the seam.

#include "db/AppContext.h"
#include "authority/AuthorityWindows.h"
#include "authority/CDictionaryDlg.h"
#include "authority/CDictionaryEntryDlg.h"
#include "authority/CDictionaryForm.h"
#include "authority/CHaslaForms.h"
#include "authority/CSerieForm.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"
#include "AuthorityTestCase.h"
#include "tests/support/TestDb.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/ProgramFont.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Drives the entry dialog, the picking dialog and a dictionary window by key clicks and direct
// calls, then compares what they show with the rows in the tables. The base class opens a fresh
// database before each test function and each data row, so every count starts from the test's own
// inserts. A dialog gets its kind or table through plain fields before it is shown, and its result
// is read from its fields once it closes. Answers to message boxes are queued, and answers to
// modal entry dialogs timed, before the call that opens them, because that call returns only after
// the answer.
class TestDictionaryDialogs : public AuthorityTestCase {
    Q_OBJECT
private:
    // Joins prefix and text with no mark between them, in the order of the ids, so a row with
    // prefix "[" and text "Warszawa]" reads "[Warszawa]". COALESCE turns the NULL that string_agg
    // gives for an empty table into an empty string.
    QString Places() { return m_db->scalar("SELECT COALESCE(string_agg(SLMSCWYD_DODAT || SLMSCWYD_TEXT, '#' ORDER BY SLMSCWYD_ID), '') FROM SLOWN_MSCWYD"); }
    // The places go in alphabetically, so the order of the ids and the order by text agree and
    // tests can count on row 0 being Gdańsk and row 2 Warszawa.
    void AddPlaces() { QVERIFY(m_db->exec("INSERT INTO SLOWN_MSCWYD (SLMSCWYD_DODAT, SLMSCWYD_TEXT) VALUES ('', 'Gdańsk'), ('', 'Kraków'), ('', 'Warszawa')")); }
    // Answers the next modal entry dialog with a text (pressing OK).
    static void TypeIntoEntryDialog(const QString& text)
    {
        // The timer has to be started before the entry dialog opens: opening it blocks the test in
        // a nested event loop, and the lambda runs inside that loop.
        QTimer::singleShot(0, [text] {
            auto* dlg = qobject_cast<CDictionaryEntryDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->m_edit->setText(text);
            dlg->accept();
            // If the text was refused, the dialog is still open and its event loop would keep the
            // test hanging. Rejecting it lets the test go on and fail at its next comparison.
            if (dlg->isVisible())
                dlg->reject();
        });
    }
    // Does for an entry dialog made by the test itself what its opener would otherwise do: names
    // the table and the columns to read and write. The tests call it before show().
    static void SetPlaces(CDictionaryEntryDlg& dlg)
    {
        dlg.m_strTable = "SLOWN_MSCWYD";
        dlg.m_strTextColumn = "SLMSCWYD_TEXT";
        dlg.m_strDodatColumn = "SLMSCWYD_DODAT";
        dlg.m_strIdColumn = "SLMSCWYD_ID";
    }

private slots:
    // One dialog goes through three refusals and then a success, which shows that a refusal leaves
    // it usable.
    void entryDialogStaysOpenUntilSaved()
    {
        TestMessageBoxes boxes;
        // This row must go in before FailWrites, whose trigger would refuse it as well.
        QVERIFY(m_db->exec("INSERT INTO SLOWN_MSCWYD (SLMSCWYD_TEXT) VALUES ('warszawa')"));
        CDictionaryEntryDlg dlg(nullptr, Conn());
        SetPlaces(dlg);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Dodaj"));
        QCOMPARE(dlg.m_ok->text(), QString("&Dodaj"));
        struct Case { QString text; QString message; };
        // The trigger is active for all three cases, yet the empty text and the duplicate get
        // messages of their own, so those checks come before the write. "WARSZAWA" meets the
        // stored "warszawa" because letter case is ignored; "Kraków" passes both checks and fails
        // at the insert.
        FailWrites("SLOWN_MSCWYD");
        for (const Case& c : {Case{"", "Hasło nie powinno być puste!"}, Case{"WARSZAWA", "Taki zapis już istnieje"},
                              Case{"Kraków", "Dodawanie danych do słownika nie powiodło się!"}}) {
            boxes.clear();
            dlg.m_edit->setText(c.text);
            dlg.accept();
            QCOMPARE(boxes.texts(), QStringList{c.message});
            QVERIFY(dlg.isVisible());
            QVERIFY(dlg.result() != QDialog::Accepted);
        }
        // Only the trigger is dropped. The function refuse_write() stays in the database, so a
        // second FailWrites in this test would fail at CREATE FUNCTION.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON SLOWN_MSCWYD"));
        boxes.clear();
        dlg.m_edit->setText("Kraków");
        dlg.accept();
        QCOMPARE(boxes.count(), 0);
        // The same text that was refused a moment ago is now saved from the same open dialog, and
        // m_strText hands it back to the caller.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_strText, QString("Kraków"));
        QCOMPARE(Places(), QString("warszawa#Kraków"));
    }

    // Three dialogs run in turn on one database. The trigger set in the first block stays for the
    // rest of the test, and the last comparison shows that none of them changed the row.
    void entryDialogModify()
    {
        TestMessageBoxes boxes;
        QVERIFY(m_db->exec("INSERT INTO SLOWN_MSCWYD (SLMSCWYD_TEXT) VALUES ('warszawa')"));
        const QString id = m_db->scalar("SELECT SLMSCWYD_ID FROM SLOWN_MSCWYD");
        {
            CDictionaryEntryDlg dlg(nullptr, Conn());
            SetPlaces(dlg);
            // Add mode is the default, as the title "Dodaj" in the test above shows. Modify mode
            // also needs the old text and the id of the row, set before show() so that the edit
            // field starts with the old text.
            dlg.m_bAddMode = false;
            dlg.m_strText = "warszawa";
            dlg.m_strId = id;
            dlg.show();
            QCOMPARE(dlg.windowTitle(), QString("Modyfikuj"));
            QCOMPARE(dlg.m_edit->text(), QString("warszawa"));
            // A change of letter case only finds the entry itself.
            dlg.m_edit->setText("Warszawa");
            dlg.accept();
            QCOMPARE(boxes.texts(), QStringList{"Taki zapis już istnieje"});
            QVERIFY(dlg.isVisible());
            // Untouched: nothing written, OK.
            FailWrites("SLOWN_MSCWYD");
            dlg.m_edit->setText("warszawa");
            // Any update would now hit the trigger and be refused, so an accepted dialog proves
            // that the unchanged text was not written.
            dlg.accept();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        {
            boxes.clear();
            CDictionaryEntryDlg dlg(nullptr, Conn());
            SetPlaces(dlg);
            dlg.m_bAddMode = false;
            dlg.m_strText = "warszawa";
            dlg.m_strId = id;
            dlg.show();
            dlg.m_edit->setText("Sopot");
            // "Sopot" is neither empty nor a duplicate, so it reaches the update and the trigger
            // refuses it. The message differs from the one for a failed insert.
            dlg.accept();
            QCOMPARE(boxes.texts(), QStringList{"Modyfikacja danych do słownika nie powiodła się!"});
            QVERIFY(dlg.isVisible());
        }
        // A table outside the three dictionaries is never written.
        {
            boxes.clear();
            CDictionaryEntryDlg dlg(nullptr, Conn());
            // The trigger stands on the places table alone, so the refusal here comes from the
            // program's own check of the table name. It gives the same message as a failed insert.
            dlg.m_strTable = "SERIA";
            dlg.m_strTextColumn = "SER_TEKST";
            dlg.m_strDodatColumn = "SER_DODAT";
            dlg.show();
            dlg.m_edit->setText("Nowa");
            dlg.accept();
            QCOMPARE(boxes.texts(), QStringList{"Dodawanie danych do słownika nie powiodło się!"});
            QCOMPARE(m_db->scalar("SELECT count(*) FROM SERIA"), QString("0"));
        }
        QCOMPARE(Places(), QString("warszawa"));
    }

    // With no rows there is nothing to pick, modify or delete, and adding is the one command left.
    void emptyDictionary()
    {
        TestMessageBoxes boxes;
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = 2;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Słownik miejsc wydań"));
        QCOMPARE(dlg.m_close->text(), QString("&Anuluj"));
        QVERIFY(!dlg.m_pick->isEnabled());
        QVERIFY(!dlg.m_modify->isEnabled());
        QVERIFY(!dlg.m_delete->isEnabled());
        QVERIFY(dlg.m_add->isEnabled());
        // Keys go to the grid and not through the disabled buttons, so they need their own check:
        // Enter must not close the dialog and Delete must not ask for confirmation.
        QTest::keyClick(dlg.m_grid, Qt::Key_Return);
        QTest::keyClick(dlg.m_grid, Qt::Key_Delete);
        QVERIFY(dlg.isVisible());
        QCOMPARE(boxes.count(), 0);
        // Insert still adds; the grid stands on the new entry, found by its bare text.
        TypeIntoEntryDialog("[Warszawa]");
        // The key click returns after the entry dialog has closed. The bracket is stored in the
        // prefix column and "Warszawa]" in the text column; the grid shows them joined again.
        QTest::keyClick(dlg.m_grid, Qt::Key_Insert);
        QCOMPARE(Places(), QString("[Warszawa]"));
        QCOMPARE(dlg.m_grid->GetCellText(0, dlg.m_grid->GetCurRow()), QString("[Warszawa]"));
        QVERIFY(dlg.m_pick->isEnabled());
        // Enter picks now that a row exists, and the text handed back has its prefix in front.
        QTest::keyClick(dlg.m_grid, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_strText, QString("[Warszawa]"));
    }

    // Places are joined with " ; ", statements of responsibility with ", " or, with the box
    // ticked, "; ". The expected text runs opposite to the marking: rows 0, 1 and 2 are Gdańsk,
    // Kraków and Warszawa, and Warszawa comes first.
    void marksJoined_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("semicolon");
        QTest::addColumn<QString>("text");
        QTest::newRow("places") << 2 << false << "Warszawa ; Kraków ; Gdańsk";
        QTest::newRow("responsibility") << 3 << false << "Warszawa, Kraków, Gdańsk";
        QTest::newRow("responsibility, semicolon") << 3 << true << "Warszawa; Kraków; Gdańsk";
    }
    void marksJoined()
    {
        QFETCH(int, kind);
        QFETCH(bool, semicolon);
        QFETCH(QString, text);
        AddPlaces();
        // Copies the places in the order of their ids, so that both kinds list the same three
        // texts in the same rows.
        QVERIFY(m_db->exec("INSERT INTO SLOWN_OZNODP (SLOZNODP_TEXT) SELECT SLMSCWYD_TEXT FROM SLOWN_MSCWYD ORDER BY SLMSCWYD_ID"));
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = kind;
        dlg.show();
        // isVisible() is true only for a child of a shown window, so this check has to follow
        // show().
        QCOMPARE(dlg.m_semicolon->isVisible(), kind == 3);
        QCOMPARE(dlg.m_grid->GetRowCount(), 3);
        for (int row = 0; row < 3; ++row)
            dlg.m_grid->MarkRow(row, true, false);
        // The box is ticked after the rows are marked, so the separator has to be chosen at
        // picking and not at marking.
        if (semicolon)
            dlg.m_semicolon->click();
        QCOMPARE(dlg.m_bSemicolon, semicolon);
        // The current row is one of the marked ones. The text must still hold three entries, with
        // Gdańsk neither repeated nor picked alone.
        dlg.m_grid->SetCurRow(0);
        dlg.OnPick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_strText, text);
    }

    // Delete takes the marked rows if there are any, otherwise the current one. Rows 0 and 2 are
    // marked, so a confirmed delete leaves the middle place, Kraków.
    void deleteMarkedAndCurrent()
    {
        TestMessageBoxes boxes;
        AddPlaces();
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = 2;
        dlg.show();
        dlg.m_grid->MarkRow(0, true, false);
        dlg.m_grid->MarkRow(2, true, false);
        // With the answer No the three rows must survive and the marks must stay, because the
        // second call deletes the same two rows.
        boxes.queueAnswer(Vey::IDNO);
        dlg.OnDelete();
        QCOMPARE(Places(), QString("Gdańsk#Kraków#Warszawa"));
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnDelete();
        QCOMPARE(boxes.texts().last(), QString("Czy na pewno usunąć zaznaczony(e) zapis(y)?"));
        QCOMPARE(Places(), QString("Kraków"));
        boxes.queueAnswer(Vey::IDYES);
        // No marks are left, so this call removes the current row, Kraków, and the empty list
        // disables picking again.
        dlg.OnDelete();
        QCOMPARE(Places(), QString());
        QVERIFY(!dlg.m_pick->isEnabled());
    }

    // Series can be picked here but not edited. The wanted row is the middle one, so a dialog that
    // merely stood on the first or last row would return id 4 or 6 instead of 5.
    void pickSeriesAndReadOnlyKinds()
    {
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST) VALUES (4, '', 'Biblioteka Narodowa'), "
                           "(5, '\"', 'Nowa seria\"'), (6, '', 'Poeci')"));
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = 5;
        // The text given before show() places the grid on the entry that begins with it. The match
        // is on the text column without the quotation mark, which sits in the prefix; the picked
        // text has it back.
        dlg.m_strText = "Nowa";
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Słownik tytułów serii"));
        QVERIFY(dlg.m_add->isHidden());
        QVERIFY(dlg.m_modify->isHidden());
        QVERIFY(dlg.m_delete->isHidden());
        // No timer is waiting to answer an entry dialog, so an Insert that opened one would block
        // the test here.
        QTest::keyClick(dlg.m_grid, Qt::Key_Insert);
        QTest::keyClick(dlg.m_grid, Qt::Key_Delete);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM SERIA"), QString("3"));
        dlg.OnPick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_strText, QString("\"Nowa seria\""));
        QCOMPARE(dlg.m_nPickedId, 5);
    }

    // An empty list is still an open one: the query ran and found nothing. Cancelling leaves the
    // text the caller passed in as it was.
    void callNumbers()
    {
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = 7;
        dlg.m_strText = "C-12";
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Słownik Sygnatur"));
        QVERIFY(dlg.m_grid->IsOpen());
        QVERIFY(!dlg.m_pick->isEnabled());
        dlg.reject();
        QCOMPARE(dlg.m_strText, QString("C-12"));
    }

    // Kind 8 is not in this table because it has more columns and results, which withdrawals()
    // checks.
    void everyKindOpens_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("first");
        QTest::newRow("publishers") << 1 << "Słownik wydawców" << "Znak";
        QTest::newRow("places") << 2 << "Słownik miejsc wydań" << "Kraków";
        QTest::newRow("responsibility") << 3 << "Słownik oznaczeń odpowiedzialności" << "red. Jan Nowak";
        QTest::newRow("titles") << 4 << "Słownik tytułów" << "\"Lalka\" : powieść";
        QTest::newRow("series") << 5 << "Słownik tytułów serii" << "Poeci";
        QTest::newRow("UKD") << 6 << "Słownik UKD" << "821.162.1";
        QTest::newRow("call numbers") << 7 << "Słownik Sygnatur" << "C-12";
        QTest::newRow("variant titles") << 9 << "Słownik Tytułów odmiennych" << "Lalka : powieść";
    }
    void everyKindOpens()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, first);
        // One row goes into the source of each kind, whichever kind is being tested, so a row
        // count of 1 also shows that the dialog reads its own table. The description comes before
        // the copy that refers to it.
        QVERIFY(m_db->exec("INSERT INTO SLOWN_WYD (SLWYD_TEXT) VALUES ('Znak');"
                           "INSERT INTO SLOWN_MSCWYD (SLMSCWYD_TEXT) VALUES ('Kraków');"
                           "INSERT INTO SLOWN_OZNODP (SLOZNODP_TEXT) VALUES ('red. Jan Nowak');"
                           "INSERT INTO KAT_TYTUL (KTYT_DODAT, KTYT_TEKST) VALUES ('\"', 'Lalka\" : powieść');"
                           "INSERT INTO SERIA (SER_TEKST) VALUES ('Poeci');"
                           "INSERT INTO KAT_UKD (KUKD_TEKST) VALUES ('821.162.1');"
                           "INSERT INTO OPIS (OPIS_ID, OPIS_TYP) VALUES (1, 10);"
                           "INSERT INTO ZASOB (ZAS_OPIS_ID, ZKS_SYGNAT) VALUES (1, 'C-12');"));
        // The titles row expects a leading quotation mark and the variant titles row does not, so
        // the one stored title is rewritten with an empty prefix for kind 9.
        if (kind == 9)
            QVERIFY(m_db->exec("UPDATE KAT_TYTUL SET KTYT_DODAT = '', KTYT_TEKST = 'Lalka : powieść'"));
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = kind;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), title);
        QVERIFY(dlg.m_grid->IsOpen());
        QCOMPARE(dlg.m_grid->GetRowCount(), 1);
        // Kinds 1 to 3 can be edited from the dialog; the others hide the button.
        QCOMPARE(dlg.m_add->isHidden(), kind > 3);
        QTest::keyClick(dlg.m_grid, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_strText, first);
    }

    // The dialog laid out whole at each of the program's font sizes: the responsibility dictionary's
    // "Separator:" frame with its check box stands beside the buttons, under the list's search field.
    void laidOutAtEachFontSize_data()
    {
        // Both shapes of the dialog are measured at each size: kind 3 with the separator frame and
        // kind 2 without it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        for (int size : {8, 10, 12}) {
            QTest::addRow("responsibility, %d", size) << 3 << size;
            QTest::addRow("places, %d", size) << 2 << size;
        }
    }
    void laidOutAtEachFontSize()
    {
        QFETCH(int, kind);
        QFETCH(int, size);
        // Made before the dialog, so that the dialog is built with this font size.
        const ProgramFont font(size);
        QVERIFY(m_db->exec("INSERT INTO SLOWN_OZNODP (SLOZNODP_TEXT) VALUES ('red. Jan Nowak');"
                           "INSERT INTO SLOWN_MSCWYD (SLMSCWYD_TEXT) VALUES ('Kraków');"));
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = kind;
        dlg.show();
        // Positions are measured once the window is exposed, when its layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.findChild<QCheckBox*>(QStringLiteral("1835"))->isVisible(), kind == 3);
        // Comparing with an empty list makes a failure print the faults that were found.
        QCOMPARE(LayoutCheck::Faults(&dlg, dlg.windowTitle()), QStringList());
    }

    // Two withdrawals lie in two inventory books: copy 11 in book 102 belongs to withdrawal 1,
    // copy 12 in book 101 to withdrawal 2. Asking for book 102 must leave one row.
    void withdrawals()
    {
        QString error;
        QVERIFY2(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_ID, KSINW_NAZWA) VALUES (101, 'Testowa A'), (102, 'Testowa B');"
                           "INSERT INTO RODZ_UB (RUB_ID, RUB_TEKST) VALUES (101, 'Testowy ubytek');"
                           "INSERT INTO UBYTEK (UB_ID, UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (1, 101, 7, '2024-05-01'), (2, 101, 8, '2024-05-02');"
                           "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES (3, 10, 'Lalka', 'Prus, Bolesław');"
                           "INSERT INTO ZASOB (ZAS_ID, ZAS_OPIS_ID, ZAS_KSINW_ID, ZKS_UB_ID) VALUES (11, 3, 102, 1), (12, 3, 101, 2);",
                            &error),
                 qPrintable(error));
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = 8;
        dlg.m_nInvBookId = 102;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Ubytki"));
        QCOMPARE(dlg.m_grid->GetColumnCount(), 6);
        QCOMPARE(dlg.m_grid->m_columns.at(0).m_title, QString("Nr.ub."));
        QCOMPARE(dlg.m_grid->GetRowCount(), 1);
        dlg.OnPick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The number is 7 while the id is 1, so a mix-up of the two would show. The text handed
        // back is the number, and title and author are joined with a slash.
        QCOMPARE(dlg.m_strWithdrawalNumber, QString("7"));
        QCOMPARE(dlg.m_strText, QString("7"));
        QCOMPARE(dlg.m_strTitleAuthor, QString("Lalka/Prus, Bolesław"));
        QCOMPARE(dlg.m_nWithdrawalId, 1);
        QCOMPARE(dlg.m_nCopyId, 11);
        QCOMPARE(dlg.m_nDescriptionId, 3);
    }

    // AutoAdd works on a dialog that is never shown; the kind is set first because it decides the
    // table. In the second call "gdańsk" matches the stored "Gdańsk", so only Sopot is added.
    void autoAddThroughTheDialog()
    {
        CDictionaryDlg dlg(nullptr, Conn());
        dlg.m_nKind = 2;
        QVERIFY(dlg.AutoAdd("Gdańsk ; Kraków ; Warszawa", " ; "));
        QVERIFY(dlg.AutoAdd("gdańsk ; Sopot", " ; "));
        QCOMPARE(Places(), QString("Gdańsk#Kraków#Warszawa#Sopot"));
        QVERIFY(!dlg.isVisible());
    }

    // Follows one window through adding, modifying and deleting; each step builds on the rows the
    // step before left.
    void dictionaryWindow()
    {
        TestMessageBoxes boxes;
        CFormSlownMscWyd form(nullptr, Conn());
        form.show();
        QCOMPARE(form.windowTitle(), QString("Słownik miejsc wydań"));
        QCOMPARE(form.m_grid->m_columns.at(0).m_title, QString("Miejsca wydań"));
        QVERIFY(!form.m_modify->isEnabled());
        QVERIFY(!form.m_delete->isEnabled());
        QTest::keyClick(form.m_grid, Qt::Key_Delete);
        QCOMPARE(boxes.count(), 0);
        TypeIntoEntryDialog("Kraków");
        QTest::keyClick(form.m_grid, Qt::Key_Insert);
        TypeIntoEntryDialog("(Gdańsk)");
        // The first entry was added by key, this one by the handler itself. The grid must move to
        // the new row, whose bracket is kept in the prefix.
        form.OnAdd();
        QCOMPARE(form.m_grid->GetCellText(0, form.m_grid->GetCurRow()), QString("(Gdańsk)"));
        QVERIFY(form.m_modify->isEnabled());
        // Enter modifies the current entry.
        TypeIntoEntryDialog("Gdynia");
        QTest::keyClick(form.m_grid, Qt::Key_Return);
        // The update keeps the row's id, so Gdynia stays second here, while the grid sorts by text
        // and shows it in row 0 above Kraków.
        QCOMPARE(Places(), QString("Kraków#Gdynia"));
        QCOMPARE(form.m_grid->GetCellText(0, form.m_grid->GetCurRow()), QString("Gdynia"));
        // Deleting the last row stands on the new last row.
        form.m_grid->SetCurRow(1);
        QCOMPARE(form.m_grid->GetCellText(0, 1), QString("Kraków"));
        boxes.queueAnswer(Vey::IDYES);
        QTest::keyClick(form.m_grid, Qt::Key_Delete);
        QCOMPARE(boxes.texts().last(), QString("Czy na pewno usunąć zapis?"));
        QCOMPARE(Places(), QString("Gdynia"));
        // Row 1 is gone, so the current row falls back to 0.
        QCOMPARE(form.m_grid->GetCurRow(), 0);
        boxes.queueAnswer(Vey::IDYES);
        form.OnDelete();
        QCOMPARE(Places(), QString());
        QVERIFY(!form.m_modify->isEnabled());
        QVERIFY(!form.m_delete->isEnabled());
    }

    // The callback collects the factories that would otherwise go to the program's main frame, and
    // each one is then called to see which window it builds.
    void templateViews()
    {
        QMap<int, AuthorityViewFactory> factories;
        InstallAuthorityViews({6, 7, 8, 9, 10, 11}, [&](int kind, AuthorityViewFactory f) { factories.insert(kind, f); });
        // Checked before the lookups below, because operator[] on a missing key would insert an
        // empty factory and the call would fail without naming the kind.
        QCOMPARE(factories.keys(), QList<int>({6, 7, 8, 9, 10, 11}));
        // The factory returns a widget without a parent, so the test owns it and deletes it.
        std::unique_ptr<QWidget> personal(factories[10]("Słownik haseł formalnych"));
        std::unique_ptr<QWidget> subject(factories[11]("Słownik haseł przedmiotowych"));
        QVERIFY(qobject_cast<CHaslaOsForm*>(personal.get()));
        QVERIFY(qobject_cast<CHaslaPrzedForm*>(subject.get()));
        QCOMPARE(subject->windowTitle(), QString("Słownik haseł przedmiotowych"));
        std::unique_ptr<QWidget> series(factories[6]("Tytuły serii"));
        std::unique_ptr<QWidget> publishers(factories[7]("Słownik wydawców"));
        std::unique_ptr<QWidget> places(factories[8]("Słownik miejsc wydań"));
        std::unique_ptr<QWidget> responsibility(factories[9]("Słownik oznaczeń odpowiedzialności"));
        QVERIFY(qobject_cast<CSerieForm*>(series.get()));
        QVERIFY(qobject_cast<CFormSlownWyd*>(publishers.get()));
        QVERIFY(qobject_cast<CFormSlownMscWyd*>(places.get()));
        QVERIFY(qobject_cast<CFormSlownOznOdp*>(responsibility.get()));
        // The factory was given "Tytuły serii", yet the window carries its own title.
        QCOMPARE(series->windowTitle(), QString("Słownik tytułów serii"));
        QCOMPARE(publishers->windowTitle(), QString("Słownik wydawców"));
        QCOMPARE(responsibility->windowTitle(), QString("Słownik oznaczeń odpowiedzialności"));
    }
};

// The tests build widgets, so they need the main function that creates a QApplication.
QTEST_MAIN(TestDictionaryDialogs)
#include "tst_dictionary_dialogs.moc"
