// The description bank catalogue window on a real bank database, offscreen: its queries, the heading
// and description levels with the document-type filter, the statement buttons, the removal of a
// description, the description dialog, and the picking mode that hands a description to the
// description list.
#include "tests/browse/BrowseTestCase.h"

#include "browse/CSelectedBankStatement.h"
#include "browse/StatementRefresh.h"
#include "editor/CDescriptionTextDlg.h"
#include <QTextEdit>
#include "import/CKatalogBankDoc.h"
#include "import/CKatalogBankForm.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYGrid.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

using namespace KatalogBank;

// Prepare fills the bank with three descriptions, their headings, the links between them and an
// empty statement, and the slots find these rows again by the ids it keeps. The first two slots
// check the query builders and the document on their own; the others open a form or dialog, drive
// it by actions, buttons or direct handler calls, and compare the grid, the message boxes and the
// tables. The selected statement lives in m_holder, which outlasts any one slot, so a slot that
// selects one sets it back to 0, and a form is built only after the selection it should start
// with.
class TestBankCatalogue : public BrowseTestCase {
    Q_OBJECT

    CSelectedBankStatement m_holder;
    // Ids of the rows Prepare inserts: three of OPIS, then the one of ZESTAW.
    int m_tadeusz = 0, m_koledy = 0, m_lalka = 0, m_statement = 0;

    // The SQL has to end in RETURNING with the id, as that is the scalar read back; text that is
    // no number would give 0.
    int Insert(const QString& sql) { return m_bank->scalar(sql).toInt(); }

