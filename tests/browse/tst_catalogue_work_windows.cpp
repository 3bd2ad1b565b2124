// The description list, free-text search and copy barcodes windows over a small real catalogue,
// offscreen: levels and titles, the kind filter, the refused and confirmed deletions, the editor calls,
// the search with its statement commands and its failure, and giving barcodes in the missing-only list.
// The heading and description conditions of the description list are checked as text.
#include "BrowseTestCase.h"
#include "FreeSearchFixture.h"

#include "browse/CFreeTextSearchDlg.h"
#include "browse/CKodyForm.h"
#include "browse/CKodyOpener.h"
#include "browse/CListaOpisowForm.h"
#include "browse/CSelectedBankStatement.h"
#include "browse/CSelectedStatement.h"
#include "browse/CSzukSwobForm.h"
#include "browse/CatalogueWorkServices.h"
#include "browse/KatalogQueries.h"
#include "browse/StatementHolders.h"
#include "browse/StatementRefresh.h"
#include "browse/StatementWindowLogic.h"
#include "db/SqlStatement.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

using namespace KatalogIndex;

// Each slot builds its window over Main() and calls the window's handlers directly, with lambdas
// standing in for the editors and modal dialogs. Slots reuse ids such as ZST_ID 900 and one drops
// a view, so a slot counts on the data that Prepare loads and not on what another slot left
// behind.
class TestCatalogueWorkWindows : public BrowseTestCase {
    Q_OBJECT

    CSelectedStatement m_library;
    // Registered beside m_library in Prepare but given no connection, since no slot here opens a
    // bank database.
    CSelectedBankStatement m_bankHolder;

    // The bank is reached here only as a pair of numbers passed to the createFromBank callback, so
    // no bank database has to be made.
    bool NeedsBank() const override { return false; }
    // The statements the main connection sends from StartStatementLog to StatementsSince, as the server
    // logs them (each line of the log names the session's process).
    struct StatementLog {
        // Picks this session's lines out of a log that other sessions of the same server write to
        // as well.
        QString pid;
        // Byte offset in the log from which reading begins. -1 means that logging was not switched
        // on, and StatementsSince then returns false.
        qint64 start = -1;
    };
    // Switches on statement logging for the main session alone and remembers where the log ended
    // at that moment. If the log file is missing or either statement fails, start stays -1, so the
    // error shows up later, when StatementsSince is checked.
    StatementLog StartStatementLog()
    {
        StatementLog log;
        QFile file(QString::fromLocal8Bit(qgetenv("VEY_PG_DIR")) + QStringLiteral("/server.log"));
        // The order matters: the process id is asked for before logging is on, so that this query
        // is not counted, and the file size is taken last, so that everything before it is left
        // out.
        if (file.exists() && Sql::Scalar(Main(), QStringLiteral("SELECT pg_backend_pid()"), log.pid)
            && Sql::Exec(Main(), QStringLiteral("SET log_statement = 'all'")))
            log.start = file.size();
        return log;
    }
    // Adds to sent the statements logged between the start and its own RESET. It returns true only
    // if it finds that RESET in the log; false means the list may be incomplete, so a caller must
    // check the result before counting.
    bool StatementsSince(const StatementLog& log, QStringList& sent)
    {
        QFile file(QString::fromLocal8Bit(qgetenv("VEY_PG_DIR")) + QStringLiteral("/server.log"));
        // The RESET runs while logging is still on, so the server logs it too, and its line serves
        // as the end mark of the stretch being read.
        if (log.start < 0 || !Sql::Exec(Main(), QStringLiteral("RESET log_statement")) || !file.open(QIODevice::ReadOnly)
            || !file.seek(log.start))
            return false;
        // For process 4242 the mark is "[4242] LOG:  ". Further lines of a statement with line
        // breaks carry no mark and are skipped, so such a statement counts once.
        const QString mark = QStringLiteral("[%1] LOG:  ").arg(log.pid);
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(mark);
            if (at < 0)
                continue;
            const QString text = line.mid(at + mark.size());
            // Tested before the line is added, so the closing RESET is not counted among the
            // statements.
            if (text.contains(QLatin1String("RESET log_statement")))
                return true;
            // PostgreSQL logs a plain query as "statement: ..." and the run of a prepared one as
            // "execute name: ...". Other messages of the session are not statements and are passed
            // over.
            if (text.startsWith(QLatin1String("statement: ")) || text.startsWith(QLatin1String("execute ")))
                sent << text;
        }
        return false;
    }

    // Loads the search fixture, then brings the shared holders and callbacks to a known state: no
    // statement selected and no service attached.
    void Prepare() override
    {
        QVERIFY(FreeSearchFixture::Load(*m_db));
        // The windows get the holders through these pointers to members, not through their
        // constructors, so the registration must come before a window is built.
        SetStatementHolders(&m_library, &m_bankHolder);
        m_library.SetConnection(Main());
        m_library.SetRecord(0, QString(), QString(), 0);
        m_library.SetSelected(0, QString());
        // The services and openDescription outlive a slot, while the lambdas that slots put there
        // capture the slot's locals by reference. Without this reset a later slot could call into
        // variables that no longer exist.
        CatalogueWork() = CatalogueWorkServices();
        StatementRefresh::Instance().openDescription = nullptr;
    }

    // 15,000 descriptions more, each by the author "Nowak, Jan".
    bool AddNowaks()
    {
        // The numbers 1001 to 16000 make the 15,000 descriptions. OPIS_AUTOR holds "Autor n", so
        // "Nowak" can only match through the heading 900 and its links. ANALYZE comes last so that
        // the planner knows the new sizes.
        return m_db->exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) "
                                         " SELECT n, 11, 'Tytuł ' || n, 'Autor ' || n FROM generate_series(1001, 16000) n;"
                                         "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_TEKST, HOS_TYP_DOK) "
                                         " VALUES (900, 900, 'T', 'Nowak, Jan', '100000001');"
                                         "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) "
                                         " SELECT 900, n, 900 FROM generate_series(1001, 16000) n;"
                                         "ANALYZE"));
    }

