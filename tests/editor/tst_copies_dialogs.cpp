// The copy dialogs, the copies page of the description editor and the description view windows on a real
// main database, offscreen: adding a range and a single copy through the book copy dialog, its refusals,
// editing a copy, deleting from the page (refused and agreed), the issues of a periodical with the
// delete choice, and the counts of the copies view.
#include "EditorTestCase.h"

#include "db/SqlStatement.h"
#include "editor/CCopiesSubDlg.h"
#include "editor/CCopyBarcodeDlg.h"
#include "editor/CPeriodicalInventoryDlg.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CDescriptionTextDlg.h"
#include "editor/CDescriptionViews.h"
#include "editor/CPeriodicalCopyDlg.h"
#include "editor/CZasobAddKsiegDlg.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <thread>

// Drives the dialogs and pages as a librarian would, but by calling their handlers directly: a
// test fills the fields, calls OnInitDialog() and OnOK(), and reads the result. Where a page would
// open a modal dialog, a function put into its m_run... member takes the place of the modal run.
// Each outcome is then checked in up to three places: the messages recorded by TestMessageBoxes,
// the rows of ZASOB, and what the grid or tree shows.
class TestCopiesDialogs : public EditorTestCase {
    Q_OBJECT
private:
    // The inventory book of the current function. Its letter A follows the inventory numbers in
    // the texts below, so copy 13 appears as 13A.
    int m_book = 0;
    // Called by the base class at the end of init(), when the new database is ready. The id is
    // therefore renewed for each test function.
    void Prepare() override
    {
        m_book = Scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('A', 'Szkolna') RETURNING KSINW_ID").toInt();
    }
    // Each call stores another description, so a second call gives one without copies. It returns
    // 0 when the record could not be loaded or saved.
    int Book() { return StoreLinked(10, Fixture("book.rec")); }
    // The condition is pasted after WHERE; "TRUE" counts all the copies in the database.
    int Count(const QString& where) { return Scalar("SELECT count(*) FROM ZASOB WHERE " + where).toInt(); }
    // Looks the number up within this function's book; 0 when there is no such copy.
    int CopyId(int number) { return Scalar(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI = %1 AND ZAS_KSINW_ID = %2").arg(QString::number(number), QString::number(m_book))).toInt(); }
    // Fills in what the caller of the dialog would and then starts it. The fields must be set
    // before OnInitDialog(), which builds its controls from them. The add mode and the copy id are
    // left alone, so a test that edits a copy sets them first. Calling it again on the same object
    // stands for the next opening.
    void Dialog(CZasobAddKsiegDlg& d, int description)
    {
        d.m_pConnection = Conn();
        d.m_nDescriptionId = description;
        d.m_nBookId = m_book;
        d.m_bPreselectBook = true;
        d.m_strTitle = "Pan Tadeusz";
        d.m_strHeading = "Mickiewicz, Adam";
        d.OnInitDialog();
    }

    // The copies page of a description, made and shown.
    static void ShowPage(CCopiesSubDlg& page, Opis& opis)
    {
        // The page is handed a pointer, so the description has to outlive it; the tests declare
        // the description before the page. It is set before Create(), which builds the page from
        // it.
        page.SetOpis(&opis);
        page.resize(480, 330);
        page.Create();
        page.show();
    }
    // The copies page of a periodical description on its volumes tab, every volume open; shown and active,
    // as the clicks need.
    static QTreeWidget* ShowVolumes(CCopiesSubDlg& page, Opis& opis)
    {
        ShowPage(page, opis);
        QApplication::setActiveWindow(&page);
        page.Tabs()->setCurrentIndex(1);
        // An item inside a closed volume has no rectangle on the screen, so ClickIssue() could not
        // hit it.
        page.VolumeTree()->expandAll();
        return page.VolumeTree();
    }
    // A click on the tree item of an issue ("2024/" and its number); false when there is none.
    static bool ClickIssue(QTreeWidget* tree, const QString& issue, Qt::KeyboardModifiers mods)
    {
        // value(0) gives a null pointer for an empty list, so an unknown issue ends in false
        // instead of a click somewhere else.
        QTreeWidgetItem* i = tree->findItems("2024/" + issue, Qt::MatchExactly | Qt::MatchRecursive).value(0);
        if (!i)
            return false;
        // The item's rectangle is measured in the viewport, so the click goes there and not to the
        // tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, tree->visualItemRect(i).center());
        return true;
    }

    // The copies page of the description opens its one copy with "Zmień" while another session holds a lock on
    // table (the window's session waits no longer than the lock check allows). Were a dialog of type Dlg to open,
    // edit changes it and OK is pressed, the lock gone; opened tells whether one opened.
    template <typename Dlg>
    void EditWhileLocked(int description, const char* table, const std::function<void(Dlg*)>& edit, bool& opened)
    {
        Opis opis;
        QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
        CCopiesSubDlg page;
        ShowPage(page, opis);
        // The page must have read its copy before the lock is taken; otherwise the test would show
        // a page that failed to load, not a dialog that failed to open.
        QCOMPARE(page.Grid()->GetRowCount(), 1);

        // Makes the window's session give up on a lock instead of waiting for it, since the lock
        // is let go only after the edit has been tried.
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        LockWait::Holder holder(m_db->name(), table);
        QVERIFY(holder.ok());
        // OnEdit() would not return while a modal dialog is open, so the answer comes from a timer
        // that fires inside that dialog's event loop. With the page as context the timer dies with
        // it, which matters because the function captures local variables by reference.
        QTimer::singleShot(200, &page, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<Dlg*>(w);
                if (!d || !d->isVisible())
                    continue;
                opened = true;
                // The lock goes before OK is pressed, so that a save made from half-read fields
                // would really reach the table and be found by the caller.
                holder.Release();
                edit(d);
                d->OnOK();
                // If OK was refused the dialog is closed by force, or OnEdit() would never return.
                if (d->isVisible())
                    d->done(QDialog::Rejected);
            }
        });
        page.OnEdit();
        // Needed for the expected case, in which no dialog opened and the timer has not released
        // the lock.
        holder.Release();
        // Zero turns the limit off again, so the session's later statements wait for locks as
        // usual.
        QVERIFY(Sql::Exec(Conn(), "SET lock_timeout = 0"));
        // Longer than the 200 ms of the timer: when OnEdit() returned at once the timer still
        // fires here, while the variables it refers to exist, and finds no dialog.
        QTest::qWait(300);
    }

private slots:
    // Goes through one dialog object opened several times: a range, five refused numbers, a wrong
    // price, a copy without a price, and a barcode already in use. The steps build on each other,
    // since the proposed number and the row counts come from the copies added before.
    void bookCopyDialogAdds()
    {
        const int description = Book();
        QVERIFY(description > 0);
        CZasobAddKsiegDlg d;
        Dialog(d, description);
        QCOMPARE(d.BookCombo()->currentData().toInt(), m_book);
        // The book is still empty, so the first number proposed is 1.
        QCOMPARE(d.NumberEdit()->text(), QString("1"));
        QCOMPARE(d.findChild<QLabel*>("1331")->text(), QString("Pan Tadeusz / Mickiewicz, Adam"));
        d.NumberEdit()->setText("10-12");
        // setText() does not send this signal, and the dialog reacts to a range when the field is
        // left.
        emit d.NumberEdit()->editingFinished();
        // A range makes several copies and two copies may not share a barcode, so the field is
        // switched off.
        QVERIFY(!d.BarcodeEdit()->isEnabled());
        d.PriceEdit()->setText("12,50");
        // The date lies before the złoty was redenominated on 1 January 1995. The copies are
        // expected with ZKS_R_CENY 0, the value that the copy priced in old złoty has in
        // bookCopyDialogKeepsWhatWasNotChanged().
        d.DateEdit()->setDate(QDate(1994, 6, 30));
        d.OnOK();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Of the range 10-12 the dialog reports the first number.
        QCOMPARE(d.m_strResult, QString("10"));
        QCOMPARE(Scalar(QString("SELECT string_agg(ZAS_NRI || ':' || ZKS_CENA || ':' || ZKS_R_CENY, ',' ORDER BY ZAS_NRI) FROM "
                                "ZASOB WHERE ZAS_OPIS_ID = %1").arg(description)),
                 QString("10:12.50:0,11:12.50:0,12:12.50:0"));

        // The next opening proposes 13; the refusals keep the dialog open and add nothing.
        Dialog(d, description);
        // The highest number in the book is 12, so 13 is proposed.
        QCOMPARE(d.NumberEdit()->text(), QString("13"));
        const struct {
            const char* number;
            const char* price;
            const char* message;
        } refused[] = {{"0", "", "Numer inwentarzowy spoza zakresu"},
                       {"0-2", "", "Numer inwentarzowy spoza zakresu"},
                       {"11", "", "Taki numer inwentarzowy już istnieje"},
                       {"14-13", "", "Podany zakres numerów jest niepoprawny"},
                       {"20-72", "", "Przedział numerów jest za duży"}};
        for (const auto& r : refused) {
            TestMessageBoxes boxes;
            // The object still carries Accepted from the previous OK. Without the reset the check
            // that the result is 0 could not tell a refusal from an old success.
            d.setResult(0);
            d.NumberEdit()->setText(r.number);
            d.OnOK();
            QCOMPARE(boxes.texts(), QStringList{QString(r.message)});
            QCOMPARE(d.result(), 0);
        }
        // Counts the whole table, so a range added in part before its refusal would show as well.
        QCOMPARE(Count("TRUE"), 3);
        // A price with two commas is refused before anything is added: the dialog stays open with the price
        // as typed. Emptied, the copy is added without a price.
        {
            TestMessageBoxes boxes;
            d.setResult(0);
            d.NumberEdit()->setText("13");
            d.PriceEdit()->setText("1,2,3");
            // The number is a single one again, so a barcode may be entered.
            d.BarcodeEdit()->setText("KOD-13");
            d.OnOK();
            QCOMPARE(boxes.texts(), QStringList{"Błędny format ceny"});
            QCOMPARE(d.result(), 0);
            QCOMPARE(d.PriceEdit()->text(), QString("1,2,3"));
            QCOMPARE(Count("TRUE"), 3);
            boxes.clear();
            // An empty price is not an error: it is stored as NULL, not as 0.
            d.PriceEdit()->clear();
            d.OnOK();
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(Scalar("SELECT COALESCE(CAST(ZKS_CENA AS varchar), '<null>') || '|' || ZAS_BARCOD FROM ZASOB WHERE ZAS_NRI = 13"),
                     QString("<null>|KOD-13"));
        }
        // Another copy may not take that barcode.
        {
            // Opens the dialog for the next number; the code KOD-13 now belongs to copy 13.
            Dialog(d, description);
            TestMessageBoxes boxes;
            d.BarcodeEdit()->setText("KOD-13");
            d.OnOK();
            QCOMPARE(boxes.count(), 1);
            QVERIFY(boxes.texts().first().startsWith("Ten kod kreskowy jest przypisany do książki\nNr inw.: 13A"));
            // The refused code is cleared from the field, unlike the wrong price above, which
            // stays as typed.
            QVERIFY(d.BarcodeEdit()->text().isEmpty());
        }
    }