    // Descriptions, headings and the statement come first, because the link rows at the end need
    // their generated ids. The data differ on purpose: two books (type 11), one sound recording
    // (type 21), and one book already taken over.
    void Prepare() override
    {
        m_holder.SetConnection(Bank());
        m_holder.SetBankLink(Main());
        m_holder.SetSelected(0, QString());
        // The only description given card text, which the dialog test reads back. A lone \r stands
        // before a further subfield, \r\n ends a field.
        const QString card = "245  aPan Tadeusz\rcAdam Mickiewicz\r\n260  aParyż\rbAleksander Jełowicki\rc1834\r\n";
        m_tadeusz = Insert("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_MWYD, OPIS_RWYD, OPIS_DANE) VALUES "
                           "(11, 'Pan Tadeusz', 'Mickiewicz, Adam', 'Paryż', '1834', '" + card + "') RETURNING OPIS_ID");
        m_koledy = Insert("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES (21, 'Kolędy', 'Mickiewicz, Adam') RETURNING OPIS_ID");
        // OPIS_PRZEJ = 1 fails the condition OPIS_PRZEJ = 0 of the description query, so this row
        // has a heading but is never listed under it.
        m_lalka = Insert("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_PRZEJ) VALUES (11, 'Lalka', 'Prus, Bolesław', 1) "
                         "RETURNING OPIS_ID");
        // The type word has nine digits: a leading 1, then one digit for each type from 8 down to
        // 1. 100000001 is a heading used by books, 100000010 one used by sound recordings, and
        // 100000011 below one used by both.
        const int t1 = Insert("INSERT INTO KAT_TYTUL (KTYT_TEKST, KTYT_TYP_DOK) VALUES ('Pan Tadeusz', '100000001') RETURNING KTYT_ID");
        const int t2 = Insert("INSERT INTO KAT_TYTUL (KTYT_TEKST, KTYT_TYP_DOK) VALUES ('Kolędy', '100000010') RETURNING KTYT_ID");
        const int t3 = Insert("INSERT INTO KAT_TYTUL (KTYT_TEKST, KTYT_TYP_DOK) VALUES ('Lalka', '100000001') RETURNING KTYT_ID");
        const int h1 = Insert("INSERT INTO HASLA_OS (HOS_TEKST, HOS_TYP_DOK) VALUES ('Mickiewicz, Adam', '100000011') RETURNING HOS_ID");
        m_statement = Insert("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Nowości') RETURNING ZST_ID");
        // The title headings get one description each, the personal heading gets Pan Tadeusz and
        // Kolędy. All seven ids go into a single arg call, where %1 to %3 are the titles, %4 to %6
        // the descriptions and %7 the person.
        QVERIFY(m_bank->exec(QStringLiteral("INSERT INTO WYST_TYT VALUES (%1, %4), (%2, %5), (%3, %6);"
                                            "INSERT INTO WYST_HOS VALUES (%7, %4), (%7, %5);")
                                 .arg(QString::number(t1), QString::number(t2), QString::number(t3), QString::number(m_tadeusz), QString::number(m_koledy), QString::number(m_lalka), QString::number(h1))));
    }

private slots:
    void queries_data()
    {
        // Column word is the type filter in the same nine-digit form as the headings' type word,
        // and 7 in the expected conditions is the heading id that the test passes.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("headings");
        QTest::addColumn<QString>("descriptions");
        QTest::newRow("titles, books") << 1 << 100000001 << "( KTYT_TYP_DOK LIKE '1_______1' )"
                                       << "(WST_KTYT_ID = 7) AND (OPIS_TYP::text LIKE '9_' OR OPIS_TYP::text LIKE '1_') AND OPIS_PRZEJ = 0 ";
        // Read from the right, 110100000 has digits 8 and 6 on. Each gives one heading pattern,
        // with its 1 at that digit's place, and one description pattern, 8_ and 6_. The leading 1
        // lets 9_ through whatever the filter.
        QTest::newRow("persons, cards and maps") << 0 << 110100000 << "( HOS_TYP_DOK LIKE '11_______' OR HOS_TYP_DOK LIKE '1__1_____' )"
                                                 << "(WST_HOS_ID = 7) AND (OPIS_TYP::text LIKE '9_' OR OPIS_TYP::text LIKE '8_' OR "
                                                    "OPIS_TYP::text LIKE '6_') AND OPIS_PRZEJ = 0 ";
        QTest::newRow("numbers, none") << 6 << 100000000 << "KNUM_TYP_DOK LIKE '10000000'"
                                       << "(WNUM_KNUM_ID = 7) AND (OPIS_TYP::text LIKE '9_') AND OPIS_PRZEJ = 0 ";
        // The indexes run from 0 to 6, so 7 is the first one past the end and yields empty
        // conditions.
        QTest::newRow("outside") << 7 << 111111111 << "" << "";
    }
    void queries()
    {
        QFETCH(int, index);
        QFETCH(int, word);
        QFETCH(QString, headings);
        QFETCH(QString, descriptions);
        QCOMPARE(HeadingFilter(index, word), headings);
        QCOMPARE(DescriptionWhere(index, 7, word), descriptions);
    }

    void documentAndWord()
    {
        QCOMPARE(CKatalogBankDoc().GetMode(), 1);
        QCOMPARE(CKatalogBankDoc("Katalogi.cfg").GetMode(), 1);
        // The part after the bar sets the mode: one beginning with i gives 2, the picking mode,
        // while no bar or another letter gives 1. The part before the bar is the name.
        QCOMPARE(CKatalogBankDoc("|i").GetMode(), 2);
        QCOMPARE(CKatalogBankDoc("Katalogi.cfg|ix").GetName(), QStringLiteral("Katalogi.cfg"));
        QCOMPARE(CKatalogBankDoc("abc|x").GetMode(), 1);
        // Type n is the n-th digit from the right: clearing type 6 takes 100000 from 111111111 and
        // leaves 111011111.
        QCOMPARE(SetType(kAllTypes, 6, false), 111011111);
        QCOMPARE(SetType(kNoTypes, 8, true), 110000000);
        // Clearing a type that is already off must leave the word alone; a plain subtraction would
        // borrow from the leading 1.
        QCOMPARE(SetType(kNoTypes, 8, false), kNoTypes);
        // The eight type digits flip and the leading 1 stays: 110000001 becomes 101111110.
        QCOMPARE(InvertTypes(110000001), 101111110);
        QVERIFY(TypeShown(100000010, 2));
        QVERIFY(!TypeShown(100000010, 1));
        int notices = 0;
        CKatalogBankDoc doc;
        doc.updateAllViews = [&notices](int) { ++notices; };
        // A new document already has all types and index 0, so setting these again sends no
        // notice; the two real changes after it send one each.
        doc.SetFilter(kAllTypes);
        doc.SetIndex(0);
        QCOMPARE(notices, 0);
        doc.SetFilter(kNoTypes);
        doc.SetIndex(3);
        QCOMPARE(notices, 2);
    }

