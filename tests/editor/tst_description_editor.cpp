// The description editor offscreen on a real database: opening a stored description of each major type,
// changing a field on a page, saving and reading the record back; the new-description questions, the
// indicator check, the next-volume continuation, the cancel question, the copies mode and the dictionary
// auto-add through the editor.

#include "EditorTestCase.h"
#include "browse/CCardPrintDlg.h"
#include "editor/CCallNumberSubDlg.h"
#include "editor/CCopiesSubDlg.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CHeadingsSubDlg.h"
#include "editor/CPreviewSubDlg.h"
#include "editor/CSeriesSubDlg.h"
#include "editor/CTitleSubDlg.h"
#include "editor/CTitleTabsSubDlg.h"
#include "editor/CVolumeSubDlg.h"
#include "authority/CHeadingList.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "db/SqlStatement.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

// Drives the description editor the way a cataloguer would, against a real database, and checks
// three things after each save or cancel: the stored record text, the prompts shown and the
// dialog's result. A test stores a fixture or starts a new description, sets widgets on the
// editor's pages directly, then calls OnSave or reject. TestMessageBoxes stands between the editor
// and its prompts, so answers have to be queued, in the order they will be asked, before the call
// that asks. Several tests count the whole OPIS table and so need it empty at their start. Where
// locking or concurrent saves matter, a second connection plays the other workstation.
class TestDescriptionEditor : public EditorTestCase {
    Q_OBJECT
private:
    // The tree as "caption" for top-level pages and "node/caption" for pages under a node.
    static QStringList Tree(const CDescriptionEditorDlg& dlg)
    {
        // A page under a node comes out as the node's caption, a slash and its own caption; a page
        // without a parent gets index -1 and so no prefix.
        QStringList out;
        for (int i = 0; i < dlg.PageCount(); ++i) {
            const EditorPageEntry& e = dlg.PageEntry(i);
            const int parent = e.parent ? dlg.IndexOf(e.parent) : -1;
            out << (parent >= 0 ? dlg.PageEntry(parent).caption + "/" : QString()) + e.caption;
        }
        return out;
    }
    static void Show(CDescriptionEditorDlg& dlg, COpisSubDlg* page)
    {
        // A failed check here returns from Show only: the test is marked failed but the caller
        // goes on with its next line.
        const int index = dlg.IndexOf(page);
        QVERIFY(index >= 0);
        dlg.OnShowPageRequest(index);
        QCOMPARE(dlg.CurrentIndex(), index);
    }

private slots:
    void openChangeSaveReload_data()
    {
        // The columns are the fixture file without its extension, the description type, and the
        // text that has to appear in the stored record after the save.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("book: title page") << "book" << 11 << "245 0aNowy tytuł";
        // Inside a stored field a lone CR parts the subfields, while CR LF ends the field. Here
        // the volume mark "T. 2" from the fixture must survive next to the new volume title.
        QTest::newRow("two-level book: volume page") << "twolevel" << 12 << "245  nT. 2\raNowy tytuł tomu";
        // The series field is expected to hold a number, not the series title that the test
        // enters.
        QTest::newRow("sound recording: series page") << "uniform" << 21 << "440  a101";
        QTest::newRow("card catalogue: call-number page") << "article" << 60 << "860  aNowa sygnatura";
        QTest::newRow("periodical: title page") << "periodical" << 70 << "245  aNowy tytuł";
        QTest::newRow("cartographic: co-published items") << "map" << 81 << "501  aDodana pozycja";
    }
    void openChangeSaveReload()
    {
        QFETCH(QString, fixture);
        QFETCH(int, type);
        QFETCH(QString, expected);
        TestMessageBoxes boxes;
        const int id = StoreLinked(type, Fixture(fixture + ".rec"));
        QVERIFY(id > 0);
        // Kept so that the test can prove the save changed something, and that the expected text
        // was not merely in the fixture already.
        const QString before = StoredText(id);

        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(type, id, 0));
        QVERIFY(dlg.Caption().startsWith("Modyfikacja istniejącego opisu - "));
        // The version taken at opening is what a later save compares to notice a change made
        // elsewhere, so it must be filled before any editing.
        QVERIFY(!dlg.RowVersion().isEmpty());
        dlg.show();
        // Types 11 and 70 edit the page the editor opens on; the others have to bring their page
        // into view first, because a page is written back when it is left.
        switch (type) {
        case 11:
            QCOMPARE(dlg.m_titlePage->m_title->text(), QString("Pan Tadeusz, czyli Ostatni zajazd na Litwie"));
            dlg.m_titlePage->m_title->setText("Nowy tytuł");
            break;
        case 12:
            Show(dlg, dlg.m_volumePage);
            QCOMPARE(dlg.m_volumePage->m_title->text(), QString("Poezje"));
            dlg.m_volumePage->m_title->setText("Nowy tytuł tomu");
            break;
        case 21:
            Show(dlg, dlg.m_seriesPage[0]);
            // Replaces the modal series entry with a function that fills the three fields and
            // reports acceptance, so OnNew does not block. The hook is static and outlives this
            // dialog, which is why it is cleared at the end.
            CSeriesSubDlg::RunEntry() = [](QWidget*, QString& title, QString& issn, QString& number) {
                title = "Seria nagrań", issn = "", number = "1";
                return true;
            };
            dlg.m_seriesPage[0]->OnNew();
            break;
        case 60:
            Show(dlg, dlg.m_callNumberPage);
            dlg.m_callNumberPage->m_callNumber->setText("Nowa sygnatura");
            // Queued before the save because only the card catalogue type asks a question when an
            // existing description is modified.
            boxes.queueAnswer(Vey::IDNO); // "Czy chcesz wykonać kolejny opis?"
            break;
        case 70:
            QCOMPARE(dlg.m_headingsPage->m_title->text(), QString("Pamiętnik Literacki"));
            dlg.m_headingsPage->m_title->setText("Nowy tytuł");
            break;
        case 81:
            Show(dlg, dlg.m_titleTabsPage);
            // OnAdd makes the new item first; the title set next then belongs to that item.
            dlg.m_titleTabsPage->OnAdd();
            dlg.m_titleTabsPage->m_title->setText("Dodana pozycja");
            break;
        }
        // Leaving the page writes it back; the save writes the page in view.
        Show(dlg, dlg.m_previewPage);
        dlg.OnSave();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The save question belongs to new descriptions; modifying a stored one saves without it.
        QVERIFY(!boxes.anyContains("Czy zapisać opis ?"));
        if (type == 60)
            QCOMPARE(boxes.texts(), QStringList{"Czy chcesz wykonać kolejny opis?"});
        else
            QCOMPARE(boxes.count(), 0);
        const QString after = StoredText(id);
        // The added CR makes the match run to the end of the subfield: "Nowy tytuł" followed by CR
        // would not match a stored "Nowy tytuł tomu".
        QVERIFY2(after.contains(expected + "\r"), qPrintable(after));
        QVERIFY(after != before);
        // One row still, so the save updated the description and did not insert a second one.
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("1"));
        // Loading the row and joining it again must give exactly the stored text, so nothing is
        // lost between the record's fields and its written form.
        Opis back;
        QVERIFY(back.Load(id, Conn()) == Loaded::Row);
        QCOMPARE(back.JoinRecordText(), after);
        CSeriesSubDlg::RunEntry() = nullptr;
    }

    // A description that cannot be read whole is not opened for editing as the catalogue opens it: a read
    // of its row or of one of its headings refused by the server (a lock held by another session) leaves
    // no form whose save would write over the stored description.
    void unreadDescriptionIsNotEdited_data()
    {
        // The first column names the table to lock, the second the message expected, with %1
        // standing for the description's id.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("row refused") << "OPIS" << "Nie udało się odczytać opisu o id = %1. Opis nie zostanie otwarty do edycji.";
        QTest::newRow("heading refused") << "HASLA_OS"
                                         << "Opis o id = %1 nie został odczytany w całości i nie zostanie otwarty do edycji.";
    }
    void unreadDescriptionIsNotEdited()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        QVERIFY(id > 0);
        const QString before = StoredText(id);
        // A precondition of the heading case: the record refers to a person heading by number, so
        // opening it has to read HASLA_OS and run into the lock.
        QVERIFY(before.contains("700  a2\r"));
        // Set on the editor's own connection before it opens, so that a read blocked by the
        // holder's lock is refused instead of hanging the test.
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        LockWait::Holder holder(m_db->name(), table);
        QVERIFY(holder.ok());

        CDescriptionEditorDlg dlg(nullptr, Conn());
        // Stays false unless the editor's modal loop starts and lets the timer run. The timer's
        // lambda plays out the harmful case, a save over a description that was only partly read.
        bool opened = false;
        // Were the editor to open, the cataloguer changes the title and saves, the lock gone by then.
        QTimer::singleShot(200, &dlg, [&] {
            opened = true;
            holder.Release();
            dlg.m_titlePage->m_title->setText("Pan Tadeusz, wyd. poprawione");
            dlg.OnSave();
            // Ends the modal loop even if the save left the dialog open; otherwise EditExisting
            // would not return.
            if (dlg.isVisible())
                dlg.done(QDialog::Rejected);
        });
        const int result = dlg.EditExisting(11, id, 0);
        // Released here as well because the timer may not have run. It must come before
        // StoredText, which reads the OPIS table that is locked in the first case.
        holder.Release();
        QCOMPARE(StoredText(id), before);
        QVERIFY(!opened);
        // EditExisting gives 0 when nothing was edited; the next test gets 1 from it after a save.
        QCOMPARE(result, 0);
        QVERIFY2(boxes.texts().contains(message.arg(id)), qPrintable(boxes.texts().join(" | ")));
    }

    // The list of book kinds refused by the server (a lock held by another session) as the editor opens:
    // the page says so, the box stays locked, and a save of the changed title keeps the stored kind.
    void unreadBookKindsKeepTheKind()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        QVERIFY(id > 0);
        // The kind is created here so that the description has a known, non-empty value that a
        // careless save could wipe out.
        const QString kind = Scalar("INSERT INTO RODZ_KS (RKS_TEKST) VALUES ('Lektury próbne') RETURNING RKS_ID");
        QVERIFY(!kind.isEmpty());
        // Has to happen before the lock is taken and before the editor loads the row.
        QVERIFY(m_db->exec(QString("UPDATE OPIS SET OPIS_RKS_ID = %1 WHERE OPIS_ID = %2").arg(kind, QString::number(id))));
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        LockWait::Holder holder(m_db->name(), "RODZ_KS");
        QVERIFY(holder.ok());

        CDescriptionEditorDlg dlg(nullptr, Conn());
        bool saved = false;
        // Starts as true so that the check at the end fails if the timer never ran, instead of
        // passing by default.
        bool kindOffered = true;
        QTimer::singleShot(200, &dlg, [&] {
            // The list was already refused while the editor opened; freeing the table now means
            // the save itself meets no lock.
            holder.Release();
            // Read before the save, while the page still shows the state it was opened in.
            kindOffered = dlg.m_titlePage->m_bookKind->isEnabled();
            dlg.m_titlePage->m_title->setText("Pan Tadeusz, wyd. poprawione");
            dlg.OnSave();
            saved = true;
            if (dlg.isVisible())
                dlg.done(QDialog::Rejected);
        });
        QCOMPARE(dlg.EditExisting(11, id, 0), 1);
        holder.Release();
        QVERIFY(saved);
        QVERIFY(StoredText(id).contains("wyd. poprawione"));
        // The locked box has no list to choose from, so the save must leave the column as it was
        // and not write an empty kind.
        QCOMPARE(Scalar(QString("SELECT OPIS_RKS_ID FROM OPIS WHERE OPIS_ID = %1").arg(id)), kind);
        QVERIFY(!kindOffered);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać listy rodzajów książek."), qPrintable(boxes.texts().join(" | ")));
    }

    void newDescriptionAsksAndChecksTheIndicator()
    {
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(1, 1);
        dlg.show();
        QVERIFY(dlg.m_titlePage->m_title->text().isEmpty());
        dlg.m_titlePage->m_title->setText("Abc");
        // "Abc" has 3 characters, so an indicator of 3 is refused as equal to the length, while 2
        // is the highest value accepted.
        dlg.m_titlePage->m_indicator->setText("3");
        // Moves away from the title page so that the check below can show that a refused indicator
        // brings the cataloguer back to it.
        Show(dlg, dlg.m_seriesPage[0]);
        dlg.OnSave();
        // Exactly one message: the indicator is checked before the save question is reached.
        QCOMPARE(boxes.texts(), QStringList{"Ilość znaków wskaźnika nie może być równa lub wyższa ilości znaków w tytule!"});
        QCOMPARE(dlg.CurrentPage(), static_cast<COpisSubDlg*>(dlg.m_titlePage));
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("0"));

        boxes.clear();
        dlg.m_titlePage->m_indicator->setText("2");
        // Answering No stores nothing and leaves the editor open with its contents, so the same
        // dialog can be saved again below.
        boxes.queueAnswer(Vey::IDNO);
        dlg.OnSave();
        QCOMPARE(boxes.texts(), QStringList{"Czy zapisać opis ?"});
        QVERIFY(dlg.isVisible());
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("0"));

        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnSave();
        QCOMPARE(boxes.texts(), QStringList{"Czy zapisać opis ?"});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The indicator 2 stands just before the subfield letter, giving "245 2aAbc". The id is
        // read from the editor's own record, which receives it on saving.
        QVERIFY(StoredText(dlg.m_opis.GetId()).contains("245 2aAbc\r\n"));
    }

    void nextVolumeKeepsTheEditorOpen()
    {
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(1, 2);
        dlg.show();
        dlg.m_titlePage->m_title->setText("Dzieła");
        Show(dlg, dlg.m_volumePage);
        dlg.m_volumePage->m_number->setText("T. 1");
        // One OnSave asks twice, so both answers are queued in advance and are used in the order
        // they were added.
        boxes.queueAnswer(Vey::IDYES); // save
        boxes.queueAnswer(Vey::IDYES); // next volume
        dlg.OnSave();
        QCOMPARE(boxes.texts(), (QStringList{"Czy zapisać opis ?", "Czy chcesz opracować opis kolejnego tomu?"}));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.m_nContinuation, 1);
        // Kept to prove that the continued volume gets an id of its own and does not overwrite the
        // first.
        const int first = dlg.m_opis.GetId();

        boxes.clear();
        // Only the volume mark is entered again; the same dialog goes on to the next volume.
        dlg.m_volumePage->m_number->setText("T. 2");
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDNO);
        dlg.OnSave();
        QCOMPARE(boxes.texts(), (QStringList{"Czy zapisać opis ?", "Czy chcesz opracować opis kolejnego tomu?"}));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(dlg.m_opis.GetId() != first);
        // Ordering by id makes the result follow the order of saving: "T. 1" first, then "T. 2".
        QCOMPARE(Scalar("SELECT string_agg(OPIS_OZN_TOMU, '#' ORDER BY OPIS_ID) FROM OPIS"), QString("T. 1#T. 2"));
    }

    void cardCatalogueContinues()
    {
        TestMessageBoxes boxes;
        CDescriptionEditorDlg dlg(nullptr, Conn());
        // The two arguments form the stored type, group first: 6 and 4 give the 64 that is checked
        // at the end.
        dlg.StartNew(6, 4);
        dlg.show();
        // The title page hides its responsibility field for this type.
        QVERIFY(dlg.m_titlePage->m_responsibility->isHidden());
        dlg.m_titlePage->m_title->setText("Plakat");
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnSave();
        QCOMPARE(boxes.texts(), (QStringList{"Czy zapisać opis ?", "Czy chcesz wykonać kolejny opis?"}));
        QVERIFY(dlg.isVisible());
        boxes.clear();
        // Nothing is typed between the two saves; the second still stores a card, and No to the
        // follow-up question closes the editor.
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDNO);
        dlg.OnSave();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(Scalar("SELECT count(*) || '/' || min(OPIS_TYP) FROM OPIS"), QString("2/64"));
    }

    // A description stored in the editor (by the copies page before its first copy) and then only shown
    // in "Wydruk kart" (opened from its card's page and closed with "Zamknij" or Esc) closes without
    // "Czy na pewno chcesz anulować?": nothing was typed since.
    void cardPrintAloneAsksNothingOnClose_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Zamknij") << false;
        QTest::newRow("Esc") << true;
    }
    void cardPrintAloneAsksNothingOnClose()
    {
        QFETCH(bool, byEsc);
        TestMessageBoxes boxes;
        // Puts the real copies page behind this template; without it the cast below would give
        // null. The registration is static, so the guard takes it back however the test ends, and
        // as it is declared before the dialog it runs after the dialog is gone.
        COpisSubDlg::RegisterPage(CDescriptionEditorDlg::TPL_COPIES, [] { return new CCopiesSubDlg; });
        const auto placeholder = qScopeGuard([] { COpisSubDlg::RegisterPage(CDescriptionEditorDlg::TPL_COPIES, {}); });
        CDescriptionEditorDlg dlg(nullptr, Conn());
        dlg.StartNew(1, 1);
        dlg.show();
        dlg.m_titlePage->m_title->setText("Lalka");
        // "Dodaj" on the copies page stores the description before its first copy ("Tak"); the copy's
        // own dialog is closed.
        auto* copies = qobject_cast<CCopiesSubDlg*>(dlg.m_copiesPage);
        QVERIFY(copies);
        dlg.ShowPage(dlg.IndexOf(copies));
        for (int i = 0; i < 3; ++i)
            boxes.queueAnswer(Vey::IDYES);
        // OnAdd blocks in the copy's modal dialog, so the timer that rejects it has to be started
        // first.
        QTimer::singleShot(100, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        copies->OnAdd();
        // The description is stored even though the copy's dialog was rejected, which is the
        // starting state this test needs.
        QVERIFY2(dlg.m_opis.GetId() > 0, qPrintable(boxes.texts().join(" | ")));
        QVERIFY(dlg.isVisible());
        boxes.clear();
        // The print hook is static too. It is swapped for one that opens the real card dialog and
        // put back before the checks, so a failing check cannot leave it changed.
        const CPreviewSubDlg::CardPrinter kept = CPreviewSubDlg::PrintCards();
        CPreviewSubDlg::PrintCards() = [](QWidget* parent, Opis* opis) { CCardPrintDlg::PrintCards(parent, opis); };
        bool shown = false;
        QTimer::singleShot(100, [&] {
            auto* cards = qobject_cast<CCardPrintDlg*>(QApplication::activeModalWidget());
            // Becomes true only if the active modal window really is the card print dialog;
            // otherwise the close test below would prove nothing.
            shown = cards;
            if (!cards)
                return;
            if (byEsc)
                QTest::keyClick(cards, Qt::Key_Escape);
            else
                cards->m_close->click();
        });
        dlg.ShowPage(dlg.IndexOf(dlg.m_previewPage));
        // Returns only when the timer has closed the card dialog.
        dlg.m_previewPage->OnPrint();
        CPreviewSubDlg::PrintCards() = kept;
        QVERIFY(shown);
        // If the cancel question were asked after all, No would keep the editor open, and both the
        // prompt check and the visibility check would fail.
        boxes.queueAnswer(Vey::IDNO);
        dlg.reject();
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(!dlg.isVisible());
    }

    void cancelAsksExceptInCopiesMode()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(70, Fixture("periodical.rec"));
        {
            CDescriptionEditorDlg dlg(nullptr, Conn());
            QVERIFY(dlg.StartExisting(70, id, 0));
            dlg.show();
            // Nothing was changed in this editor, yet reject asks; No keeps it open and Yes closes
            // it as rejected.
            boxes.queueAnswer(Vey::IDNO);
            dlg.reject();
            QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz anulować?"});
            QVERIFY(dlg.isVisible());
            boxes.queueAnswer(Vey::IDYES);
            dlg.reject();
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
        }
        boxes.clear();
        CDescriptionEditorDlg dlg(nullptr, Conn());
        // Set before StartExisting, since the caption and the page tree are already those of the
        // copies mode when it returns.
        dlg.m_bCopiesMode = 1;
        QVERIFY(dlg.StartExisting(70, id, 0));
        QCOMPARE(dlg.Caption(), QString("Akcesja czasopism"));
        QCOMPARE(Tree(dlg), (QStringList{"Karta katalogowa", "Egzemplarze"}));
        dlg.show();
        // The copies page is in view at once, although it stands second in the tree.
        QCOMPARE(dlg.CurrentPage(), dlg.m_copiesPage);
        QVERIFY(dlg.m_save->isHidden());
        // No answer is queued: with the save button hidden, this mode is expected to close without
        // a question.
        dlg.reject();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(boxes.count(), 0);
    }

    void previewFollowsTheTitlePage()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(11, id, 0));
        dlg.show();
        // The title is never saved here, so the card can show it only if leaving the title page
        // writes it into the record the preview is built from.
        dlg.m_titlePage->m_title->setText("Zupełnie inny tytuł");
        // The tree selects the page; the switch is posted.
        dlg.m_tree->setCurrentItem(dlg.TreeItemOf(dlg.m_previewPage));
        // Waits, running the event loop, because the page changes only once the posted request is
        // handled.
        QTRY_COMPARE(dlg.CurrentPage(), static_cast<COpisSubDlg*>(dlg.m_previewPage));
        QVERIFY(dlg.m_previewPage->m_card->toPlainText().contains("Zupełnie inny tytuł"));
        // QFontInfo tells about the font actually used, not the one asked for. The card needs
        // equal character widths to keep its columns.
        QVERIFY(QFontInfo(dlg.m_previewPage->m_card->font()).fixedPitch());
        // The description was opened and changed without saving, so closing it asks; Yes lets the
        // dialog go.
        boxes.queueAnswer(Vey::IDYES);
        dlg.reject();
    }

    void editorAddsStoredPublisherAndPlace()
    {
        TestMessageBoxes boxes;
        // Set before the editor is opened, because the title page takes the state of its box from
        // these options.
        SetOptions(1, 1, 1);
        const int id = StoreLinked(11, Fixture("book.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(11, id, 0));
        dlg.show();
        // The title page is shown with its box ticked by the option; untick it: its statement stays out.
        QCOMPARE(dlg.m_titlePage->m_checkBox->isChecked(), true);
        dlg.m_titlePage->m_checkBox->click();
        dlg.OnSave();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(Dictionary("SLOWN_WYD", "SLWYD"), QString("Wydawnictwo Literackie"));
        QCOMPARE(Dictionary("SLOWN_MSCWYD", "SLMSCWYD"), QString("Warszawa"));
        // The publisher and the place are added from the stored description, while the statement
        // whose box was unticked leaves its dictionary empty.
        QCOMPARE(Dictionary("SLOWN_OZNODP", "SLOZNODP"), QString());
    }

    void twoWorkstationsEditOneDescription()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        // The second workstation is a separate connection to the same database, so each editor
        // loads and saves through its own session.
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        CDescriptionEditorDlg first(nullptr, Conn());
        CDescriptionEditorDlg other(nullptr, &second);
        QVERIFY(first.StartExisting(11, id, 0));
        // Both editors are opened before either saves, so both start from the same row version.
        QVERIFY(other.StartExisting(11, id, 0));
        first.show();
        other.show();
        first.m_titlePage->m_title->setText("Z pierwszego stanowiska");
        other.m_titlePage->m_title->setText("Z drugiego stanowiska");
        first.OnSave();
        QCOMPARE(first.result(), int(QDialog::Accepted));
        QCOMPARE(boxes.count(), 0);

        // The second save notices the first and asks; No keeps the editor open and the first save.
        boxes.queueAnswer(Vey::IDNO);
        other.OnSave();
        QCOMPARE(boxes.texts(), QStringList{DescriptionSaver::kChangedElsewhere});
        QVERIFY(other.isVisible());
        QVERIFY(StoredText(id).contains("245 0aZ pierwszego stanowiska\r"));
        // Asked again, Yes overwrites.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        other.OnSave();
        // Answering No did not refresh the version this editor holds, so the next save asks the
        // same question again.
        QCOMPARE(boxes.texts(), QStringList{DescriptionSaver::kChangedElsewhere});
        QCOMPARE(other.result(), int(QDialog::Accepted));
        QVERIFY(StoredText(id).contains("245 0aZ drugiego stanowiska\r"));
        // After its save the editor holds the version now stored, so a further save would not
        // mistake its own change for someone else's.
        QCOMPARE(other.RowVersion(), DescriptionSaver::RowVersion(Conn(), id));
        second.Close();
    }

    // An editor left open while another workstation renames the headings of its description: its save
    // asks as for a save elsewhere, makes no heading again under the old text and leaves the record and
    // its links naming the renamed rows.
    void headingsRenamedWhileTheEditorIsOpen()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        QVERIFY(dlg.StartExisting(11, id, 0));
        dlg.show();
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        // Only the two dictionary tables are updated, not the description's own row, yet the save
        // has to notice the change.
        QVERIFY(Sql::Exec(&second, "UPDATE HASLA_OS SET HOS_TEKST = 'Kowalski, Jan Maria' WHERE HOS_ID = 2;"
                                   "UPDATE SLOWA_KL SET SKL_TEKST = 'Historia - Polska - 19 w. - źródła' WHERE SKL_ID = 2"));
        // Gives both row counts as one text, so a heading made again under its old name would show
        // as a higher number on either side.
        const QString dictionaries = "SELECT (SELECT count(*) FROM HASLA_OS) || '/' || (SELECT count(*) FROM SLOWA_KL)";
        const QString rows = Scalar(dictionaries);
        const QString text = StoredText(id);

        boxes.queueAnswer(Vey::IDNO);
        dlg.OnSave();
        QCOMPARE(boxes.texts(), QStringList{DescriptionSaver::kChangedElsewhere});
        QVERIFY(dlg.isVisible());
        QCOMPARE(StoredText(id), text);
        QCOMPARE(Scalar(dictionaries), rows);

        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnSave();
        QCOMPARE(boxes.texts(), QStringList{DescriptionSaver::kChangedElsewhere});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(Scalar(dictionaries), rows);
        const QString stored = StoredText(id);
        // The record names its headings by row number, here 2 in both fields, so a rename needs no
        // change in the record, and the old text must not be turned into a new heading.
        QVERIFY2(stored.contains("\r\n650  a2\r\n") && stored.contains("\r\n700  a2\r\n"), qPrintable(stored));
        // The link rows have to agree with the record: still the same two headings, with no
        // duplicate and none dropped.
        QCOMPARE(Scalar(QString("SELECT string_agg(WST_HOS_ID::text, ',' ORDER BY WST_HOS_ID) FROM WYST_HOS "
                                "WHERE WST_OPIS_ID = %1").arg(id)),
                 QString("1,2"));
        QCOMPARE(Scalar(QString("SELECT string_agg(WST_SKL_ID::text, ',' ORDER BY WST_SKL_ID) FROM WYST_SKL "
                                "WHERE WST_OPIS_ID = %1").arg(id)),
                 QString("1,2"));
        second.Close();
    }

    // The editor takes the version of the row it loads from the same SELECT: a save elsewhere after the
    // row was read (here while the editor waits for the heading dictionary, held by a second connection)
    // is noticed by the editor's save.
    void versionReadWithTheRow()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        const QString dsn = m_db->connectionString();
        // Holds the main thread back until the lock is in place; otherwise the editor could read
        // the headings before there was anything to wait for.
        std::promise<void> locked;
        // Written by the second thread and checked after it has been joined.
        std::atomic<bool> otherSaved{false}, waited{false};
        std::thread other([&] {
            CSQLConnection holder, elsewhere;
            holder.SetDSN(dsn);
            elsewhere.SetDSN(dsn);
            // The lock lasts only as long as its transaction, so the holder has to begin one
            // first. If any step fails the promise is still fulfilled, so the main thread does not
            // wait forever.
            if (!holder.Open() || !elsewhere.Open() || !holder.BeginTrans() ||
                !Sql::Exec(&holder, "LOCK TABLE HASLA_OS IN ACCESS EXCLUSIVE MODE")) {
                locked.set_value();
                return;
            }
            locked.set_value();
            // The editor has read the row and waits for its first heading.
            for (int i = 0; i < 200 && !waited; ++i) {
                QString n;
                // Looks for a session in this database that is waiting for a lock with a query
                // naming HASLA_OS. This query contains the name as well but is not waiting, so it
                // does not count itself.
                waited = Sql::Scalar(&elsewhere, "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                                 "AND query ILIKE '%HASLA_OS%' AND datname = current_database()", n) &&
                         n == "1";
                // At most 200 rounds of 50 ms, so about 10 seconds before the wait is given up.
                if (!waited)
                    QThread::msleep(50);
            }
            // Made on the other connection, outside the holder's transaction, so it is committed
            // at once and the rollback below does not undo it.
            otherSaved = Sql::Exec(&elsewhere, QString("UPDATE OPIS SET OPIS_DANE = replace(OPIS_DANE, 'Indeks.', "
                                                       "'Indeks innego stanowiska.') WHERE OPIS_ID = %1").arg(id));
            // Frees the heading table, which lets the editor finish opening in the main thread.
            holder.RollbackTrans();
            holder.Close();
            elsewhere.Close();
        });
        locked.get_future().wait();
        CDescriptionEditorDlg dlg(nullptr, Conn());
        // Blocks on the first heading until the other thread has changed the row and released the
        // lock.
        QVERIFY(dlg.StartExisting(11, id, 0));
        other.join();
        QVERIFY(waited);
        QVERIFY(otherSaved);
        dlg.show();
        dlg.m_titlePage->m_title->setText("Z tego stanowiska");
        // If the version were read after the headings, it would already be the newer one and this
        // save would overwrite the other station's text without asking.
        boxes.queueAnswer(Vey::IDNO);
        dlg.OnSave();
        QCOMPARE(boxes.texts(), QStringList{DescriptionSaver::kChangedElsewhere});
        QVERIFY(StoredText(id).contains("500  aIndeks innego stanowiska.\r\n"));
    }

    void basedOnExistingInsertsANewRow()
    {
        TestMessageBoxes boxes;
        const int id = StoreLinked(11, Fixture("book.rec"));
        CDescriptionEditorDlg dlg(nullptr, Conn());
        // Set before the opening, together with a last argument of 1 where the tests that modify a
        // description pass 0.
        dlg.m_bBasedOnExisting = 1;
        QVERIFY(dlg.StartExisting(11, id, 1));
        QVERIFY(dlg.Caption().startsWith("Tworzenie na podstawie istniejącego opisu - książka "));
        dlg.show();
        QCOMPARE(dlg.m_titlePage->m_title->text(), QString("Pan Tadeusz, czyli Ostatni zajazd na Litwie"));
        dlg.m_titlePage->m_title->setText("Pan Tadeusz (wyd. 4)");
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnSave();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // A new id and two rows in the table show that the save inserted a description; the source
        // must still have its old title.
        QVERIFY(dlg.m_opis.GetId() != id);
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("2"));
        QVERIFY(StoredText(id).contains("Pan Tadeusz, czyli Ostatni zajazd"));
    }
};

// Creates the QApplication that the widgets need and runs each private slot as a test. The moc
// file is included because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDescriptionEditor)
#include "tst_description_editor.moc"
