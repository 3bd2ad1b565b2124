// The catalogue window offscreen on a small real catalogue: the indexes and their kind filter, the two
// levels and the way back, see-also references, the statement buttons, the caption and the
// copy-moving mode.
#include "BrowseTestCase.h"

#include "browse/CKatalogForm.h"
#include "browse/CSelectedBankStatement.h"
#include "browse/KatalogHooks.h"
#include "browse/StatementHolders.h"
#include "browse/StatementRefresh.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "tests/support/TestMessageBoxes.h"
#include "authority/CSeeAlsoDlg.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

// Drives the real catalogue form through its combo box, actions, buttons and keys, then reads the
// results from its grid, from the database and from message boxes captured by TestMessageBoxes.
// Prepare fills the tables and resets the shared statement holders and hooks; a test then sets any
// hooks it needs, opens a window and moves between level 0, the headings, and level 1, the
// descriptions of one heading. Hooks, holders and settings are global to the program, so they have
// to be in place before the window that uses them is opened.
class TestKatalogWindow : public BrowseTestCase {
    Q_OBJECT

    CSelectedStatement m_library;
    // Both holders are registered by address in Prepare, so they are members and outlive the
    // windows the tests open.
    CSelectedBankStatement m_bankHolder;

    bool NeedsBank() const override { return false; }

    // Puts global state back to a known start: no record, no selected statement and default hooks.
    // The hooks matter most, because tests install lambdas that capture their own local variables
    // by reference, and these must not be called once that test has ended.
    void Prepare() override
    {
        SetStatementHolders(&m_library, &m_bankHolder);
        m_library.SetConnection(Main());
        m_library.SetRecord(0, QString(), QString(), 0);
        m_library.SetSelected(0, QString());
        KatalogHooks() = KatalogServices();
        // The rows are chosen to tell cases apart. Headings 10 and 11 share group 10, but the
        // links name heading 10 only; heading 12 has HOS_KATAL 'N' and must stay out of the list.
        // Subject 22 points to 20 as its proper form and has no links of its own. Subject 20
        // carries two 550 references, one to an existing heading and one to a heading that does
        // not exist.
        QVERIFY(m_db->exec(
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_RWYD) VALUES "
            "(1, 11, 'Lalka', 'Prus', '1890'), (2, 11, 'Faraon', 'Prus', '1897'), (3, 71, 'Płomyczek', 'Redakcja', '1960'), "
            "(4, 21, 'Kolędy', 'Anonim', '2001');"
            "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST, KTYT_TYP_DOK) VALUES (1, 'Lalka', '100000001'), (2, 'Faraon', '100000001'), "
            "(3, 'Płomyczek', '101000000'), (4, 'Kolędy', '100000010');"
            "INSERT INTO WYST_TYT VALUES (1, 1), (2, 2), (3, 3), (4, 4);"
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_TEKST, HOS_TYP_DOK) VALUES "
            "(10, 10, 'T', 'Prus, Bolesław', '100000001'), (11, 10, 'T', 'Głowacki, Aleksander', '100000001'), "
            "(12, 12, 'N', 'Ukryty, Autor', '100000001');"
            "INSERT INTO WYST_HOS VALUES (10, 1, 10), (10, 2, 10);"
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_DANE) VALUES "
            "(20, 20, 'T', 'Powieść polska', '100000001', 1, '001  avey2000\r\n150  aPowieść polska\r\n550  aRomans polski\r\n550  aŻaden taki\r\n'), "
            "(21, 21, 'T', 'Kolędy polskie', '100000010', 0, NULL), (22, 20, 'T', 'Romans polski', '100000001', 0, NULL);"
            "INSERT INTO WYST_SKL VALUES (20, 1), (20, 2), (21, 4)"));
    }

    // Sends the key press straight to the grid, so the result does not depend on which widget has
    // the focus. The event is handled before the call returns, and the caller can check the
    // outcome at once.
    static void Key(CKatalogForm& form, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form.Grid(), &press);
    }

    // An empty name opens the ordinary catalogue; the tests of copy moving pass "1" and set the
    // pendingMove hook first. The form has no parent, so the returned pointer owns it and destroys
    // it at the end of the test.
    std::unique_ptr<CKatalogForm> Open(const QString& name = QString())
    {
        auto form = std::make_unique<CKatalogForm>(name, nullptr, Main());
        form->show();
        return form;
    }