    void levelsAndTypes()
    {
        TestMessageBoxes boxes;
        CKatalogBankForm form(QString(), nullptr, Bank(), &m_holder);
        form.show();
        CVEYGrid* g = form.Grid();
        QCOMPARE(form.windowTitle(), QStringLiteral("Katalog banku opisów"));
        QCOMPARE(form.IndexCombo()->count(), 7);
        QCOMPARE(form.IndexCombo()->currentIndex(), 1);
        QCOMPARE(form.IndexCombo()->currentText(), QStringLiteral("Katalog Tytułowy"));
        QCOMPARE(form.Doc().GetLevel(), 0);
        QCOMPARE(g->m_columns[0].m_title, QStringLiteral("Tytuły"));
        // Lalka is among the headings although its description was taken over: the heading filter
        // looks at the type word only, not at OPIS_PRZEJ.
        QCOMPARE(Column(g, 2), (QStringList{"Kolędy", "Lalka", "Pan Tadeusz"}));
        QVERIFY(form.Button("&Dodaj opis")->isHidden());
        QVERIFY(!form.IndexCombo()->isHidden());
        QVERIFY(!form.BackAction()->isEnabled());
        QVERIFY(!form.ReferencesAction()->isEnabled());

        // Sound recordings hidden: the heading used only by one leaves.
        QCOMPARE(form.TypeAction(2)->toolTip(), QStringLiteral("Dokumenty dźwiękowe"));
        form.TypeAction(2)->trigger();
        // The digit of type 2 went off: 111111111 less 10.
        QCOMPARE(form.Doc().GetFilter(), 111111101);
        QCOMPARE(Column(g, 2), (QStringList{"Lalka", "Pan Tadeusz"}));

        // A heading whose only description was taken over lists nothing.
        QVERIFY(GoTo(g, 2, "Lalka"));
        form.OnEnter();
        QCOMPARE(form.Doc().GetLevel(), 1);
        QCOMPARE(g->GetRowCount(), 0);
        form.GoBack();
        QVERIFY(GoTo(g, 2, "Pan Tadeusz"));
        form.OnEnter();
        QCOMPARE(form.Doc().GetLevel(), 1);
        QCOMPARE(Column(g, kIdColumn), QStringList{QString::number(m_tadeusz)});
        QCOMPARE(g->GetCellText(1, 0), QStringLiteral("Mickiewicz, Adam"));
        QCOMPARE(g->GetCellText(kYearColumn, 0), QStringLiteral("1834"));
        // Icon 0 is what a description shows here with no statement selected.
        QCOMPARE(g->GetCellInt(kIconColumn, 0), 0);
        QVERIFY(form.IndexCombo()->isHidden());
        QVERIFY(!form.Button("&Dodaj opis")->isHidden());
        QVERIFY(form.BackAction()->isEnabled());
        // No statement selected: nothing to add.
        QVERIFY(!form.Button("&Dodaj opis")->isEnabled());
        QVERIFY(!form.Button("Dodaj wszys&tkie")->isEnabled());

        // Books hidden at level 1: the list under the same heading is empty; back, the headings follow.
        form.TypeAction(1)->trigger();
        QCOMPARE(form.Doc().GetLevel(), 1);
        QCOMPARE(g->GetRowCount(), 0);
        form.GoBack();
        QCOMPARE(form.Doc().GetLevel(), 0);
        // Types 1 and 2 are both off now, and no title heading has any other type. Switching type
        // 2 on again brings back Kolędy alone.
        QCOMPARE(g->GetRowCount(), 0);
        form.TypeAction(2)->trigger();
        QCOMPARE(Column(g, 2), QStringList{"Kolędy"});

        // Another index goes back to its headings.
        form.IndexCombo()->setCurrentIndex(0);
        QCOMPARE(g->m_columns[0].m_title, QStringLiteral("Hasła formalne"));
        // The person's word 100000011 still matches through type 2, though books are hidden; one
        // level down the filter leaves only the recording.
        QCOMPARE(Column(g, 2), QStringList{"Mickiewicz, Adam"});
        form.OnEnter();
        QCOMPARE(Column(g, 2), QStringList{"Kolędy"});
        QCOMPARE(boxes.count(), 0);
        const QString shot = QDir::current().filePath("tst_bank_catalogue-descriptions.png");
        QVERIFY(form.grab().save(shot));
        qInfo("screenshot: %s", qPrintable(shot));
    }