    // Opens an existing copy, changes its volume and title and leaves its barcode as it is. The
    // check for a code in use must leave out the copy being edited, or no copy with a barcode
    // could be saved again.
    void bookCopyDialogEdits()
    {
        const int description = Book();
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD, ZKS_CENA, ZKS_DATA_WPS) VALUES "
                                   "(%1, %2, 5, 'K5', 3.5, '2020-01-02')")
                               .arg(QString::number(description), QString::number(m_book))));
        CZasobAddKsiegDlg d;
        // Both are set before Dialog(), because OnInitDialog() decides by them whether to propose
        // a new number or to read the stored copy.
        d.m_bAddMode = false;
        d.m_nCopyId = CopyId(5);
        Dialog(d, description);
        // The book and the number identify the copy, so neither can be changed while editing.
        QVERIFY(!d.BookCombo()->isEnabled());
        QVERIFY(d.NumberEdit()->isReadOnly());
        QCOMPARE(d.NumberEdit()->text(), QString("5"));
        // The stored 3.5 is shown with a comma and two decimals.
        QCOMPARE(d.PriceEdit()->text(), QString("3,50"));
        QCOMPARE(d.DateEdit()->date(), QDate(2020, 1, 2));
        // Its own barcode is not a conflict.
        d.VolumeEdit()->setText(" t. 2 ");
        d.TitleEdit()->setText("Własny tytuł");
        TestMessageBoxes boxes;
        d.OnOK();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The spaces typed around the volume are removed, in the dialog's result and in the table.
        QCOMPARE(d.m_strVolume, QString("t. 2"));
        // Read from ZASOB_KSINW, which gives the title next to the copy, so the copy's own title
        // is checked together with its columns.
        QCOMPARE(Scalar(QString("SELECT OPIS_TYTUL || '|' || ZKS_OZN_TOMU || '|' || ZAS_BARCOD FROM ZASOB_KSINW WHERE ZAS_ID = %1")
                            .arg(CopyId(5))),
                 QString("Własny tytuł|t. 2|K5"));
    }

    // A copy without an entry date, priced in old złoty, whose call number alone is changed on the copies
    // page: it keeps no date and its currency, so its value stays.
    void bookCopyDialogKeepsWhatWasNotChanged()
    {
        const int description = Book();
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_CENA, ZKS_R_CENY, ZKS_SYGNAT) VALUES "
                                   "(%1, %2, 6, 25000, 0, '821 M')")
                               .arg(QString::number(description), QString::number(m_book))));
        CZasobAddKsiegDlg d;
        d.m_bAddMode = false;
        d.m_nCopyId = CopyId(6);
        Dialog(d, description);
        // A date field holds some date at all times, so the absent date can only be seen from its
        // blank text. The save must then write NULL and not the date held underneath.
        QVERIFY(d.DateEdit()->text().trimmed().isEmpty());
        d.CallNumberEdit()->setText("821 N");
        TestMessageBoxes boxes;
        d.OnOK();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // All the parts but the call number must equal what was inserted: the price 25000,
        // ZKS_R_CENY 0 and no date.
        QCOMPARE(Scalar(QString("SELECT ZKS_SYGNAT || '|' || ZKS_CENA || '|' || ZKS_R_CENY || '|' || COALESCE(ZKS_DATA_WPS, '<null>') "
                                "FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(6))),
                 QString("821 N|25000.00|0|<null>"));
    }

    // A column width goes from the settings into the grid when the page is made and back again
    // when the page is destroyed. Only a width that changed is written to the INI file.
    void copiesGridWidthsAreRemembered()
    {
        const int description = Book();
        QTemporaryDir config;
        VeyApp().SetProfilePath(config.filePath("VEYLumetra.ini"));
        const unsigned char before[5] = {20, 25, 25, 25, 30};
        // m_settings belongs to the test object and is shared by all its functions, so the widths
        // are set here rather than expected from before.
        std::copy(before, before + 5, m_settings.m_copiesGridWidths);
        m_settings.m_copiesGridWidths[1] = 40;
        {
            // The inner block destroys the page, and the widths are checked after that point.
            Opis opis;
            QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
            CCopiesSubDlg page;
            page.SetOpis(&opis);
            page.resize(480, 330);
            page.Create();
            QCOMPARE(page.Grid()->m_columns[1].GetWidth(true), 40);
            // Stands for the user dragging the border of the fourth column.
            page.Grid()->m_columns[3].SetWidth(12, 1);
        }
        QCOMPARE(int(m_settings.m_copiesGridWidths[3]), 12);
        QCOMPARE(VeyApp().GetProfileInt("GridZosobEgz", "3", 0), 12);
        QCOMPARE(VeyApp().GetProfileInt("GridZosobEgz", "1", 0), 0); // unchanged: not written
        // The folder of this INI file goes at the end of the function, so the application must not
        // keep its path.
        VeyApp().SetProfilePath(QString());
    }

    // The dialog gets two connections, to the main database and to the bank, and must take the
    // description from the bank. It is started twice, first to offer taking the description and
    // then only to show it.
    void bankDescriptionTextForAQuickLook()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        const int bankId = bank.scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (10, 'x', '001  avey2000\r\n"
                                       "245  aKamienie na szaniec\rcAleksander Kamiński\r\n') RETURNING OPIS_ID")
                               .toInt();
        QVERIFY(bankId > 0);
        CDescriptionTextDlg dlg(nullptr, Conn(), &bank.connection());
        dlg.m_nOpisId = bankId;
        dlg.OnInitDialog();
        QVERIFY(dlg.CardText()->toPlainText().contains("Kamienie na szaniec"));
        // The dialog itself is never shown, so isVisible() would be false in both cases;
        // isVisibleTo() asks whether the button would appear together with the dialog.
        QVERIFY(dlg.TakeButton()->isVisibleTo(&dlg));
        QCOMPARE(dlg.CancelButton()->text(), QString("&Anuluj"));
        // Changed between two starts of the same object: the second OnInitDialog() must switch off
        // and hide what the first one offered.
        dlg.m_bViewOnly = true;
        dlg.OnInitDialog();
        QVERIFY(!dlg.TakeButton()->isVisibleTo(&dlg));
        QVERIFY(!dlg.TakeButton()->isEnabled());
        QCOMPARE(dlg.CancelButton()->text(), QString("Zamknij"));
    }

    // One page goes through two adds and three deletes. The rows are prepared so that each delete
    // meets another rule: a copy on loan is refused outright, and a copy with loan history needs a
    // second agreement.
    void copiesPageAddsAndDeletes()
    {
        const int description = Book();
        Opis opis;
        QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
        CCopiesSubDlg page;
        page.SetOpis(&opis);
        int runs = 0;
        // Takes the place of the modal run: the page has prepared the dialog, this function plays
        // the librarian, and the page goes on with the result returned.
        page.m_runCopyDialog = [&](CZasobAddKsiegDlg& d) {
            ++runs;
            d.OnInitDialog();
            if (d.m_bAddMode) {
                // Only the first add picks the book. In the second one OnOK() can succeed only if
                // the page passed on the book it remembered.
                if (runs == 1)
                    d.BookCombo()->setCurrentIndex(d.BookCombo()->findData(m_book));
                d.NumberEdit()->setText(runs == 1 ? "1-3" : "4");
            }
            d.OnOK();
            return d.result();
        };
        page.resize(480, 330);
        page.Create();
        page.show();
        QCOMPARE(page.DescriptionId(), description);
        // The button has nothing to work on while the grid is empty; it is checked again as
        // enabled after the adds.
        QVERIFY(!page.Button(1520)->isEnabled());
        page.OnAdd();
        QCOMPARE(page.Grid()->GetRowCount(), 3);
        QCOMPARE(page.RememberedBook(), m_book);
        // The second add proposes the book of the first.
        page.OnAdd();
        QCOMPARE(page.Grid()->GetRowCount(), 4);
        QCOMPARE(Scalar(QString("SELECT count(*) FROM ZASOB WHERE ZAS_KSINW_ID = %1").arg(m_book)), QString("4"));
        QVERIFY(page.Button(1520)->isEnabled());

        // A lent copy is refused; nothing changes.
        const int reader = Scalar("INSERT INTO uCZYTL (NAZW, IMIE) VALUES ('Nowak', 'Ala') RETURNING ID").toInt();
        // Copy 1 gets a loan in uWYPOZ, copy 2 a past one in uSTWYP. The two tables lead to
        // different answers below.
        QVERIFY(m_db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2024-01-01');"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %3, '2023-01-01');")
                               .arg(QString::number(reader), QString::number(CopyId(1)), QString::number(CopyId(2)))));
        // The rows follow the inventory numbers, so row 0 is copy 1 and row 1 is copy 2.
        page.Grid()->SetCurRow(0);
        {
            TestMessageBoxes boxes;
            page.OnDelete();
            // One text only: the loan is checked before any question is asked, as no answer was
            // queued.
            QCOMPARE(boxes.texts(), QStringList{"Egzemplarz jest udostępniony - nie można usunąć"});
            QCOMPARE(Count("TRUE"), 4);
        }
        // A copy with loan history: the history question answered No leaves it.
        page.Grid()->SetCurRow(1);
        {
            TestMessageBoxes boxes;
            // Answers are used up in the order of the questions: first whether to delete the copy,
            // then whether its history may go with it.
            boxes.queueAnswer(Vey::IDYES);
            boxes.queueAnswer(Vey::IDNO);
            page.OnDelete();
            QCOMPARE(boxes.count(), 2);
            QCOMPARE(Count("TRUE"), 4);
            // The refusal must keep the history too, not just the copy.
            QCOMPARE(Scalar("SELECT count(*) FROM uSTWYP"), QString("1"));
        }
        // Yes to both: the copy goes with its history.
        page.Grid()->SetCurRow(1);
        {
            TestMessageBoxes boxes;
            boxes.queueAnswer(Vey::IDYES);
            boxes.queueAnswer(Vey::IDYES);
            page.OnDelete();
            QCOMPARE(Count("TRUE"), 3);
            // Leaving the history behind would keep a row that points to a copy no longer there.
            QCOMPARE(Scalar("SELECT count(*) FROM uSTWYP"), QString("0"));
            QCOMPARE(page.Grid()->GetRowCount(), 3);
        }
    }

    // Copies 2 and 3 added after copy 1 in a list with room for all: the list still starts at copy 1, the
    // first copy added chosen.
    void copiesAddedKeepTheFirstInSight()
    {
        const int description = Book();
        Opis opis;
        QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
        CCopiesSubDlg page;
        page.SetOpis(&opis);
        int runs = 0;
        // The first run adds copy 1, the second the range 2-3 in the book the page remembers.
        page.m_runCopyDialog = [&](CZasobAddKsiegDlg& d) {
            ++runs;
            d.OnInitDialog();
            if (runs == 1)
                d.BookCombo()->setCurrentIndex(d.BookCombo()->findData(m_book));
            d.NumberEdit()->setText(runs == 1 ? "1" : "2-3");
            d.OnOK();
            return d.result();
        };
        page.resize(480, 330);
        page.Create();
        page.show();
        page.OnAdd();
        page.OnAdd();
        CVEYGrid* g = page.Grid();
        QStringList shown;
        for (int r = 0; r < g->GetRowCount(); ++r)
            shown << g->GetCellText(0, r);
        QCOMPARE(shown.size(), 3);
        // The first column begins with the inventory number, so the first character is enough for
        // numbers below 10.
        QVERIFY2(shown.first().startsWith('1') && shown.last().startsWith('3'), qPrintable(shown.join('|')));
        // The current row is the first copy added last, not the end of the range and not copy 1.
        QVERIFY2(g->GetCellText(0, g->GetCurRow()).startsWith('2'), qPrintable(g->GetCellText(0, g->GetCurRow())));
    }

    // Adds three issues, binds two of them to a volume directly in the database, and then works on
    // a second page: one issue is taken out of the volume, after which the volume itself cannot be
    // deleted because an issue is still in it.
    void periodicalPage()
    {
        const int description = StoreLinked(70, Fixture("periodical.rec"));
        QVERIFY(description > 0);
        Opis opis;
        QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
        CCopiesSubDlg page;
        page.SetOpis(&opis);
        int issue = 0;
        // Enters 1/24, 2/24 and 3/24 in turn. IssueLeft() is called by hand because setText() does
        // not make the field lose the focus; the year and the serial number are worked out from
        // the text there.
        page.m_runIssueDialog = [&](CPeriodicalCopyDlg& d) {
            d.OnInitDialog();
            d.IssueEdit()->setText(QString("%1/24").arg(++issue));
            d.IssueLeft();
            d.OnOK();
            return d.result();
        };
        page.resize(480, 330);
        page.Create();
        page.show();
        QVERIFY(page.IsPeriodical());
        QCOMPARE(page.Tabs()->count(), 2);
        page.OnAdd();
        page.OnAdd();
        page.OnAdd();
        QCOMPARE(page.Grid()->GetRowCount(), 3);
        // The text 1/24 has become year 2024, serial number 1 and volume 24.
        QCOMPARE(Scalar(QString("SELECT string_agg(ZCZ_ROK || '/' || ZCZ_SZEREG || '/' || ZCZ_ROCZNIK, ',' ORDER BY ZCZ_SZEREG) "
                                "FROM ZASOB WHERE ZAS_OPIS_ID = %1").arg(description)),
                 QString("2024/1/24,2024/2/24,2024/3/24"));
        // A volume binding two of them, shown in the tree.
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ISROCZNIK, ZKS_OZN_TOMU) VALUES "
                                   "(%1, %2, 7, 1, 'R 2024');"
                                   "UPDATE ZASOB SET ZAS_RCZ_ID = (SELECT ZAS_ID FROM ZASOB WHERE ZCZ_ISROCZNIK = 1) WHERE ZAS_TYP = 1 "
                                   "AND ZCZ_SZEREG IN (1, 2);")
                               .arg(QString::number(description), QString::number(m_book))));
        // The first page read its rows before the binding was made, so a new one is needed to see
        // the volume.
        CCopiesSubDlg again;
        again.SetOpis(&opis);
        again.resize(480, 330);
        again.Create();
        again.show();
        // Two of the three issues are bound now, which leaves one row.
        QCOMPARE(again.Grid()->GetRowCount(), 1);
        again.Tabs()->setCurrentIndex(1);
        QCOMPARE(again.VolumeTree()->topLevelItemCount(), 1);
        QTreeWidgetItem* volume = again.VolumeTree()->topLevelItem(0);
        QCOMPARE(volume->text(0), QString("7A - R 2024"));
        QCOMPARE(volume->childCount(), 2);
        // Taking one issue out of the volume: it returns to the issue grid.
        again.VolumeTree()->setCurrentItem(volume->child(0));
        // Choice 0 takes the issue out of the volume and keeps it; choice 1, used in
        // volumeTreePicks(), deletes it for good.
        again.m_runDeleteChoice = [](CPeriodicalDeleteChoiceDlg& d) {
            d.OnlyFromVolume()->setChecked(true);
            d.m_nChoice = 0;
            return int(QDialog::Accepted);
        };
        again.OnDelete();
        // The same item pointer is used after the delete, so the page has to update the volume's
        // item and not build the tree anew.
        QCOMPARE(volume->childCount(), 1);
        QCOMPARE(Count("ZAS_RCZ_ID IS NOT NULL"), 1);
        QCOMPARE(again.Grid()->GetRowCount(), 2);
        // The volume with an issue is not deleted.
        again.VolumeTree()->clearSelection();
        // The selection is cleared first, so that the volume is the only item picked.
        again.VolumeTree()->setCurrentItem(volume);
        TestMessageBoxes boxes;
        again.OnDelete();
        QCOMPARE(boxes.texts(), QStringList{"Rocznik posiada zeszyty - nie można usunąć"});
    }

    // The ways of acquisition refused by the server as the copies page's "Zmień" opens a copy (a lock
    // held by another session): the copy dialog does not open, and no OK saves the copy without its way.
    void unreadWaysAreNotSaved()
    {
        const int description = Book();
        const int way = Scalar("INSERT INTO SPOS_NAB (SPN_NUM, SPN_TEKST) VALUES (91, 'Zakup próbny') RETURNING SPN_ID").toInt();
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_SPN_ID, ZKS_OZN_TOMU) VALUES (%1, %2, 1, %3, '')")
                               .arg(QString::number(description), QString::number(m_book), QString::number(way))));
        // NULLs are turned into text, because one NULL would make the whole joined value NULL and
        // hide what changed.
        const QString stored = "SELECT COALESCE(ZKS_OZN_TOMU, '') || '|' || COALESCE(CAST(ZKS_SPN_ID AS varchar), 'NULL') FROM ZASOB";
        const QString before = Scalar(stored);
        // Makes sure that the stored state is as assumed, with an empty volume and the way set,
        // before it is used for comparison.
        QCOMPARE(before, QString("|%1").arg(way));
        TestMessageBoxes boxes;
        bool opened = false;
        // Were the dialog to open, the librarian changes the volume and presses OK.
        EditWhileLocked<CZasobAddKsiegDlg>(description, "SPOS_NAB", [](CZasobAddKsiegDlg* d) { d->VolumeEdit()->setText("t. 2"); },
                                           opened);
        // A failed check inside EditWhileLocked() returns only from that helper, so the caller has
        // to stop by itself.
        if (QTest::currentTestFailed())
            return;
        // Compared before the dialog check, so a lost way of acquisition is reported as such.
        QCOMPARE(Scalar(stored), before);
        QVERIFY(!opened);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać listy sposobów nabycia."), qPrintable(boxes.texts().join(" | ")));
    }

    // The issue refused by the server as the copies page's "Zmień" opens it (a lock held by another
    // session): the issue dialog does not open, and no OK writes its empty fields over the issue.
    void unreadIssueIsNotEdited()
    {
        const int description = StoreLinked(70, Fixture("periodical.rec"));
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ, ZCZ_ROCZNIK, "
                                   "ZCZ_ILOSC_RAZEM) VALUES (1, %1, 1, 2024, 1, 'b', 'R1', 3)")
                               .arg(description)));
        const QString stored = "SELECT COALESCE(ZCZ_ROK::text, '-') || '/' || COALESCE(ZCZ_SZEREG::text, '-') || '/' || ZCZ_NUM_ZESZ || "
                               "'/' || ZCZ_ROCZNIK || '/' || COALESCE(ZCZ_ILOSC_RAZEM::text, '-') FROM ZASOB WHERE ZAS_TYP = 1";
        // The order is year, serial number, issue, volume and count; each part differs from what
        // an empty field would write.
        QCOMPARE(Scalar(stored), QString("2024/1/b/R1/3"));
        TestMessageBoxes boxes;
        bool opened = false;
        // Were the dialog to open, the librarian changes the issue's number and presses OK.
        EditWhileLocked<CPeriodicalCopyDlg>(description, "ZASOB", [](CPeriodicalCopyDlg* d) { d->IssueEdit()->setText("b2"); }, opened);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!opened);
        QCOMPARE(Scalar(stored), QString("2024/1/b/R1/3"));
        QVERIFY2(boxes.anyContains("Nie udało się odczytać danych egzemplarza. Egzemplarz nie zostanie otwarty do edycji."),
                 qPrintable(boxes.texts().join(" | ")));
    }

    // The last column is the expected row as year/serial/issue/volume/count, with "-" for NULL. An
    // empty message means that the edit has to be accepted.
    void issueDialogEdits_data()
    {
        QTest::addColumn<QString>("issue");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");
        // The issue has no year. That must neither block the change of the count nor be filled in
        // on the way.
        QTest::newRow("old issue without a year, count changed") << "a" << "count" << "5" << "" << "-/3/a/R1/5";
        // Year 0 is stored as 0, which is not the same as the "-" of an issue without a year.
        QTest::newRow("year 0") << "d" << "year" << "0" << "" << "0/2/d/R1/1";
        // Issues b and c already share 2024/1. As neither the year nor the serial number is
        // changed here, the old clash must not stop the edit.
        QTest::newRow("an older clashing pair, volume text changed") << "c" << "volume" << "R2" << "" << "2024/1/c/R2/1";
        // Here the serial number does change, from 2 to 1, and meets b and c, so the edit is
        // refused and the row stays as it was.
        QTest::newRow("new serial number clashes")
            << "d" << "serial" << "1" << "Ten numer egzemplarza już istnieje w bazie." << "2024/2/d/R1/1";
    }
    void issueDialogEdits()
    {
        QFETCH(QString, issue);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, after);
        // Issues of older data: one without a year, and two with the same year and serial number.
        const int description = StoreLinked(70, Fixture("periodical.rec"));
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ, ZCZ_ROCZNIK, "
                                   "ZCZ_ILOSC_RAZEM) VALUES (1, %1, 1, NULL, 3, 'a', 'R1', 2), (1, %1, 2, 2024, 1, 'b', 'R1', 1), "
                                   "(1, %1, 3, 2024, 1, 'c', 'R1', 1), (1, %1, 4, 2024, 2, 'd', 'R1', 1)")
                               .arg(description)));
        // The issue letters are unique in the inserted rows, so they serve to find the id.
        const QString id = Scalar("SELECT ZAS_ID FROM ZASOB WHERE ZCZ_NUM_ZESZ = '" + issue + "'");
        CPeriodicalCopyDlg d(nullptr, Conn());
        d.m_nCopyId = id.toInt();
        d.OnInitDialog();
        // Ties the field names of the data rows to the edits. A name not listed here would give a
        // null pointer, so a new data row has to use one of these or add its own.
        const QMap<QString, QLineEdit*> edits = {
            {"count", d.CountEdit()}, {"year", d.YearEdit()}, {"volume", d.VolumeEdit()}, {"serial", d.SerialEdit()}};
        edits.value(field)->setText(text);
        TestMessageBoxes boxes;
        d.OnOK();
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // The dialog is new and was not accepted before, so 0 means that OK was refused.
        QCOMPARE(d.result(), message.isEmpty() ? int(QDialog::Accepted) : 0);
        QCOMPARE(Scalar("SELECT COALESCE(ZCZ_ROK::text, '-') || '/' || COALESCE(ZCZ_SZEREG::text, '-') || '/' || ZCZ_NUM_ZESZ || '/' || "
                        "ZCZ_ROCZNIK || '/' || COALESCE(ZCZ_ILOSC_RAZEM::text, '-') FROM ZASOB WHERE ZAS_ID = " + id),
                 after);
    }

    // The first issue clicked decides which volume is worked on. The expected state is written as
    // the volume number, a colon and its issues, and is compared both with the database and with
    // the tree. Volume 7 is on loan, volume 8 is not.
    void volumeTreePicks_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("ctrlClicked");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("fault");
        // a1 lies in another volume than b1, so it stays where it is and only b1 leaves volume 8.
        QTest::newRow("across volumes, out of the first one's volume")
            << "b1" << "a1" << 0 << QStringList() << "7:a1,a2 8:b2" << "";
        // The same two issues picked the other way round: now the lent volume 7 decides, and
        // nothing is changed.
        QTest::newRow("across volumes, the first one's volume lent")
            << "a1" << "b1" << 0 << QStringList{"Nie można usuwać egzemplarzy wypożyczonego rocznika!"} << "7:a1,a2 8:b1,b2" << "";
        // The question speaks of one copy, in agreement with the single issue that is going to be
        // deleted.
        QTest::newRow("across volumes, deleted for good")
            << "b1" << "a1" << 1 << QStringList{"Czy na pewno usunąć wybrany egzemplarz ?"} << "7:a1,a2 8:b2" << "";
        // Both issues of volume 8 go, and the empty volume itself remains as "8:".
        QTest::newRow("two of one volume, deleted for good")
            << "b1" << "b2" << 1 << QStringList{"Czy na pewno usunąć wybrane egzemplarze ?"} << "7:a1,a2 8:" << "";
        // A check that cannot be made refuses.
        for (const char* table : {"uWYPOZ", "uZAM"})
            QTest::addRow("checks of the volume cannot be made (%s)", table)
                << "b1" << "a1" << 0 << QStringList{"Nie udało się odczytać wypożyczeń, zamówień i stanu rocznika."}
                << "7:a1,a2 8:b1,b2" << QString("ALTER TABLE %1 RENAME COLUMN WOL_ID TO WOL_ID_GONE").arg(table);
    }
    void volumeTreePicks()
    {
        QFETCH(QString, first);
        QFETCH(QString, ctrlClicked);
        QFETCH(int, choice);
        QFETCH(QStringList, messages);
        QFETCH(QString, after);
        QFETCH(QString, fault);
        // Volumes 7A (on loan) and 8A with two bound issues each.
        const int description = StoreLinked(70, Fixture("periodical.rec"));
        const int reader = Scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM) VALUES ('Nowak', 'Ala', 'Nowak Ala') RETURNING ID").toInt();
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ISROCZNIK, ZKS_OZN_TOMU) VALUES "
                                   "(%1, %2, 7, 1, 'R1'), (%1, %2, 8, 1, 'R2');"
                                   "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ, ZAS_RCZ_ID) "
                                   "SELECT 1, %1, s, 2024, s, n, (SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI = v AND ZCZ_ISROCZNIK = 1) "
                                   "FROM (VALUES (1, 'a1', 7), (2, 'a2', 7), (3, 'b1', 8), (4, 'b2', 8)) AS i(s, n, v);"
                                   "INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) SELECT %3, ZAS_ID, '2024-01-01' FROM ZASOB "
                                   "WHERE ZAS_NRI = 7 AND ZCZ_ISROCZNIK = 1;")
                               .arg(QString::number(description), QString::number(m_book), QString::number(reader))));
        Opis opis;
        QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
        CCopiesSubDlg page;
        // The volumes are opened and the page is active, so the two clicks below reach the tree
        // like those of a user.
        QTreeWidget* tree = ShowVolumes(page, opis);
        // A plain click starts a new selection and Ctrl adds to it, so the order of these two
        // lines decides which issue is the first one.
        QVERIFY(ClickIssue(tree, first, Qt::NoModifier));
        QVERIFY(ClickIssue(tree, ctrlClicked, Qt::ControlModifier));
        page.m_runDeleteChoice = [choice](CPeriodicalDeleteChoiceDlg& d) {
            d.m_nChoice = choice;
            return int(QDialog::Accepted);
        };
        // Broken only after the page was read and the issues were picked, so that the failure hits
        // the checks made while deleting and not the loading.
        if (!fault.isEmpty())
            QVERIFY(m_db->exec(fault));
        TestMessageBoxes boxes;
        page.OnDelete();
        // The messages, without the server's own words after them.
        QStringList texts;
        for (const QString& text : boxes.texts())
            texts << text.section(QStringLiteral("\n\n"), 0, 0);
        QCOMPARE(texts, messages);
        // The tree shows what the database holds.
        QStringList shown;
        // Writes the tree in the form of the expected text: left(1) takes the volume number, which
        // must have one digit, and mid(5) drops "2024/" from the issue.
        for (int v = 0; v < tree->topLevelItemCount(); ++v) {
            QStringList issues;
            for (int k = 0; k < tree->topLevelItem(v)->childCount(); ++k)
                issues << tree->topLevelItem(v)->child(k)->text(0).mid(5);
            issues.sort();
            shown << tree->topLevelItem(v)->text(0).left(1) + ":" + issues.join(",");
        }
        shown.sort();
        // The outer COALESCE keeps a volume without issues in the list; a NULL would drop it from
        // the joined text.
        QCOMPARE(Scalar("SELECT string_agg(v.ZAS_NRI || ':' || COALESCE((SELECT string_agg(i.ZCZ_NUM_ZESZ, ',' ORDER BY i.ZCZ_NUM_ZESZ) "
                        "FROM ZASOB i WHERE i.ZAS_RCZ_ID = v.ZAS_ID), ''), ' ' ORDER BY v.ZAS_NRI) FROM ZASOB v WHERE v.ZCZ_ISROCZNIK = 1"),
                 after);
        // Compared apart from the database, since a refused delete must leave the items in the
        // tree as well as the rows.
        QCOMPARE(shown.join(" "), after);
    }

    // Two issues deleted for good while another workstation records a loan of the second one (it waits for
    // the row until that loan is in): the second issue stays, and the librarian is told so.
    void severalIssuesOneLentMeanwhile()
    {
        const int description = StoreLinked(70, Fixture("periodical.rec"));
        const int reader = Scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM) VALUES ('Nowak', 'Ola', 'Nowak Ola') RETURNING ID").toInt();
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ISROCZNIK, ZKS_OZN_TOMU) VALUES "
                                   "(%1, %2, 9, 1, 'R9');"
                                   "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ, ZAS_RCZ_ID) "
                                   "SELECT 1, %1, s, 2024, s, n, (SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI = 9 AND ZCZ_ISROCZNIK = 1) "
                                   "FROM (VALUES (11, 'c1'), (12, 'c2')) AS i(s, n);")
                               .arg(QString::number(description), QString::number(m_book))));
        // Read before the lock is taken; the other workstation uses it both for the lock and for
        // the loan.
        const QString second = Scalar("SELECT ZAS_ID FROM ZASOB WHERE ZCZ_NUM_ZESZ = 'c2'");
        Opis opis;
        QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
        CCopiesSubDlg page;
        QTreeWidget* tree = ShowVolumes(page, opis);
        QVERIFY(ClickIssue(tree, "c1", Qt::NoModifier));
        QVERIFY(ClickIssue(tree, "c2", Qt::ControlModifier));
        page.m_runDeleteChoice = [](CPeriodicalDeleteChoiceDlg& d) {
            d.m_nChoice = 1;
            return int(QDialog::Accepted);
        };
        // The other workstation holds the second issue's row and records the loan once the delete waits for it.
        const QString pid = Scalar("SELECT pg_backend_pid()");
        // A session of its own is needed, because a session does not wait for its own locks.
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        // The row lock lasts until the transaction ends, so it is held right up to the commit in
        // the thread.
        QVERIFY(other.BeginTrans());
        QVERIFY(Sql::Exec(&other, "SELECT 1 FROM ZASOB WHERE ZAS_ID = " + second + " FOR UPDATE"));
        // Atomic because the thread writes it; the check after the join reads it.
        std::atomic<bool> met{false};
        std::thread desk([&] {
            // Looks up to 200 times with 50 ms between, about ten seconds, so a delete that never
            // waits makes the test fail instead of hang.
            for (int i = 0; i < 200 && !met; ++i) {
                // Asked through the administrative connection: the page's session is blocked in
                // the delete, and the other one holds the transaction.
                met = TestDb::AdminScalar("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND pid = " + pid) == "1";
                if (!met)
                    QThread::msleep(50);
            }
            (void)Sql::Exec(&other, QString("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2024-02-01')")
                                        .arg(QString::number(reader), second));
            (void)other.CommitTrans(); // the page's own result is what is checked
        });
        TestMessageBoxes boxes;
        // Blocks this thread at the second issue until the loan is committed, which is why the
        // other workstation runs in a thread.
        page.OnDelete();
        // Joined before the first check, as a failing check would return while the thread still
        // uses the local variables.
        desk.join();
        // Without this the test could pass although the delete and the loan never met.
        QVERIFY(met);
        QCOMPARE(boxes.texts(), (QStringList{"Czy na pewno usunąć wybrane egzemplarze ?",
                                             "Egzemplarz został w międzyczasie wypożyczony na innym stanowisku - nie usunięto go."}));
        QCOMPARE(Scalar("SELECT string_agg(ZCZ_NUM_ZESZ, ',') FROM ZASOB WHERE ZAS_TYP = 1 AND ZCZ_NUM_ZESZ LIKE 'c%'"), QString("c2"));
        // The tree must keep the issue that was not deleted, in line with the table.
        QCOMPARE(tree->findItems("2024/c2", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    }

    // Binds an issue to a volume that does not exist yet: the page opens the inventory dialog, and
    // that one opens the copy dialog to enter the volume. Both runs are replaced by functions, one
    // inside the other.
    void periodicalInventory()
    {
        const int description = StoreLinked(70, Fixture("periodical.rec"));
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ) VALUES "
                                   "(1, %1, 1, 2024, 1, '1'), (1, %1, 2, 2024, 2, '2');")
                               .arg(description)));
        Opis opis;
        QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
        CCopiesSubDlg page;
        ShowPage(page, opis);
        QCOMPARE(page.Grid()->GetRowCount(), 2);
        // No volume yet: OK is refused; "Nowy" enters one into the book and selects it; OK binds.
        page.m_runInventoryDialog = [&](CPeriodicalInventoryDlg& d) {
            // The check macros cannot return from a function with a value, so a step that goes
            // wrong returns 0 as if the dialog were cancelled, and the counts after OnInventory()
            // then fail.
            if (!d.OnInitDialog())
                return 0;
            // Recorded in an inner scope of its own, because the refusal text has to be looked at
            // before the dialog goes on.
            TestMessageBoxes boxes;
            d.OnOK();
            if (boxes.texts() != QStringList{"Nie wybrano rocznika!"})
                return 0;
            d.m_runCopyDialog = [&](CZasobAddKsiegDlg& c) {
                c.OnInitDialog();
                c.BookCombo()->setCurrentIndex(c.BookCombo()->findData(m_book));
                c.NumberEdit()->setText("5-7");
                c.VolumeEdit()->setText("Rocznik 2024");
                c.OnOK();
                return c.result();
            };
            d.OnNew();
            // The new volume must be selected by itself, shown with its number, the letter of the
            // book and the text typed for it.
            if (d.VolumeCombo()->currentText() != "5A - Rocznik 2024")
                return 0;
            d.OnOK();
            return d.result();
        };
        page.OnInventory();
        QCOMPARE(Count("ZCZ_ISROCZNIK = 1 AND ZAS_NRI = 5"), 1);
        // Only the issue of the current row is bound; the other one stays in the grid.
        QCOMPARE(Count("ZAS_RCZ_ID IS NOT NULL"), 1);
        QCOMPARE(page.Grid()->GetRowCount(), 1);
        // The book was picked two dialogs deeper, and the page still has to learn it for its next
        // add.
        QCOMPARE(page.RememberedBook(), m_book);
        page.Tabs()->setCurrentIndex(1);
        QCOMPARE(page.VolumeTree()->topLevelItemCount(), 1);
        QCOMPARE(page.VolumeTree()->topLevelItem(0)->childCount(), 1);
    }

    // Whether the volume is lent cannot be read: the issues are not bound to it.
    void periodicalInventoryRefusedWhenLoansCannotBeRead()
    {
        const int description = StoreLinked(70, Fixture("periodical.rec"));
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ) VALUES "
                                   "(1, %1, 1, 2024, 1, '1');"
                                   "INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ISROCZNIK, ZKS_OZN_TOMU) VALUES "
                                   "(%1, %2, 7, 1, 'R1')")
                               .arg(QString::number(description), QString::number(m_book))));
        Opis opis;
        QVERIFY(opis.Load(description, Conn(), 0) == Loaded::Row);
        CCopiesSubDlg page;
        ShowPage(page, opis);
        // The grid lists the volume and the issue not bound yet: the issue is the one to bind.
        CVEYGrid* g = page.Grid();
        // Goes by the text and not by a fixed row, so the test does not depend on the order of the
        // grid.
        for (int r = 0; r < g->GetRowCount(); ++r)
            if (g->GetCellText(1, r) == "2024/1")
                g->SetCurRow(r);
        // Kept outside the function, since the recorder inside it is gone by the time the texts
        // are checked.
        QStringList messages;
        page.m_runInventoryDialog = [&](CPeriodicalInventoryDlg& d) {
            if (!d.OnInitDialog() || d.VolumeCombo()->count() != 1)
                return 0;
            // Renamed after the dialog was filled, so just the loan check made by OnOK() fails. A
            // failed read must count as a refusal, not as "not on loan".
            if (!m_db->exec("ALTER TABLE uWYPOZ RENAME COLUMN WOL_ID TO WOL_ID_GONE"))
                return 0;
            TestMessageBoxes boxes;
            d.OnOK();
            messages = boxes.texts();
            return d.result();
        };
        page.OnInventory();
        QCOMPARE(messages.size(), 1);
        // Only the beginning is compared, because the server's own words may follow.
        QVERIFY2(messages.first().startsWith("Nie udało się odczytać wypożyczeń rocznika."), qPrintable(messages.first()));
        QCOMPARE(Count("ZAS_RCZ_ID IS NOT NULL"), 0);
    }

    // The same dialog is tried with four codes: one held by another copy, one that reads like an
    // inventory number, the same in small letters, and one that is too long. The first three leave
    // copy 6 unchanged, so the steps do not disturb each other.
    void barcodeDialog()
    {
        const int description = Book();
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD) VALUES "
                                   "(%1, %2, 5, 'K5'), (%1, %2, 6, 'K6')")
                               .arg(QString::number(description), QString::number(m_book))));
        CCopyBarcodeDlg d(nullptr, Conn());
        d.m_nCopyId = CopyId(6);
        // The caller supplies the stored code; the dialog shows it at the start.
        d.m_strStoredBarcode = "K6";
        d.OnInitDialog();
        QCOMPARE(d.CodeEdit()->text(), QString("K6"));
        {
            TestMessageBoxes boxes;
            d.CodeEdit()->setText("K5");
            d.OnOK();
            QCOMPARE(boxes.count(), 1);
            QVERIFY(boxes.texts().first().startsWith("Ten kod kreskowy jest przypisany do książki\nNr inw.: 5A"));
            QCOMPARE(d.result(), 0);
        }
        {
            TestMessageBoxes boxes;
            // The code is free, but 5A is the number of another copy, so it could mean either of
            // the two at the lending desk.
            d.CodeEdit()->setText("5A");
            d.OnOK();
            QVERIFY(boxes.texts().first().startsWith("Dla podanego kodu kreskowego istnieje książka o takim numerze inwentarzowym!"));
        }
        {
            // The lending desk finds copy 5A for "5a" as well.
            TestMessageBoxes boxes;
            d.CodeEdit()->setText("5a");
            d.OnOK();
            QCOMPARE(boxes.count(), 1);
            QVERIFY(boxes.texts().first().startsWith("Dla podanego kodu kreskowego istnieje książka o takim numerze inwentarzowym!"));
            QCOMPARE(d.result(), 0);
        }
        {
            TestMessageBoxes boxes;
            // One character over the limit: this is not a refusal, the code is cut to 150
            // characters with a message and saved.
            d.CodeEdit()->setText(QString(151, 'x'));
            d.OnOK();
            QCOMPARE(boxes.texts(), QStringList{"Kod kreskowy został skrócony do 150 znaków."});
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(Scalar(QString("SELECT length(ZAS_BARCOD) FROM ZASOB WHERE ZAS_ID = %1").arg(CopyId(6))), QString("150"));
        }
    }

    // Follows the status text of the view through its three forms: all available, some on loan,
    // and no copies at all. In between, the grid is switched to the loan history of a copy and
    // back.
    void copiesViewCounts()
    {
        const int description = Book();
        // Copy 3 is written off through its status and its UBYTEK row, so just two of the three
        // copies are listed and counted.
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI) VALUES (%1, %2, 1), (%1, %2, 2), (%1, %2, 3);"
                                   "INSERT INTO UBYTEK (UB_NUMER) VALUES (1);"
                                   "UPDATE ZASOB SET ZAS_STATUS = 1, ZKS_UB_ID = (SELECT max(UB_ID) FROM UBYTEK) WHERE ZAS_NRI = 3;")
                               .arg(QString::number(description), QString::number(m_book))));
        {
            // The frame reads its counts when it is made, so this one ends with the block and
            // another is made after the loan is added.
            COpisShowFrame frame(Conn(), description, true);
            frame.show();
            QVERIFY(frame.Card()->CardText()->toPlainText().contains("Pan Tadeusz"));
            QCOMPARE(frame.Copies()->Grid()->GetRowCount(), 2);
            QCOMPARE(frame.StatusBar()->currentMessage(), QString("Liczba egzemplarzy : 2, wszystkie dostępne"));
            QVERIFY(!frame.Card()->AddButton()->isEnabled());
            QVERIFY(!frame.Card()->RemoveButton()->isEnabled());
        }
        const int reader = Scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM) VALUES ('Nowak', 'Ala', 'Nowak Ala') RETURNING ID").toInt();
        // The row in uWYPOZ makes the copy count as lent although DT_ZWR is filled in. The second
        // row is an older loan of the same copy.
        QVERIFY(m_db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2024-01-01', '2024-02-01');"
                                   "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2023-01-01');")
                               .arg(QString::number(reader), QString::number(CopyId(1)))));
        COpisShowFrame frame(Conn(), description, true);
        frame.show();
        QCOMPARE(frame.StatusBar()->currentMessage(), QString("Liczba egzemplarzy : 2, dostępnych : 1."));
        // The loan history of the copy on loan, and back.
        COpisShowZasobForm* copies = frame.Copies();
        CVEYGrid* g = copies->Grid();
        // Copy 1A is the one on loan, so the history opened below has a reader to show.
        for (int r = 0; r < g->GetRowCount(); ++r)
            if (g->GetCellText(0, r) == "1A")
                g->SetCurRow(r);
        copies->OnCard();
        QVERIFY(!copies->InCopiesMode());
        QCOMPARE(copies->CardButton()->text(), QString("Z&asób"));
        // The same grid object now lists loans instead of copies, with the reader's name in its
        // first column; Back() fills it with the copies again.
        QCOMPARE(g->GetRowCount(), 1);
        QCOMPARE(g->GetCellText(0, 0), QString("Nowak Ala"));
        copies->Back();
        QVERIFY(copies->InCopiesMode());
        QCOMPARE(g->GetRowCount(), 2);

        // No copies: "Liczba egzemplarzy : 0" and no "K&arta".
        const int empty = Book();
        COpisShowFrame none(Conn(), empty, true);
        QCOMPARE(none.StatusBar()->currentMessage(), QString("Liczba egzemplarzy : 0"));
        QVERIFY(!none.Copies()->CardButton()->isEnabled());
        // The card-only and bank views.
        QWidget* cardOnly = MakeDescriptionView(1, QString::number(description), Conn(), Conn());
        QVERIFY(cardOnly && !cardOnly->findChild<COpisShowZasobForm*>());
        // The view was made without a parent, so it has to be deleted here.
        delete cardOnly;
        QCOMPARE(DescriptionCopies::CountText(3, 1), QString("Liczba egzemplarzy : 3, dostępnych : 1."));
    }

    // A bound issue is represented by its volume: of the volume 7A and two issues, the view lists
    // the volume and the one issue not bound to it, and counts these two.
    void periodicalViewListsVolumesNotBoundIssues()
    {
        const int description = StoreLinked(70, Fixture("periodical.rec"));
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ISROCZNIK, ZKS_OZN_TOMU, ZKS_DATA_WPS) "
                                   "VALUES (%1, %2, 7, 1, 'R', '2024-05-01');"
                                   "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ) VALUES "
                                   "(1, %1, 1, 2024, 1, '1'), (1, %1, 2, 2024, 2, '2');"
                                   "UPDATE ZASOB SET ZAS_RCZ_ID = (SELECT ZAS_ID FROM ZASOB WHERE ZCZ_ISROCZNIK = 1) WHERE ZAS_TYP = 1 "
                                   "AND ZCZ_SZEREG = 1;")
                               .arg(QString::number(description), QString::number(m_book))));
        COpisShowFrame frame(Conn(), description, true);
        frame.show();
        QCOMPARE(frame.Copies()->Category(), 7);
        CVEYGrid* g = frame.Copies()->Grid();
        QCOMPARE(g->GetRowCount(), 2);
        QStringList numbers;
        for (int r = 0; r < g->GetRowCount(); ++r)
            numbers << g->GetCellText(1, r);
        // Sorted so that the test asks which rows are there and not in what order.
        numbers.sort();
        QCOMPARE(numbers, QStringList({"2024/2", "7A"}));
        QCOMPARE(frame.StatusBar()->currentMessage(), QString("Liczba egzemplarzy : 2, wszystkie dostępne"));
        // The unbound issue lent to two readers still counts once.
        QVERIFY(m_db->exec("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM) VALUES ('Nowak', 'Ala', 'Nowak Ala'), ('Lis', 'Ewa', 'Lis Ewa');"
                           "INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) SELECT c.ID, z.ZAS_ID, '2024-01-01' FROM uCZYTL c, ZASOB z "
                           "WHERE z.ZCZ_SZEREG = 2"));
        // A new frame, since the first one read its counts before the loans were added. Two loan
        // rows for one issue must leave 2 - 1 = 1 available, not 0.
        COpisShowFrame lent(Conn(), description, true);
        lent.show();
        QCOMPARE(lent.StatusBar()->currentMessage(), QString("Liczba egzemplarzy : 2, dostępnych : 1."));
    }
};

// Unlike the two tests in tests/db, this one needs a full GUI application, because it creates
// widgets.
QTEST_MAIN(TestCopiesDialogs)
#include "tst_copies_dialogs.moc"