private slots:
    void indexesFollowTheKinds()
    {
        auto form = Open();
        CVEYGrid* g = form->Grid();
        QCOMPARE(form->Level(), 0);
        QCOMPARE(form->IndexBox()->count(), 5);
        QCOMPARE(form->windowTitle(), QStringLiteral("Katalog"));
        // Formal headings used in the catalogue only, with the kind digits of their flags.
        QCOMPARE(Column(g, 0), (QStringList{"Głowacki, Aleksander", "Prus, Bolesław"}));
        form->IndexBox()->setCurrentIndex(1);
        QCOMPARE(Column(g, 0), (QStringList{"Faraon", "Kolędy", "Lalka", "Płomyczek"}));

        // Hiding all kinds leaves the word at 100000000, its leading 1 alone. The loop then visits
        // the five indexes, since each has its own table and flag column and must come out empty.
        form->OnCommand(CKatalogForm::CMD_HIDE_ALL);
        QCOMPARE(form->GetDocTypeFilter(), 100000000);
        QCOMPARE(g->GetRowCount(), 0);
        for (int index = 0; index < 5; ++index) {
            form->IndexBox()->setCurrentIndex(index);
            QCOMPARE(g->GetRowCount(), 0);
        }
        // The loop ended on the subject index, so the test goes back to titles before it looks at
        // rows.
        form->IndexBox()->setCurrentIndex(1);
        QVERIFY(!form->Action(CKatalogForm::CMD_BOOKS)->isChecked());
        // Triggering the action toggles the kind as a click on the toolbar would: 100000000
        // becomes 100000001, which leaves the two book titles.
        form->Action(CKatalogForm::CMD_BOOKS)->trigger();
        QCOMPARE(form->GetDocTypeFilter(), 100000001);
        QCOMPARE(Column(g, 0), (QStringList{"Faraon", "Lalka"}));
        // Inversion turns 100000001 into 111111110, so the books go and the sound recording and
        // the periodical come back.
        form->OnCommand(CKatalogForm::CMD_INVERT);
        QCOMPARE(Column(g, 0), (QStringList{"Kolędy", "Płomyczek"}));
        form->OnCommand(CKatalogForm::CMD_SHOW_ALL);
        QCOMPARE(g->GetRowCount(), 4);
        QVERIFY(form->Action(CKatalogForm::CMD_PERIODICALS)->isChecked());
    }

    void levelsAndTheWayBack()
    {
        auto form = Open();
        CVEYGrid* g = form->Grid();
        form->IndexBox()->setCurrentIndex(1);
        QVERIFY(GoTo(g, 0, "Lalka"));
        // Return on a heading goes down to its descriptions. At that level column 2 is the title
        // and column 6 the year of publication.
        Key(*form, Qt::Key_Return);
        QCOMPARE(form->Level(), 1);
        QCOMPARE(Column(g, 2), QStringList{"Lalka"});
        QCOMPARE(g->GetCellText(6, 0), QStringLiteral("1890"));
        QVERIFY(form->Action(CKatalogForm::CMD_BACK)->isEnabled());
        // The index box and the counting button belong to the heading level and are hidden under a
        // heading, while the statement buttons appear. isHidden reads the widget's own state, so
        // the check does not depend on its parents being visible.
        QVERIFY(form->IndexBox()->isHidden());
        QVERIFY(form->Button("Po&licz")->isHidden());
        QVERIFY(!form->Button("&Dodaj opis")->isHidden());
        // Esc without a kind change: the same heading row.
        Key(*form, Qt::Key_Escape);
        QCOMPARE(form->Level(), 0);
        QCOMPARE(g->GetCellText(0, g->GetCurRow()), QStringLiteral("Lalka"));
        QVERIFY(!form->IndexBox()->isHidden());

        // A kind toggled under a heading rebuilds both levels for the new word.
        QVERIFY(GoTo(g, 0, "Lalka"));
        // Takes the same way down as the Return key, but by a direct call.
        form->OnEnter();
        // Books were shown, so this switches them off and the word becomes 111111110. Lalka has
        // type 11, a book, and its list becomes empty, yet the window stays on level 1 and does
        // not jump back by itself.
        form->Action(CKatalogForm::CMD_BOOKS)->trigger();
        QCOMPARE(form->Level(), 1);
        QCOMPARE(g->GetRowCount(), 0);
        form->OnCommand(CKatalogForm::CMD_BACK);
        QCOMPARE(form->Level(), 0);
        // The headings were rebuilt too: both book titles are gone, including the one the user
        // came from.
        QCOMPARE(Column(g, 0), (QStringList{"Kolędy", "Płomyczek"}));
    }

    // A new user types the heading's beginning in the search box and presses Enter there: the heading's
    // descriptions are listed, and Enter again opens the description found, as Enter in the list does.
    void enterInTheSearchBoxOpensWhatItFound()
    {
        auto form = Open();
        CVEYGrid* g = form->Grid();
        int opened = 0;
        // The hook stands in for the description window and records the id it is given. It
        // captures a local variable, which is why it must not be used after this test.
        KatalogHooks().openDescription = [&](int opisId, int) { opened = opisId; };
        form->IndexBox()->setCurrentIndex(1);
        CVEYGridSearchEdit* box = g->SearchBox();
        QVERIFY(box);
        box->setFocus();
        // Typing three letters is enough to move the current row to the first matching heading,
        // before Enter is pressed.
        QTest::keyClicks(box, QStringLiteral("Lal"));
        QCOMPARE(g->GetCellText(0, g->GetCurRow()), QStringLiteral("Lalka"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(form->Level(), 1);
        QCOMPARE(Column(g, 2), QStringList{"Lalka"});
        // The same box is still in use after the level changed, and Enter now acts on the
        // description row. Lalka is description 1.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(opened, 1);
    }

    void headingGroupsAndSubjects()
    {
        auto form = Open();
        CVEYGrid* g = form->Grid();
        // Any form of a formal heading lists its whole group.
        QVERIFY(GoTo(g, 0, "Głowacki, Aleksander"));
        // Heading 11 has no link of its own in WYST_HOS. Both descriptions are found because the
        // links carry group 10, which heading 11 shares, and the condition asks for the group.
        form->EnterHeading();
        QCOMPARE(Column(g, 2), (QStringList{"Faraon", "Lalka"}));
        form->ReturnToHeadings();

        // Subject headings: the proper form's descriptions; see-also only where the heading has some.
        form->IndexBox()->setCurrentIndex(4);
        // The see-also action is shown for the subject index and hidden for the series index
        // below. Whether its button is enabled depends on the current row, so the test moves from
        // row to row and checks again.
        QVERIFY(form->SeeAlsoAction()->isVisible());
        QCOMPARE(Column(g, 0), (QStringList{"Kolędy polskie", "Powieść polska", "Romans polski"}));
        QVERIFY(GoTo(g, 0, "Kolędy polskie"));
        QVERIFY(!form->SeeAlsoButton()->isEnabled());
        QVERIFY(GoTo(g, 0, "Powieść polska"));
        QCOMPARE(form->SeeAlsoFlag(), 1);
        QVERIFY(form->SeeAlsoButton()->isEnabled());
        QVERIFY(GoTo(g, 0, "Romans polski"));
        QVERIFY(!form->SeeAlsoButton()->isEnabled());
        // Subject 22 names 20 as its proper form, so its list shows descriptions 1 and 2, which
        // are linked to 20. Both have the author Prus, and column 1 shows the name twice.
        form->EnterHeading();
        QCOMPARE(Column(g, 1), (QStringList{"Prus", "Prus"}));
        form->ReturnToHeadings();
        form->IndexBox()->setCurrentIndex(2);
        QVERIFY(!form->SeeAlsoAction()->isVisible());
    }

    // The see-also dialog's choice is sought in the subject list; a reference without a heading of its
    // own is reported and the list goes back to the heading it came from.
    void seeAlsoReferences_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("boxes");
        QTest::newRow("existing heading") << 0 << "Romans polski" << 0;
        QTest::newRow("missing heading") << 1 << "Powieść polska" << 1;
    }
    void seeAlsoReferences()
    {
        QFETCH(int, choice);
        QFETCH(QString, current);
        QFETCH(int, boxes);
        auto form = Open();
        CVEYGrid* g = form->Grid();
        form->IndexBox()->setCurrentIndex(4);
        QVERIFY(GoTo(g, 0, "Powieść polska"));
        TestMessageBoxes shown;
        QStringList offered;
        // The timer has to be set before the click, because the click does not return until the
        // dialog closes. The callback runs inside the dialog's own event loop, notes what was
        // offered, picks the row and accepts. Its reference to the local list stays valid, as the
        // click ends within this function.
        QTimer::singleShot(0, this, [&offered, choice] {
            auto* dlg = qobject_cast<CSeeAlsoDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            for (int i = 0; i < dlg->m_list->count(); ++i)
                offered << dlg->m_list->item(i)->text();
            dlg->m_list->setCurrentRow(choice);
            dlg->accept();
        });
        form->SeeAlsoButton()->click();
        QCOMPARE(offered, (QStringList{"Romans polski", "Żaden taki"}));
        QCOMPARE(g->GetCellText(0, g->GetCurRow()), current);
        QCOMPARE(shown.count(), boxes);
        if (boxes)
            QCOMPARE(shown.texts().first(), QStringLiteral("Nie ma takiego hasła w bazie!"));
    }

    void headerClickSortsAndYearSearchIsDigits()
    {
        auto form = Open();
        CVEYGrid* g = form->Grid();
        QVERIFY(GoTo(g, 0, "Prus, Bolesław"));
        form->EnterHeading();
        // Under a formal heading the list starts sorted by title, which is column 2.
        QCOMPARE(g->m_sortColumn, 2);
        // The signal is sent with -1 as its column, so the form takes the column from
        // m_selectedHeader, which must be set first. Column 6 is the year and sorts in ascending
        // order.
        g->m_selectedHeader = 6;
        emit g->HeaderClick(-1, g);
        QCOMPARE(g->m_sortColumn, 6);
        QCOMPARE(Column(g, 6), (QStringList{"1890", "1897"}));
        // The double click passes the column itself and turns the order round, from 1890, 1897 to
        // 1897, 1890.
        emit g->HeaderDblClk(6, g);
        QCOMPARE(Column(g, 6), (QStringList{"1897", "1890"}));
    }

    void statementButtons()
    {
        auto form = Open();
        CVEYGrid* g = form->Grid();
        form->IndexBox()->setCurrentIndex(1);
        QVERIFY(GoTo(g, 0, "Faraon"));
        form->EnterHeading();
        // With no statement selected there is nothing to add to or remove from, so these buttons
        // are disabled even on a valid description.
        QVERIFY(!form->Button("&Dodaj opis")->isEnabled());
        QVERIFY(!form->Button("Usuń opis")->isEnabled());
        QVERIFY(!form->Button("Dodaj wszys&tkie")->isEnabled());

        const int id = m_db->scalar("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Lektury') RETURNING ZST_ID").toInt();
        // SetRecord only fills the current record; SelectRecord then makes it the selected
        // statement, which the buttons look at.
        m_library.SetRecord(id, "Lektury", QString(), 0);
        m_library.SelectRecord();
        int refreshed = 0;
        connect(&StatementRefresh::Instance(), &StatementRefresh::refreshStatements, this, [&refreshed] { ++refreshed; });
        // The selection was changed in the holder, outside the window, so the open form has to be
        // told to look at its buttons again.
        emit StatementRefresh::Instance().refreshCatalogue(id, -1);
        QVERIFY(form->Button("&Dodaj opis")->isEnabled());
        // Faraon is not in the new statement yet, so it can be added but not removed, and the same
        // holds for the whole list.
        QVERIFY(!form->Button("Usuń opis")->isEnabled());
        QVERIFY(form->Button("Dodaj wszys&tkie")->isEnabled());
        QVERIFY(!form->Button("Usuń wsz&ystkie")->isEnabled());

        form->Button("&Dodaj opis")->click();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1 AND WST_OPIS_ID = 2").arg(id)), "1");
        // One click turns the state round: description 2 is now in the statement, so adding is
        // disabled and removing is enabled.
        QVERIFY(!form->Button("&Dodaj opis")->isEnabled());
        QVERIFY(form->Button("Usuń opis")->isEnabled());
        QVERIFY(form->Button("Usuń wsz&ystkie")->isEnabled());
        QVERIFY(refreshed >= 1);

        // The caption names the selected statement from the next level on.
        form->ReturnToHeadings();
        QCOMPARE(form->windowTitle(), m_library.MakeCaption("Katalog"));
        QVERIFY(form->windowTitle().contains("Lektury"));

        form->IndexBox()->setCurrentIndex(0);
        QVERIFY(GoTo(g, 0, "Prus, Bolesław"));
        form->EnterHeading();
        TestMessageBoxes boxes;
        // The answer has to be queued before the click, because the question is asked while the
        // click is being handled.
        boxes.queueAnswer(Vey::IDYES);
        form->Button("Dodaj wszys&tkie")->click();
        // The Prus group has descriptions 1 and 2, and 2 was added above, so the question counts
        // one to add and the statement ends with two.
        QVERIFY(boxes.texts().first().startsWith("Ilość opisów do dodania: 1.\nAktualne zestawienie: 'Lektury'"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(id)), "2");
        // Clears the earlier texts, so that first() below reads the question about removing and
        // not the one about adding.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        form->Button("Usuń wsz&ystkie")->click();
        QVERIFY(boxes.texts().first().startsWith("Ilość opisów do usunięcia: 2."));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(id)), "0");
    }

    void addAllWhenTheCountFails()
    {
        auto form = Open();
        form->IndexBox()->setCurrentIndex(0);
        QVERIFY(GoTo(form->Grid(), 0, "Prus, Bolesław"));
        form->EnterHeading();
        const int id = m_db->scalar("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Lektury') RETURNING ZST_ID").toInt();
        m_library.SetRecord(id, "Lektury", QString(), 0);
        m_library.SelectRecord();
        // Renaming the procedure makes the count fail in the database while the rest of the
        // catalogue keeps working.
        QVERIFY(m_db->exec("ALTER FUNCTION vey_zestawienie_add_all_check RENAME TO add_all_check_gone"));
        emit StatementRefresh::Instance().refreshCatalogue(id, -1);
        QVERIFY(!form->Button("Dodaj wszys&tkie")->isEnabled());
        TestMessageBoxes boxes;
        // The button is disabled by the failed count, so a click would do nothing. The handler is
        // called directly to check that it also stops, with one message that includes the
        // database's own error.
        form->OnAddAll();
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie można policzyć opisów do dodania!\n\n")
                     && boxes.texts().first().contains("vey_zestawienie_add_all_check"),
                 qPrintable(boxes.texts().first()));
    }

    // "Modyf. Opis": the editor runs on the description's stored type; the list is read again and keeps
    // its row.
    void modifyDescription()
    {
        int editedId = 0, editedType = 0;
        // Stands in for the editor: it records what it was given and changes the title in the
        // database, so the test can see whether the list is read again afterwards.
        KatalogHooks().editDescription = [this, &editedId, &editedType](QWidget*, int opisId, int opisTyp) {
            editedId = opisId;
            editedType = opisTyp;
            QVERIFY(m_db->exec(QStringLiteral("UPDATE OPIS SET OPIS_TYTUL = 'Faraon (nowe wyd.)' WHERE OPIS_ID = %1").arg(opisId)));
        };
        auto form = Open();
        CVEYGrid* g = form->Grid();
        QVERIFY(GoTo(g, 0, "Prus, Bolesław"));
        form->EnterHeading();
        QVERIFY(!form->Button("Modyf. Opis")->isHidden());
        // The type is changed from 11 to 12 after the list was read. The editor must then receive
        // 12, which proves that the type is fetched from the table when editing starts and not
        // taken from the row on screen.
        QVERIFY(m_db->exec("UPDATE OPIS SET OPIS_TYP = 12 WHERE OPIS_ID = 2"));
        QVERIFY(GoTo(g, 2, "Faraon"));
        form->OnModifyDescription();
        QCOMPARE(editedId, 2);
        QCOMPARE(editedType, 12);
        QCOMPARE(g->GetCellText(2, g->GetCurRow()), QStringLiteral("Faraon (nowe wyd.)"));

        // Esc at the heading level closes the window.
        Key(*form, Qt::Key_Escape);
        QCOMPARE(form->Level(), 0);
        Key(*form, Qt::Key_Escape);
        // The second Esc closes the window. The macro runs the event loop while it waits, so
        // closing need not be finished when the key call returns.
        QTRY_VERIFY(!form->isVisible());
    }

    void copyCountsOfAHeading()
    {
        KatalogCountRequest seen;
        // The hook keeps a copy of the request, so it can be examined after the click has ended.
        KatalogHooks().runCopyCount = [&seen](QWidget*, const KatalogCountRequest& r) { seen = r; };
        auto form = Open();
        QVERIFY(GoTo(form->Grid(), 0, "Głowacki, Aleksander"));
        form->Button("Po&licz")->click();
        QCOMPARE(seen.table, QStringLiteral("WYST_HOS"));
        QCOMPARE(seen.keyColumn, QStringLiteral("WST_HOS_ID"));
        QCOMPARE(seen.prefix, QStringLiteral("HOS"));
        // The request carries the heading's own id, 11, and not its group number, 10, although the
        // descriptions are looked up by group. The filter word is passed as text, here with all
        // kinds shown.
        QCOMPARE(seen.headingId, 11);
        QCOMPARE(seen.headingText, QStringLiteral("Głowacki, Aleksander"));
        QCOMPARE(seen.filterWord, QStringLiteral("111111111"));
        QCOMPARE(seen.scope, 0);
    }

    // The cataloguing options: moving to another document type opens the moving catalogue on every kind
    // but periodicals and card-file descriptions; modifying from the catalogue enables "Modyf. Opis".
    void cataloguingOptions()
    {
        // The settings object is local and the application only points to it, so the pointer is
        // set back to null at the end of the test, before the object goes.
        CProgramSettings settings;
        settings.m_nCatalogOption[CProgramSettings::CAT_MOVE_TO_OTHER_TYPE] = 1;
        settings.m_nCatalogOption[CProgramSettings::CAT_MODIFY_DESCRIPTIONS] = 1;
        VeyApp().m_settings = &settings;
        KatalogMoveList pending{1, 11, {"101"}};
        KatalogHooks().pendingMove = [&pending] { return pending; };
        auto moving = Open("1");
        // The zeros stand at the digits of kinds 7 and 6, periodicals and card-file descriptions.
        QCOMPARE(moving->GetDocTypeFilter(), 110011111);
        for (int command : {CKatalogForm::CMD_BOOKS, CKatalogForm::CMD_SOUND, CKatalogForm::CMD_FILMS,
                            CKatalogForm::CMD_ELECTRONIC, CKatalogForm::CMD_MUSIC})
            QVERIFY(moving->Action(command)->isEnabled());
        // A locked button does not mean a hidden kind: the cartographic digit is still 1 in the
        // word, but the user cannot change it.
        for (int command : {CKatalogForm::CMD_PERIODICALS, CKatalogForm::CMD_CARDS, CKatalogForm::CMD_CARTOGRAPHIC})
            QVERIFY(!moving->Action(command)->isEnabled());
        // The same pending move is in place, but the empty name opens an ordinary window with all
        // kinds. The move mode thus depends on the name as well as on the hook.
        auto normal = Open();
        QCOMPARE(normal->GetDocTypeFilter(), 111111111);
        QVERIFY(normal->Button("Modyf. Opis")->isEnabled());
        VeyApp().m_settings = nullptr;
    }

    void copyMovingMode()
    {
        QVERIFY(m_db->exec("INSERT INTO ZASOB (ZAS_ID, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI) VALUES (101, 1, 1, 1), (102, 1, 1, 2)"));
        // The list names the source description, 1, its type, 11, and the ids of the copies to
        // move. Type 11 is kind 1, which gives the filter word 100000001 checked below.
        KatalogMoveList pending{1, 11, {"101", "102"}};
        bool cleared = false;
        int opened = 0;
        KatalogServices& hooks = KatalogHooks();
        // The hook returns the list as it stands at the time of the call, so it returns an empty
        // one once clearPendingMove has run.
        hooks.pendingMove = [&pending] { return pending; };
        hooks.clearPendingMove = [&pending, &cleared] {
            pending = KatalogMoveList();
            cleared = true;
        };
        hooks.openDescription = [&opened](int opisId, int) { opened = opisId; };

        auto form = Open("1");
        CVEYGrid* g = form->Grid();
        QVERIFY(form->IsMoving());
        QCOMPARE(form->windowTitle(), QStringLiteral("Katalog - przeniesienie zasobów"));
        // Only the source's kind is shown, and the kind buttons are locked.
        QCOMPARE(form->GetDocTypeFilter(), 100000001);
        QVERIFY(!form->Action(CKatalogForm::CMD_PERIODICALS)->isEnabled());
        QVERIFY(!form->Action(CKatalogForm::CMD_BOOKS)->isEnabled());
        form->IndexBox()->setCurrentIndex(1);
        QCOMPARE(Column(g, 0), (QStringList{"Faraon", "Lalka"}));

        // The source itself is refused and the list kept.
        QVERIFY(GoTo(g, 0, "Lalka"));
        form->EnterHeading();
        QVERIFY(form->Button("&Dodaj opis")->isHidden());
        TestMessageBoxes boxes;
        // In this mode a double click chooses the target instead of opening the description. Lalka
        // is the source, so the move is refused and the pending list must survive for another try.
        form->OnDoubleClick();
        QVERIFY(boxes.anyContains("Nie wolno przenosić zasobu do tego samego opisu!"));
        QVERIFY(!cleared);
        form->ReturnToHeadings();

        QVERIFY(GoTo(g, 0, "Faraon"));
        form->EnterHeading();
        // Drops the refusal text and queues Yes for the question that precedes a real move.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        form->OnDoubleClick();
        QVERIFY(cleared);
        // After the move the target description is opened, and both copies now belong to it.
        QCOMPARE(opened, 2);
        QCOMPARE(m_db->scalar("SELECT string_agg(ZAS_ID::text, ',' ORDER BY ZAS_ID) FROM ZASOB WHERE ZAS_OPIS_ID = 2"),
                 QStringLiteral("101,102"));
        QTRY_VERIFY(!form->isVisible()); // the window closes itself
    }
};

// Widgets need a full application object, unlike the tests of the queries.
QTEST_MAIN(TestKatalogWindow)
#include "tst_katalog_window.moc"