    void statementButtons()
    {
        TestMessageBoxes boxes;
        // Selected before the form is built, so that the caption and the buttons start from this
        // statement.
        m_holder.SetSelected(m_statement, QStringLiteral("Nowości"));
        CKatalogBankForm form(QString(), nullptr, Bank(), &m_holder);
        form.show();
        CVEYGrid* g = form.Grid();
        QCOMPARE(form.windowTitle(), m_holder.MakeCaption(QStringLiteral("Katalog banku opisów")));
        form.IndexCombo()->setCurrentIndex(0);
        form.OnEnter();
        QCOMPARE(g->GetRowCount(), 2);
        QVERIFY(GoTo(g, 2, "Pan Tadeusz"));
        // The description is not in the statement yet, so it can be added but not removed; the
        // add-all button needs only a listed description that is missing from it.
        QVERIFY(form.Button("&Dodaj opis")->isEnabled());
        QVERIFY(!form.Button("Usuń opis")->isEnabled());
        QVERIFY(form.Button("Dodaj wszys&tkie")->isEnabled());
        QVERIFY(!form.Button("Usuń wsz&ystkie")->isEnabled());

        // The spy has to exist before the click, as it records only signals sent after it was
        // made.
        QSignalSpy catalogue(&StatementRefresh::Instance(), &StatementRefresh::refreshBankCatalogue);
        form.Button("&Dodaj opis")->click();
        QCOMPARE(m_bank->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(m_statement)),
                 QStringLiteral("1"));
        QVERIFY(!form.Button("&Dodaj opis")->isEnabled());
        QVERIFY(form.Button("Usuń opis")->isEnabled());
        QVERIFY(form.Button("Usuń wsz&ystkie")->isEnabled());
        QCOMPARE(catalogue.size(), 1);
        // The signal carries the statement's id first, then the description's.
        QCOMPARE(catalogue.first().at(0).toInt(), m_statement);
        QCOMPARE(catalogue.first().at(1).toInt(), m_tadeusz);

        // Adding it again is refused.
        form.OnAddDescription();
        QCOMPARE(boxes.texts().value(0),
                 QStringLiteral("Dodanie opisu o ID=%1 do zestawienia nie powiodło się! (KATB_008)").arg(m_tadeusz));