private slots:
    // The description list window builds its heading lists with the catalogue's index rules, without
    // the id column of the formal and subject headings.
    void headingFilter_data()
    {
        // The kind word is a leading 1 followed by eight digits, one for each kind, and the filter
        // joins one pattern for each digit that is on. 100000011 has its last two digits on and
        // gives '1______1_' and '1_______1'. With no digit on, the pattern '10000000' has only
        // eight characters and no wildcard, so no nine-digit word matches it.
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("select");
        QTest::newRow("all kinds, formal headings")
            << 111111111 << 0
            << "( HOS_TYP_DOK::text LIKE '11_______' OR HOS_TYP_DOK::text LIKE '1_1______' OR HOS_TYP_DOK::text LIKE "
               "'1__1_____' OR HOS_TYP_DOK::text LIKE '1___1____' OR HOS_TYP_DOK::text LIKE '1____1___' OR "
               "HOS_TYP_DOK::text LIKE '1_____1__' OR HOS_TYP_DOK::text LIKE '1______1_' OR HOS_TYP_DOK::text LIKE "
               "'1_______1' ) AND HOS_KATAL = 'T'"
            << "HOS_DODAT || HOS_TEKST, HOS_NUM_GR, HOS_TEKST";
        QTest::newRow("books and sound, titles")
            << 100000011 << 1 << "( KTYT_TYP_DOK::text LIKE '1______1_' OR KTYT_TYP_DOK::text LIKE '1_______1' )"
            << "KTYT_DODAT || KTYT_TEKST, KTYT_ID, KTYT_TEKST";
        QTest::newRow("none, series") << 100000000 << 2 << "SER_TYP_DOK::text LIKE '10000000'"
                                      << "SER_DODAT || SER_TEKST, SER_ID, SER_TEKST";
        QTest::newRow("none, subjects") << 100000000 << 4 << "SKL_KATAL = 'T' AND SKL_TYP_DOK::text LIKE '10000000'"
                                        << "SKL_DODAT || SKL_TEKST, SKL_WLASC, SKL_TEKST, SKL_DANE, SKL_ODSYLACZ";
        QTest::newRow("cards, classification") << 100100000 << 3 << "( KUKD_TYP_DOK::text LIKE '1__1_____' )"
                                               << "KUKD_DODAT || KUKD_TEKST, KUKD_ID, KUKD_TEKST";
        // An index past the last list must give empty texts, not another list's rules.
        // headingFilter stops after the text checks for it, as there is no window list to show.
        QTest::newRow("index outside") << 111111111 << 5 << "" << "";
    }
    // Checks the builder functions first, then that the window gives its grid exactly the same
    // texts. The open grid at the end shows that the server accepted the query.
    void headingFilter()
    {
        QFETCH(int, word);
        QFETCH(int, index);
        QFETCH(QString, filter);
        QFETCH(QString, select);
        QCOMPARE(BuildHeadingFilter(word, index), filter);
        QCOMPARE(Headings(index, false).selectList, select);
        if (index >= kIndexCount)
            return;
        CListaOpisowForm form(nullptr, Main());
        form.show();
        form.Document().SetIndex(index);
        form.SetKindWord(word);
        QCOMPARE(form.Level(), 0);
        QCOMPARE(form.Grid()->m_filter, filter);
        QCOMPARE(form.Grid()->m_selectList, select);
        QVERIFY(form.Grid()->IsOpen());
    }

    void descriptionConditions()
    {
        // BuildKindPattern counts kinds from the left, just after the leading 1: kind 1 is the
        // second character and kind 8 the ninth. KindAction counts the other way, as KindAction(1)
        // switches the last digit.
        QCOMPARE(BuildKindPattern(8), QStringLiteral("'1_______1'"));
        QCOMPARE(BuildKindPattern(1), QStringLiteral("'11_______'"));
        // The first digit of a description's type is 9 less the kind's place from the left. In
        // 101000001 the places 2 and 8 are on, giving types '7_' and '1_'; in 100100000 below,
        // place 3 gives '6_'.
        QCOMPARE(DescriptionCondition(0, 17, 101000001),
                 QStringLiteral("(WST_HOS_NUM_GR = 17) AND (OPIS_TYP::text LIKE '7_' OR OPIS_TYP::text LIKE '1_')"));
        QCOMPARE(BuildTypeCondition(100100000), QStringLiteral(" AND (OPIS_TYP::text LIKE '6_')"));
        // With no kind on, the condition is empty and all of a heading's descriptions are listed.
        // The heading filter does the opposite and lists nothing, so the two must not share one
        // rule.
        QCOMPARE(BuildTypeCondition(100000000), QString());
        QCOMPARE(DescriptionCondition(4, 401, 100000000), QStringLiteral("(WST_SKL_ID = 401)"));
        // Whole-number division: type 11 gives 0 and type 71 gives 6.
        QVERIFY(Descriptions(2).selectList.endsWith(QStringLiteral("(opis_typ / 10)-1, WST_SER_ID")));
    }

    // Walks between level 0, the headings, and level 1, the descriptions of the chosen heading.
    // OnEnter goes down and OnEscape comes back, and the kind word stays in force across both.
    void descriptionListLevels()
    {
        CListaOpisowForm form(nullptr, Main());
        form.show();
        CVEYGrid* g = form.Grid();
        QCOMPARE(form.Level(), 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("Opisy bibliograficzne"));
        QVERIFY(Column(g, 0).contains(QStringLiteral("Prus, Bolesław")));
        // The same button serves both levels: 1065 adds at the heading level and deletes at the
        // description level. Its text has to change with the level, or the user would be shown the
        // wrong command.
        QCOMPARE(form.Button(1065)->text(), QStringLiteral("Dodaj"));
        QVERIFY(form.Button(1314)->isHidden());
        QVERIFY(GoTo(g, 0, QStringLiteral("Mickiewicz, A.")));
        form.OnEnter();
        QCOMPARE(form.Level(), 1);
        // The whole heading group's descriptions.
        QCOMPARE(Column(g, 2), QStringList{QStringLiteral("Pan Tadeusz")});
        QCOMPARE(form.windowTitle(), QStringLiteral("Opisy bibliograficzne - Katalog alfabetyczny - <Mickiewicz, A.>"));
        QCOMPARE(form.Button(1065)->text(), QStringLiteral("Usuń"));
        QCOMPARE(form.Button(1412)->text(), QStringLiteral("Edytuj"));
        QVERIFY(!form.Button(1314)->isHidden());
        QVERIFY(form.IndexCombo()->isHidden());
        form.OnEscape();
        QCOMPARE(form.Level(), 0);
        // Coming back up must land on the heading that was left, not on the first row.
        QCOMPARE(g->GetCellText(0, g->GetCurRow()), QStringLiteral("Mickiewicz, A."));

        // Series: switching books off at the description level empties it; back up, the heading list
        // follows the new kinds; with every kind off the descriptions are not narrowed at all.
        form.IndexCombo()->setCurrentIndex(2);
        form.Document().SetIndex(2);
        QCOMPARE(Column(g, 0), QStringList{QStringLiteral("Biblioteka Narodowa")});
        form.OnEnter();
        QCOMPARE(form.windowTitle(), QStringLiteral("Opisy bibliograficzne - Katalog serii - <Biblioteka Narodowa>"));
        QCOMPARE(g->GetRowCount(), 2);
        QCOMPARE(form.KindAction(1)->text(), QStringLiteral("Książki"));
        // Both descriptions of the series are books, so clearing the last digit of 111111111
        // leaves none of them. The list is read again at once, without leaving the level.
        form.KindAction(1)->setChecked(false);
        QCOMPARE(form.Document().GetFilterWord(), 111111110);
        QCOMPARE(g->GetRowCount(), 0);
        form.SetKindWord(StatementWindow::kNoTypes);
        QCOMPARE(g->GetRowCount(), 2);
        form.OnEscape();
        // The same word that showed both descriptions a moment ago now matches no heading.
        QCOMPARE(g->GetRowCount(), 0);
        // Enter on an empty heading list does nothing.
        form.OnEnter();
        QCOMPARE(form.Level(), 0);
        form.SetKindWord(StatementWindow::kAllTypes);
        QCOMPARE(g->GetRowCount(), 1);

        // Subject headings: the rejected form lists the descriptions of its proper form.
        form.Document().SetIndex(4);
        // Column 2 is the bare SKL_TEKST, while column 0 puts SKL_DODAT in front of it. The row
        // carries SKL_WLASC where the title list has its own id, which is how a rejected form
        // leads to the descriptions of its proper form.
        QVERIFY(GoTo(g, 2, QStringLiteral("Poemat epicki")));
        form.OnEnter();
        QCOMPARE(Column(g, 2), QStringList{QStringLiteral("Pan Tadeusz")});
    }

    // Three descriptions stand for the three outcomes of a deletion: number 1 has a copy, number 2
    // is in a statement, and number 6 has neither and can go. The editors and the choice of type
    // are replaced by callbacks that record or answer.
    void descriptionListCommands()
    {
        QVERIFY(m_db->exec("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI) VALUES (1, 1, 1);"
                           "INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (900, 'Lektury');"
                           "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (900, 2)"));
        QList<QList<int>> edits;
        CatalogueWork().editExisting = [&](QWidget*, int type, int id, int asNew) { edits << QList<int>{type, id, asNew}; };
        int internet = 0;
        int way = 1;
        // Reads way by reference, so changing that variable later changes the answer of the next
        // click.
        CatalogueWork().chooseDocumentType = [&](QWidget*, int& w, int& major, int& variant) {
            w = way;
            major = 1;
            variant = 1;
            return true;
        };
        CatalogueWork().searchInternetForNew = [&](QWidget*) { ++internet; };
        TestMessageBoxes boxes;
        CListaOpisowForm form(nullptr, Main());
        form.show();
        CVEYGrid* g = form.Grid();
        form.Document().SetIndex(1);
        QVERIFY(GoTo(g, 0, QStringLiteral("Pan Tadeusz")));
        form.OnEnter();
        // A refused deletion shows its reason alone; the question "Czy na pewno" is asked only
        // when nothing stands in the way.
        form.OnDelete();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Nie można usunąć opisu ponieważ posiada związane egzemplarze.")});
        form.OnEnter();
        // Enter at the description level edits the record itself (asNew 0), while button 1314
        // below opens the same record as the pattern for a new one (asNew 1).
        QCOMPARE(edits, (QList<QList<int>>{{11, 1, 0}}));
        form.Button(1314)->click();
        QCOMPARE(edits.last(), (QList<int>{11, 1, 1}));
        form.OnEscape();
        QVERIFY(GoTo(g, 0, QStringLiteral("Lalka")));
        form.OnEnter();
        boxes.clear();
        form.OnDelete();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Opisu nie można usunąć gdyż jest w zestawieniu.")});
        form.OnEscape();
        QVERIFY(GoTo(g, 0, QStringLiteral("Dom O'Brien")));
        form.OnEnter();
        boxes.clear();
        // One answer is queued for each question. After IDNO the row must still be in the
        // database; after IDYES it is gone both there and in the grid.
        boxes.queueAnswer(Vey::IDNO);
        form.OnDelete();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Czy na pewno usunąć ten opis")});
        QCOMPARE(m_db->scalar("SELECT count(*) FROM OPIS WHERE OPIS_ID = 6"), QStringLiteral("1"));
        boxes.queueAnswer(Vey::IDYES);
        form.OnDelete();
        QCOMPARE(m_db->scalar("SELECT count(*) FROM OPIS WHERE OPIS_ID = 6"), QStringLiteral("0"));
        QCOMPARE(g->GetRowCount(), 0);

        // Adding: the internet way runs the Z39.50 search; an unknown way is refused.
        form.Button(1415)->click();
        QCOMPARE(internet, 1);
        way = 3;
        boxes.clear();
        form.Button(1415)->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Błędny sposób tworzenia")});

        // The bank catalogue's request reaches the open window, which runs the editor over the bank record.
        QList<int> fromBank;
        CatalogueWork().createFromBank = [&](QWidget*, int type, int bankId) { fromBank << type << bankId; };
        // The arguments change places on the way: the call takes the bank id 44 first and the type
        // 12 second, and the callback receives the type first.
        QVERIFY(CListaOpisowForm::CreateFromBankInOpenList(44, 12));
        QCOMPARE(fromBank, (QList<int>{12, 44}));
    }

    // With no list open there is nobody to run the editor, and the false result tells the caller
    // so. A window destroyed earlier must not be found either.
    void createFromBankWithoutList()
    {
        QVERIFY(!CListaOpisowForm::CreateFromBankInOpenList(44, 12));
    }

    // The window closes and deletes itself at the end, so it is made on the heap and watched
    // through a QPointer; a form on the stack would be deleted twice.
    void freeSearchWindow()
    {
        QVERIFY(m_db->exec("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (900, 'Lektury')"));
        QList<int> opened;
        StatementRefresh::Instance().openDescription = [&](int id, int type) { opened << id << type; };
        auto* form = new CSzukSwobForm(nullptr, Main());
        QPointer<CSzukSwobForm> alive(form);
        form->setAttribute(Qt::WA_DeleteOnClose);
        QString seenTerm;
        // Stands in for the modal dialog and is run twice. The first time the term is empty, so it
        // fills in the conditions and searches; after Esc the term is already there, so it answers
        // as Cancel does.
        form->m_runDialog = [&](CFreeTextSearchDlg& dlg) {
            seenTerm = dlg.TermEdit(0)->text();
            if (!seenTerm.isEmpty())
                return int(QDialog::Rejected);
            dlg.TermEdit(0)->setText(QStringLiteral("Kow*ski"));
            dlg.IndexCombo(0)->setCurrentIndex(1);
            dlg.OnSearch();
            return dlg.result();
        };
        // Showing the window asks the conditions.
        form->show();
        QTRY_COMPARE(form->Level(), 1);
        CVEYGrid* g = form->Grid();
        QCOMPARE(form->Level(), 1);
        QCOMPARE(Column(g, 2), (QStringList{QStringLiteral("Kowadło"), QStringLiteral("Kowalski w szkole")}));
        QCOMPARE(form->windowTitle(), QStringLiteral("Wyszukiwanie swobodne"));
        QVERIFY(!form->AddButton()->isEnabled());
        QVERIFY(!form->AddAllButton()->isEnabled());
        form->OnEnter();
        QCOMPARE(opened, (QList<int>{5, 71}));

        m_library.SetRecord(900, QStringLiteral("Lektury"), QString(), 0);
        m_library.SelectRecord();
        // The selection was changed in the holder, not through the window, so the buttons are
        // brought up to date by hand.
        form->UpdateStatementButtons();
        QVERIFY(form->AddButton()->isEnabled());
        QVERIFY(!form->RemoveButton()->isEnabled());
        QVERIFY(form->AddAllButton()->isEnabled());
        form->OnAddDescription();
        QVERIFY(form->RemoveButton()->isEnabled());
        QCOMPARE(form->windowTitle(), QStringLiteral("Wyszukiwanie swobodne - wybrane zestawienie [Lektury]"));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        form->OnAddAll();
        QCOMPARE(boxes.count(), 2);
        // Two descriptions were found and OnAddDescription has already put one of them in the
        // statement. That leaves 1 to add, and the statement ends with 2 rows.
        QVERIFY(boxes.texts().at(0).startsWith(QStringLiteral("Ilość opisów do dodania: 1.\nAktualne zestawienie: 'Lektury'")));
        QCOMPARE(boxes.texts().at(1), QStringLiteral("Opisy zostały dodane do zestawienia."));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = 900"), QStringLiteral("2"));
        QVERIFY(!form->AddAllButton()->isEnabled());

        // Esc asks again with the previous conditions; Cancel closes the window and drops the results.
        QVERIFY(form->Results().Exists());
        form->OnEscape();
        QCOMPARE(seenTerm, QStringLiteral("Kow*ski"));
        QTRY_VERIFY(alive.isNull());
        // A new FreeTextResults on the same connection sees the same result table, so the check
        // still works after the window is gone.
        QVERIFY(!FreeTextResults(Main()).Exists());
    }

    // Closing the window by its close box drops the results as "&Zamknij" does.
    void freeSearchCloseBox()
    {
        QMdiArea area;
        auto* form = new CSzukSwobForm(nullptr, Main());
        form->m_runDialog = [](CFreeTextSearchDlg& dlg) {
            dlg.TermEdit(0)->setText(QStringLiteral("Prus"));
            dlg.OnSearch();
            return dlg.result();
        };
        QMdiSubWindow* sub = area.addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        area.show();
        sub->show();
        QTRY_COMPARE(form->Level(), 1);
        QCOMPARE(form->Grid()->GetRowCount(), 1);
        QVERIFY(FreeTextResults(Main()).Exists());
        // Closes the frame around the form, as the close box does. The results are checked
        // straight afterwards, without waiting for events, so they have to be dropped during the
        // close itself.
        sub->close();
        QVERIFY(!FreeTextResults(Main()).Exists());
    }

    // Opening the results reads the descriptions found, not the catalogue: a few results sitting
    // together at the end of the author order (an author search sorted by author), and many results,
    // whose number is taken from the result table.
    void freeSearchReadsTheResultsNotTheCatalogue_data()
    {
        // "few" links the numbers 30701 to 31000, which is 300; "many" links the even numbers from
        // 1002 to 31000, which is 15,000. Authors sort as text, so "Autor 10000" comes before
        // "Autor 1002" and is the first of the even ones.
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("linked");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("first");
        QTest::newRow("few") << "Żak, Jan" << "n > 30700" << 300 << "Żak, Jan";
        QTest::newRow("many") << "Nowak, Jan" << "n % 2 = 0" << 15000 << "Autor 10000";
    }
    void freeSearchReadsTheResultsNotTheCatalogue()
    {
        QFETCH(QString, author);
        QFETCH(QString, linked);
        QFETCH(int, found);
        QFETCH(QString, first);
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) "
                                          " SELECT n, 11, 'Tytuł ' || n, CASE WHEN n > 30700 THEN 'Żak, Jan' ELSE 'Autor ' || n END "
                                          " FROM generate_series(1001, 31000) n;"
                                          "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_TEKST, HOS_TYP_DOK) "
                                          " VALUES (900, 900, 'T', '%1', '100000001');"
                                          "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) "
                                          " SELECT 900, n, 900 FROM generate_series(1001, 31000) n WHERE %2;"
                                          "ANALYZE")
                               .arg(author, linked)));
        // The rows of OPIS and of its indexes read so far by this session.
        const auto read = [this] {
            // A session's reading counters reach the statistics views with a delay. The forced
            // flush makes them current, as otherwise the difference of two readings could miss the
            // work being measured. A failed query gives -1.
            QString n;
            return Sql::Exec(Main(), QStringLiteral("SELECT pg_stat_force_next_flush()"))
                           && Sql::Scalar(Main(), QStringLiteral("SELECT (SELECT seq_tup_read FROM pg_stat_user_tables WHERE relname = 'opis') "
                                                                 "+ (SELECT sum(idx_tup_read) FROM pg_stat_user_indexes WHERE relname = 'opis')"),
                                          n)
                       ? n.toLongLong()
                       : -1;
        };
        qint64 before = -1;
        CSzukSwobForm form(nullptr, Main());
        form.m_runDialog = [&](CFreeTextSearchDlg& dlg) {
            dlg.TermEdit(0)->setText(author.left(3));
            dlg.IndexCombo(0)->setCurrentIndex(1);
            dlg.OnSearch();
            // Taken after the search and before the window opens the results, so that only the
            // reading done by the opening is measured.
            before = read();
            return dlg.result();
        };
        QVERIFY(form.RunConditionsDialog());
        const qint64 after = read();
        CVEYGrid* g = form.Grid();
        QVERIFY(g->GetRowCount() > 0);
        QCOMPARE(g->m_totalRows, found);
        QCOMPARE(g->GetCellText(1, 0), first);
        QVERIFY(before >= 0);
        // The limit is 900 rows in both cases, as 3 * 300 applies to 300 results and to 15,000
        // alike. Reading the whole table even once would count over 30,000.
        QVERIFY2(after - before <= 3 * qMin(found, 300), qPrintable(QString::number(after - before)));
        // The next screen follows on.
        const QString top = g->GetCellText(7, 0);
        QVERIFY(g->PageDown());
        QVERIFY(g->GetCellText(7, 0) != top);
    }

    // A search in the window, up to its first screen of results and the number found, is a few
    // statements whatever it finds, as the server logs them; the number shown is the number of rows the
    // grid pages through.
    void freeSearchSendsFewStatements_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("found");
        QTest::newRow("none") << "Żadnego" << 0;
        QTest::newRow("one") << "Prus" << 1;
        QTest::newRow("two") << "Kow*ski" << 2;
        QTest::newRow("many") << "Nowak" << 15000;
    }
    // Searches twice in one window and counts only the statements of the second search, then
    // compares the number found with the grid's total, the label and a count over the grid's own
    // query.
    void freeSearchSendsFewStatements()
    {
        QFETCH(QString, term);
        QFETCH(int, found);
        QVERIFY(AddNowaks());
        CSzukSwobForm form(nullptr, Main());
        form.resize(900, 600);
        StatementLog log;
        form.m_runDialog = [&](CFreeTextSearchDlg& dlg) {
            dlg.TermEdit(0)->setText(term);
            dlg.IndexCombo(0)->setCurrentIndex(1);
            // On the first search nothing has been found yet, so logging stays off. On the
            // repeated one it begins just before OnSearch. If it had not begun, StatementsSince
            // would return false and the test would fail.
            if (form.Level() == 0 && form.Results().Found() >= 0)
                log = StartStatementLog();
            dlg.OnSearch();
            return dlg.result();
        };
        // Showing the window asks the conditions and searches; the first search of a window also asks
        // once what the database keeps for the search. Esc and "Szukaj" search again: from "Szukaj" to
        // the results shown.
        form.show();
        QTRY_COMPARE(form.Level(), 1);
        form.AskConditionsAgain();
        QCOMPARE(form.Level(), 1);
        QStringList sent;
        QVERIFY(StatementsSince(log, sent));
        // The search's batch (results made, counted and described as the grid reads them) and the grid's
        // first screen.
        QVERIFY2(sent.size() == 2, qPrintable(sent.join(QLatin1Char('\n'))));
        CVEYGrid* g = form.Grid();
        QCOMPARE(g->m_totalRows, found);
        // The number is the third word of the label, which may end in a full stop: "15000." is
        // read as 15000.
        QCOMPARE(form.FoundLabel()->text().section(QLatin1Char(' '), 2, 2).remove(QLatin1Char('.')).toInt(), found);
        // The rows of the grid's query.
        int rows = -1;
        QVERIFY(Sql::ScalarInt(Main(), QStringLiteral("SELECT count(*) FROM ") + g->m_table
                                           + (g->m_filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + g->m_filter),
                               rows));
        QCOMPARE(rows, found);
    }

    // Searches one after another in one window, large and small in turn: each shows its own results
    // alone and their number, and the result table, emptied and filled again for each, keeps no more
    // than its emptying allows however many large searches went before.
    void freeSearchesInARow()
    {
        // AddNowaks supplies the large searches; the small ones match only what the fixture holds.
        QVERIFY(AddNowaks());
        // The order covers large after small, small after large, three large in a row, and a large
        // one after one that finds nothing. Rows left behind by any of them would spoil the next
        // count.
        const QList<QPair<QString, int>> searches{{"Nowak", 15000}, {"Prus", 1},         {"Nowak", 15000}, {"Nowak", 15000},
                                                  {"Nowak", 15000}, {"Kow*ski", 2},      {"Żadnego", 0},   {"Nowak", 15000},
                                                  {"Prus", 1},      {"Kow*ski", 2}};
        // Declared outside the loop because the dialog lambda reads it to choose the term. The
        // dialog must not run once the loop has ended, as next is then past the end of the list.
        int next = 0;
        CSzukSwobForm form(nullptr, Main());
        form.resize(900, 600);
        form.m_runDialog = [&](CFreeTextSearchDlg& dlg) {
            dlg.TermEdit(0)->setText(searches.at(next).first);
            dlg.IndexCombo(0)->setCurrentIndex(1);
            dlg.OnSearch();
            return dlg.result();
        };
        form.show();
        for (next = 0; next < searches.size(); ++next) {
            const int found = searches.at(next).second;
            // The first search is started by showing the window and has to be waited for; the
            // later ones are finished when AskConditionsAgain returns.
            if (next == 0)
                QTRY_COMPARE(form.Level(), 1);
            else
                form.AskConditionsAgain();
            QCOMPARE(form.Level(), 1);
            QCOMPARE(form.Grid()->m_totalRows, found);
            QCOMPARE(form.FoundLabel()->text().section(QLatin1Char(' '), 2, 2).remove(QLatin1Char('.')).toInt(), found);
            // Counts what the grid reads and the result table itself, so that rows of an earlier
            // search cannot hide behind the grid's query.
            for (const QString& table : {form.Grid()->m_table, FreeTextResults::QualifiedName()}) {
                int rows = -1;
                QVERIFY(Sql::ScalarInt(Main(), QStringLiteral("SELECT count(*) FROM ") + table, rows));
                QCOMPARE(rows, found);
            }
            // Its size: at most what the emptying lets stay and one search's results (15,000 ids with their
            // key take under 1 MB).
            int kilobytes = -1;
            QVERIFY(Sql::ScalarInt(Main(), QStringLiteral("SELECT pg_total_relation_size('%1') / 1024").arg(FreeTextResults::QualifiedName()),
                                   kilobytes));
            // In PostgreSQL deleted rows keep their place in the file until it is cleaned up, so a
            // table emptied only by DELETE could grow with every large search. The limit is the
            // constant in kilobytes plus 1024 for one search's own rows.
            QVERIFY2(kilobytes <= FreeTextResults::kEmptyByDeleteBytes / 1024 + 1024, qPrintable(QString::number(kilobytes)));
        }
    }

    void freeSearchFailureIsReported()
    {
        // Without this view the search fails on the server while the rest of the catalogue stays
        // readable.
        QVERIFY(m_db->exec("DROP VIEW o_ar"));
        TestMessageBoxes boxes;
        CSzukSwobForm form(nullptr, Main());
        // Starts at -1, a value that no dialog returns here, so the check below also shows that
        // the dialog was run.
        int searchResult = -1;
        form.m_runDialog = [&](CFreeTextSearchDlg& dlg) {
            // A term that begins with a wildcard is read through the view of the links.
            dlg.TermEdit(0)->setText(QStringLiteral("*rus"));
            dlg.IndexCombo(0)->setCurrentIndex(1);
            dlg.OnSearch();
            searchResult = dlg.result();
            return int(QDialog::Rejected);
        };
        // After the failure the window must show one message, report that no search was made, and
        // leave its grid closed.
        QVERIFY(!form.RunConditionsDialog());
        QCOMPARE(searchResult, int(QDialog::Rejected));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Wyszukiwanie nie powiodło się.")));
        QVERIFY(!form.Grid()->IsOpen());
    }

    void barcodeWindow()
    {
        QString books;
        // The books get numbers from 100 down to 41, so by number "Księga 59" (41) comes before
        // "Księga 0" (100). The fixture's own book, set to number 1, stands first, which makes 61
        // in the list.
        for (int i = 0; i < 60; ++i)
            books += QStringLiteral("%1('Księga %2', %3)").arg(i ? "," : "", QString::number(i), QString::number(100 - i));
        // Copies 1, 2, 3 and 5 are books and number 4 (ZAS_TYP 1) is a periodical. A missing code
        // is either NULL (2 and 5) or an empty text (3), and copy 3 is also withdrawn (ZAS_STATUS
        // 1). The listed number joins ZAS_NRI with the book's letter: 2 and A give 2A.
        QVERIFY(m_db->exec("UPDATE KSIEGA_INW SET KSINW_NUM = 1, KSINW_WYR_LIT = 'A' WHERE KSINW_ID = 1;"
                           "INSERT INTO KSIEGA_INW (KSINW_NAZWA, KSINW_NUM) VALUES " + books + ";"
                           "INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD, ZAS_STATUS, ZAS_TYP) VALUES "
                           " (1, 1, 1, 'B1', 0, 0), (2, 1, 2, NULL, 0, 0), (3, 1, 3, '', 1, 0), (5, 1, 4, NULL, 0, 1),"
                           " (4, 1, 5, NULL, 0, 0)"));
        QList<CopyBarcodeRequest> asked;
        // Acts as the dialog would: it writes the code into the database, K2 for number 2, and
        // returns true, on which the window reads its list again.
        CatalogueWork().editCopyBarcode = [&](QWidget*, const CopyBarcodeRequest& copy) {
            asked << copy;
            return m_db->exec(QStringLiteral("UPDATE ZASOB SET ZAS_BARCOD = 'K%1' WHERE ZAS_ID = %2").arg(QString::number(copy.inventoryNumberValue), QString::number(copy.copyId)));
        };
        CKodyForm form(nullptr, Main());
        form.show();
        QCOMPARE(form.BookCombo()->count(), 61);
        QCOMPARE(form.BookCombo()->itemText(1), QStringLiteral("Księga 59"));
        QCOMPARE(form.BookCombo()->itemText(60), QStringLiteral("Księga 0"));
        CVEYGrid* g = form.Grid();
        // The periodical copy is never listed.
        QCOMPARE(Column(g, 0), (QStringList{"1A", "2A", "3A", "5A"}));
        form.MissingButton()->click();
        QCOMPARE(form.windowTitle(), QStringLiteral("Kody kreskowe - braki"));
        QCOMPARE(form.MissingButton()->text(), QStringLiteral("Kody"));
        QCOMPARE(Column(g, 0), (QStringList{"2A", "3A", "5A"}));
        g->SetCurRow(0);
        // The button follows the current row through this handler, which the test calls itself
        // after moving the row.
        form.OnSelChange();
        QVERIFY(form.GiveButton()->isEnabled());
        form.GiveButton()->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().inventoryNumber, QStringLiteral("2A"));
        QCOMPARE(asked.first().description, QStringLiteral("Lalka / Prus, Bolesław"));
        QCOMPARE(asked.first().bookName, form.BookCombo()->itemText(0));
        // The copy that got its code leaves the list; the same position stays current.
        QCOMPARE(Column(g, 0), (QStringList{"3A", "5A"}));
        QCOMPARE(g->GetCurRow(), 0);
        // A withdrawn copy: the button is off, Enter still opens the dialog.
        QVERIFY(!form.GiveButton()->isEnabled());
        // Row 1 is now 5A. Once it has its code it leaves the list, and the current row has to
        // fall back to 0, the only one left.
        g->SetCurRow(1);
        form.OnSelChange();
        form.OnGiveBarcode();
        QCOMPARE(Column(g, 0), QStringList{"3A"});
        QCOMPARE(g->GetCurRow(), 0);
        // Cancel leaves the list as it was.
        CatalogueWork().editCopyBarcode = [](QWidget*, const CopyBarcodeRequest&) { return false; };
        form.OnGiveBarcode();
        QCOMPARE(Column(g, 0), QStringList{"3A"});
        QVERIFY(g->m_views.isEmpty());
        form.MissingButton()->click();
        QCOMPARE(form.windowTitle(), QStringLiteral("Kody kreskowe"));
        // The full list shows what was stored: K2 and K5 from the callback, and nothing for 3A,
        // whose dialog was cancelled.
        QCOMPARE(Column(g, 1), (QStringList{"B1", "K2", "", "K5"}));
    }

    void barcodeOpener()
    {
        CKodyOpener opener;
        bool open = false;
        QString text;
        int opened = 0;
        opener.m_hasOpenWindow = [&] { return open; };
        opener.m_setMainText = [&](const QString& t) { text = t; };
        // Sets open itself, as a real window would, so that the second Open finds a window and
        // returns false without making another.
        opener.m_openTemplate = [&] { ++opened; open = true; return true; };
        QVERIFY(opener.Open());
        QCOMPARE(text, QStringLiteral("Kody kreskowe"));
        QVERIFY(!opener.Open());
        QCOMPARE(opened, 1);
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do here.
QTEST_MAIN(TestCatalogueWorkWindows)
#include "tst_catalogue_work_windows.moc"