        // Add all: the other one.
        boxes.clear();
        // The answer is queued ahead of the click, because the question is asked and answered
        // inside it.
        boxes.queueAnswer(Vey::IDYES);
        form.Button("Dodaj wszys&tkie")->click();
        // Two descriptions are listed and one is already in the statement, which leaves 1 to add.
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Ilość opisów do dodania: 1.\nAktualne zestawienie: 'Nowości'\n\n Czy dodać opisy "
                                                        "do aktualnego zestawienia?"));
        QCOMPARE(boxes.texts().value(1), QStringLiteral("Opisy zostały dodane do zestawienia."));
        QCOMPARE(m_bank->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(m_statement)),
                 QStringLiteral("2"));
        QVERIFY(!form.Button("Dodaj wszys&tkie")->isEnabled());

        // Removal from the bank: the description leaves the lists and every statement, it is kept among
        // the deleted ones.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        QVERIFY(GoTo(g, 2, "Pan Tadeusz"));
        form.Button("Usuń opis")->click();
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Czy usunąć opis z banku i zestawień?"));
        QCOMPARE(Column(g, 2), QStringList{"Kolędy"});
        // Removal keeps the row and marks it with OPIS_PRZEJ = 2, which takes it out of lists that
        // want 0.
        QCOMPARE(m_bank->scalar(QStringLiteral("SELECT OPIS_PRZEJ FROM OPIS WHERE OPIS_ID = %1").arg(m_tadeusz)), QStringLiteral("2"));
        QCOMPARE(m_bank->scalar(QStringLiteral("SELECT count(*) FROM K_ZESTAW k JOIN ZESTAW z ON z.ZST_ID = k.WST_ZST_ID "
                                               "WHERE k.OPIS_ID = %1 AND z.ZST_WWW = 2")
                                    .arg(m_tadeusz)),
                 QStringLiteral("1"));

        // Remove all that are listed.
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        form.Button("Usuń wsz&ystkie")->click();
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Czy usunąć wszystkie widoczne opisy?"));
        QCOMPARE(g->GetRowCount(), 0);
        QCOMPARE(m_bank->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(m_statement)),
                 QStringLiteral("0"));
        m_holder.SetSelected(0, QString());
    }

    // "Dodaj wszystkie" whose count fails says so, and asks no question about a count it does not have.
    void addAllWhenTheCountFails()
    {
        m_holder.SetSelected(m_statement, QStringLiteral("Nowości"));
        CKatalogBankForm form(QString(), nullptr, Bank(), &m_holder);
        form.show();
        form.IndexCombo()->setCurrentIndex(0);
        form.OnEnter();
        QVERIFY(GoTo(form.Grid(), 2, "Pan Tadeusz"));
        // With the function renamed the form's count query fails on the server, while the tables
        // stay intact.
        QVERIFY(m_bank->exec("ALTER FUNCTION vey_zestawienie_add_all_check RENAME TO add_all_check_gone"));
        TestMessageBoxes boxes;
        // Were the question asked after all, this yes would let the adding go on, and the checks
        // of one box and no rows in the statement would catch it.
        boxes.queueAnswer(Vey::IDYES);
        form.OnAddAll();
        // The name and the selection are put back before the checks, since a failed QCOMPARE
        // leaves the slot at once.
        QVERIFY(m_bank->exec("ALTER FUNCTION add_all_check_gone RENAME TO vey_zestawienie_add_all_check"));
        m_holder.SetSelected(0, QString());
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie można policzyć opisów do dodania!\n\n"), qPrintable(boxes.texts().first()));
        QCOMPARE(m_bank->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(m_statement)),
                 QStringLiteral("0"));
    }

    // A deletion the bank refuses is reported, and the description stays listed and in its statement.
    void refusedDeletionIsReported_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::newRow("one") << "Usuń opis" << "Czy usunąć opis z banku i zestawień?";
        QTest::newRow("all listed") << "Usuń wsz&ystkie" << "Czy usunąć wszystkie widoczne opisy?";
    }
    void refusedDeletionIsReported()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        // The link row is inserted directly, so the removal buttons are enabled from the start.
        // Removal is an UPDATE of OPIS, so a trigger before UPDATE that raises an exception is
        // enough to refuse it.
        QVERIFY(m_bank->exec(QStringLiteral("INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (%1, %2);"
                                            "CREATE FUNCTION t_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                            "$f$BEGIN RAISE EXCEPTION 'opis jest zablokowany'; END$f$;"
                                            "CREATE TRIGGER t_refuse BEFORE UPDATE ON OPIS FOR EACH ROW EXECUTE FUNCTION t_refuse()")
                                 .arg(QString::number(m_statement), QString::number(m_tadeusz))));
        TestMessageBoxes boxes;
        m_holder.SetSelected(m_statement, QStringLiteral("Nowości"));
        CKatalogBankForm form(QString(), nullptr, Bank(), &m_holder);
        form.show();
        CVEYGrid* g = form.Grid();
        form.IndexCombo()->setCurrentIndex(0);
        form.OnEnter();
        QVERIFY(GoTo(g, 2, "Pan Tadeusz"));
        QVERIFY(form.Button(button)->isEnabled());
        boxes.queueAnswer(Vey::IDYES);
        form.Button(button)->click();
        QCOMPARE(boxes.texts().value(0), question);
        // Exactly two boxes: the question, then the error with the server's own text.
        QCOMPARE(boxes.count(), 2);
        QVERIFY2(boxes.texts().at(1).contains(QStringLiteral("opis jest zablokowany")), qPrintable(boxes.texts().at(1)));
        // The mask keeps the bits of the icon, so the choice of buttons does not affect the
        // comparison.
        QCOMPARE(boxes.shown().at(1).flags & 0xF0u, unsigned(Vey::MB_ICONERROR));
        QVERIFY(Column(g, 2).contains(QStringLiteral("Pan Tadeusz")));
        QCOMPARE(m_bank->scalar(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1 AND WST_OPIS_ID = %2")
                                    .arg(QString::number(m_statement), QString::number(m_tadeusz))),
                 QStringLiteral("1"));
        m_holder.SetSelected(0, QString());
    }

    void descriptionDialog()
    {
        CDescriptionTextDlg look(nullptr, nullptr, Bank());
        // The id and the view-only flag are set before OnInitDialog, which loads the card and
        // arranges the buttons from them.
        look.m_nOpisId = m_tadeusz;
        look.m_bViewOnly = true;
        look.OnInitDialog();
        QVERIFY(look.CardText()->toPlainText().contains(QStringLiteral("Pan Tadeusz")));
        // The dialog is never shown, so isVisible would be false for every button; isHidden tells
        // which one was hidden explicitly.
        QVERIFY(look.TakeButton()->isHidden());
        QCOMPARE(look.CancelButton()->text(), QStringLiteral("Zamknij"));
        CDescriptionTextDlg pick(nullptr, nullptr, Bank());
        pick.m_nOpisId = m_tadeusz;
        pick.OnInitDialog();
        QVERIFY(!pick.TakeButton()->isHidden());
        QCOMPARE(pick.TakeButton()->text(), QStringLiteral("&Pobierz"));
    }

    // Opened with "|i": taking a description asks the description list to create from it and closes.
    void pickingMode()
    {
        bool asked = false;
        // Stands in for the description dialog: it notes whether it was called for picking with
        // the right id, and its true means that the description was taken.
        BankCatalogueHooks().showDescription = [&](int id, bool picking, QWidget*) {
            asked = picking && id == m_tadeusz;
            return true;
        };
        // Made with new because WA_DeleteOnClose deletes the form when it closes, which must not
        // happen to an object on the stack. The QPointer turns null at that moment.
        auto* form = new CKatalogBankForm(QStringLiteral("|i"), nullptr, Bank(), &m_holder);
        form->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<CKatalogBankForm> alive(form);
        form->show();
        QVERIFY(form->Doc().IsPicking());
        QSignalSpy create(&StatementRefresh::Instance(), &StatementRefresh::createFromBank);
        QVERIFY(GoTo(form->Grid(), 2, "Pan Tadeusz"));
        // The first call opens the heading, the second acts on the description under it.
        form->OnEnter();
        form->OnEnter(); // level 1: the description
        QVERIFY(asked);
        QCOMPARE(create.size(), 1);
        QCOMPARE(create.first().at(0).toInt(), m_tadeusz);
        // The second argument is the description's OPIS_TYP.
        QCOMPARE(create.first().at(1).toInt(), 11);
        // Deletion on close is left to the event loop, so the check waits for it instead of
        // testing once.
        QTRY_VERIFY(alive.isNull());
        // The hook outlives this slot but holds references to its locals, so it must not stay set.
        BankCatalogueHooks().showDescription = nullptr;
    }
};

QTEST_MAIN(TestBankCatalogue)
#include "tst_bank_catalogue.moc"
