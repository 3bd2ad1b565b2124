// The books and loans lists offscreen: their orders, the headings filter, the drill-down of the book cards,
// the overdue and loans reports with their printouts (PDF text), the reservations printout and the
// reading-room visits.
#include "CircFixture.h"
#include "circulation/CUDS.h"
#include "DeskRace.h"
#include "SafeBoxes.h"
#include "circulation/CCzyt.h"
#include "circulation/CInpStat.h"
#include "circulation/CKarWyp.h"
#include "circulation/CLstKsi.h"
#include "circulation/CReaderReports.h"
#include "circulation/CUDSWindows.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/CVEYPrinter.h"

#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include <atomic>
#include <thread>

// Drives the lists, reports and reading-room dialog through their own handlers against a database
// built anew for each test, then compares window titles, row counts, stored rows and message boxes
// with fixed answers. A test first adds readers and copies, then calls Init on the desk, then
// lends or opens a window. Page setup and preview are replaced by hooks, so a printout goes
// through Print to a PDF and comes back as plain text in lastText. Faults are made in the database
// itself, by renaming view columns or locking a table, to show that a failed read is reported and
// prints or stores nothing.
class TestBooksLists : public QObject {
    Q_OBJECT
    CircFixture f;
    QTemporaryDir out;
    // Text of the latest printout. init empties it, and a test that expects no second printout
    // must empty it again first, or it would read the earlier one.
    QString lastText;
    // Numbers the PDF files and is not reset between tests, while the folder lives as long as the
    // test object: l1.pdf, l2.pdf and so on never overwrite each other.
    int previews = 0;

    // Counted from the day of the run, so a loan due at InDays(-5) is overdue whenever the tests
    // run. The form is the one the SQL literals here use.
    QString InDays(int d) const { return QDate::currentDate().addDays(d).toString("yyyy-MM-dd"); }

    // Returns the printed text, or an empty string when PrintDoc reports failure. The file name is
    // fixed before the hook is set and captured by value, so the hook and the conversion below use
    // the same file.
    QString Print(CVEYPrinter& printer)
    {
        const QString pdf = out.filePath(QStringLiteral("l%1.pdf").arg(++previews));
        CVEYPrinter::SetPrintDialogHook([pdf](QPrinter& p, int&, int&) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        const bool ok = printer.PrintDoc();
        // Taken away before the result is looked at, so that a failed printout leaves no hook
        // behind for the next one.
        CVEYPrinter::SetPrintDialogHook(nullptr);
        if (!ok)
            return QString();
        QProcess p;
        // The pdftotext program has to be on the path. -layout keeps the words of one printed line
        // together, which checks such as "3B, Nowak Jan" rest on, and the last "-" sends the text
        // to standard output.
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Loans: Jan (3B) one overdue and one current, Ewa (teacher) one overdue.
    void Loans(int& jan, int& ewa)
    {
        // A QVERIFY that fails in this helper returns from the helper alone; the calling test is
        // marked failed but goes on.
        jan = f.reader("Nowak", "Jan", "3B");
        ewa = f.reader("Kowal", "Ewa", "N");
        // Only this copy gets a kind, "lektury", which the overdue printout later shows as its
        // kind line.
        const int a = f.copy("Lalka", 10, "A1", f.setBooks);
        f.copy("Potop", 11, "A2");
        const int c = f.copy("Quo vadis", 12, "A3");
        f.uds->Init();
        CCzyt cz;
        QVERIFY(cz.Wypoz("A1", jan));
        QVERIFY(cz.Wypoz("A2", jan));
        QVERIFY(cz.Wypoz("A3", ewa));
        // Lending sets a return date in the future, so the dates of A1 and A3 are moved into the
        // past afterwards. A2 keeps its date and is the one loan that is not overdue.
        QVERIFY(f.db->exec(QString("UPDATE uWYPOZ SET DT_ZWR='%1' WHERE WOL_ID IN (%2, %3)").arg(InDays(-5), QString::number(a), QString::number(c))));
    }

private slots:
    void initTestCase()
    {
        // The printer is shared by the whole program, so one setting before the first test is
        // enough. A PDF printer with a fixed A4 page needs no printer installed and gives the same
        // page size on each machine.
        QPrinter& p = CVEYPrinter::ApplicationPrinter();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageSize(QPageSize(QPageSize::A4));
    }
    // Qt calls this before each test function and before each row of a data-driven one, so rows do
    // not see each other's readers or loans.
    void init()
    {
        QVERIFY(f.setUp());
        f.settings.m_nSchoolType = 0;
        lastText.clear();
        // Both hooks are static and take the place of windows that would wait for the user. The
        // second one captures this object, which outlives all the tests.
        ReaderReports::s_pageSetup = [](CVEYPrinter&, QWidget*) { return true; };
        ReaderReports::s_preview = [this](CVEYPrinter& p, QWidget*) { lastText = Print(p); };
    }
    // Runs after a failed test as well. A view column renamed by a test does not reach the next
    // one, because init builds another database.
    void cleanup() { f.tearDown(); }

    void orders_data()
    {
        // mode takes the same values as m_Typ: 2 is the overdue report, 3 the reservations, 4 the
        // loans report. orderBy is compared letter by letter, spaces included.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<int>("sortColumn");
        // Only the leading key turns round on a descending sort: the class goes down while names
        // within a class still go up.
        QTest::newRow("class twice") << 2 << false << 0 << false << "KLASA DESC, NAZIM ASC" << 8;
        QTest::newRow("return date twice") << 2 << false << 4 << false << "DT_ZWR DESC" << 4;
        QTest::newRow("number") << 4 << false << 2 << true << "ZAS_NRI ASC" << 2;
        QTest::newRow("group, school") << 2 << true << 0 << false << "SZK DESC, KLASA ASC, NAZIM ASC" << 9;
        // Unlike the row above, a descending class order here turns the names round too: both keys
        // are DESC.
        QTest::newRow("group, class") << 4 << true << 1 << false << "KLASA DESC, NAZIM DESC" << 9;
        QTest::newRow("group, kind") << 2 << true << 8 << true << "RODZAJ ASC" << 8;
        // A column with no order of its own falls back to the names, and -1 says that no column
        // carries the sort.
        QTest::newRow("other column") << 2 << false << 11 << true << "NAZIM ASC" << -1;
        // The reservations have their own column numbers and a joined school and class column, so
        // column 5 here means something other than in modes 2 and 4.
        QTest::newRow("reservations, class") << 3 << false << 5 << false << "SZKKLA DESC, NAZIM" << 4;
        QTest::newRow("reservations, number") << 3 << false << 1 << true << "ZAS_NRI ASC" << 14;
    }
    void orders()
    {
        QFETCH(int, mode);
        QFETCH(bool, group);
        QFETCH(int, column);
        QFETCH(bool, ascending);
        QFETCH(QString, orderBy);
        QFETCH(int, sortColumn);
        // OrderFor and PrintOrder are called on the class, with no window and no query; only the
        // texts they build are checked.
        const BooksListOrder o = CLstKsi::OrderFor(mode, group, column, ascending);
        QCOMPARE(o.orderBy, orderBy);
        QCOMPARE(o.sortColumn, sortColumn);
        // The reader's id last: two readers of one name stay apart.
        QCOMPARE(CLstKsi::PrintOrder(QString()), QStringLiteral(" ORDER BY A ASC, ID "));
        // A chosen order goes in front and the same two keys stay behind it, so rows equal in the
        // chosen column still come in a fixed order.
        QCOMPARE(CLstKsi::PrintOrder("RODZAJ ASC"), QStringLiteral(" ORDER BY RODZAJ ASC, A ASC, ID"));
    }

    // The document-type flags are nine characters: eight-character patterns select nothing.
    void headingsFilterMatchesNineCharacterFlags()
    {
        // Four headings, of which two should pass: "Prus Bolesław" has the first and last flag
        // set, "Mapa" the first two. "Nieużywane" has the first flag alone, and "Bez katalogu" has
        // fitting flags but 'N' in HOS_KATAL.
        QVERIFY(f.db->exec("INSERT INTO HASLA_OS (HOS_TEKST, HOS_TYP_DOK, HOS_KATAL) VALUES "
                           "('Prus Bolesław', '100000001', 'T'), ('Nieużywane', '100000000', 'T'), "
                           "('Mapa', '110000000', 'T'), ('Bez katalogu', '100000001', 'N')"));
        // In LIKE each underscore stands for exactly one character, so '1______1' fits eight
        // characters and can never match '100000001', which has nine.
        const QString eight = "(HOS_TYP_DOK LIKE '11______' OR HOS_TYP_DOK LIKE '1______1' ) AND HOS_KATAL = 'T'";
        QCOMPARE(f.count("SELECT COUNT(*) FROM HASLA_OS WHERE " + eight), 0);
        QCOMPARE(f.count("SELECT COUNT(*) FROM HASLA_OS WHERE " + CLstKsi::HeadingsFilter()), 2);
        // A mode the list does not know gives a setup marked as not valid.
        QVERIFY(!CLstKsi::Setup(99, false).valid);
    }

    // Walks down from the headings (m_aNum 4) through the copies under one heading to the card of
    // one copy (m_aNum 8), then to the reader, and back up again.
    void bookCardsByHeading()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int copy = f.copy("Lalka", 10, "A1");
        f.uds->Init();
        // copy() returns the id of the copy, while a heading is tied to the description, so the
        // description's id has to be looked up.
        const int opis = f.count(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID=%1").arg(copy));
        const int hos = f.db->scalar("INSERT INTO HASLA_OS (HOS_TEKST, HOS_TYP_DOK, HOS_KATAL) VALUES "
                                     "('Prus Bolesław', '100000001', 'T') RETURNING HOS_ID").toInt();
        QVERIFY(f.db->exec(QString("INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID) VALUES (%1, %2)").arg(QString::number(hos), QString::number(opis))));
        CCzyt cz;
        QVERIFY(cz.Wypoz("A1", jan));
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        // Set before OnInitialUpdate, which builds the list for this mode.
        w.m_Typ = 1;
        int shownReader = 0;
        // Takes the place of the reader's window and notes which reader was asked for.
        w.m_showReader = [&](QWidget*, int id) { shownReader = id; };
        w.OnInitialUpdate();
        QCOMPARE(w.windowTitle(), QStringLiteral("Lista książek - hasła"));
        QCOMPARE(w.m_grid->GetRowCount(), 1);
        QVERIFY(w.m_next->isEnabled());
        QVERIFY(!w.m_back->isEnabled());
        w.OnDalej();
        QCOMPARE(w.windowTitle(), QStringLiteral("Lista książek - hasła - Prus Bolesław"));
        // The number 10 given to copy() followed by "B", the letter mark of the fixture's
        // inventory book.
        QCOMPARE(w.m_grid->GetCellText(1, 0).trimmed(), QStringLiteral("10B"));
        w.OnDalej();
        QCOMPARE(w.windowTitle(), QStringLiteral("Lista książek - karta książki - 10B"));
        QCOMPARE(w.m_grid->GetCellText(0, 0).trimmed(), QStringLiteral("Nowak Jan"));
        // The card is the deepest level: from here "Dalej" hands the reader's id to the hook and
        // the list stays where it is, so m_aNum is still 8 afterwards.
        w.OnDalej();
        QCOMPARE(shownReader, jan);
        QCOMPARE(w.m_aNum, 8);
        // Two steps back for two steps down, as opening the reader added no level.
        w.OnWstecz();
        w.OnWstecz();
        QCOMPARE(w.m_aNum, 4);
        QCOMPARE(w.windowTitle(), QStringLiteral("Lista książek - hasła"));
        QVERIFY(!w.m_back->isEnabled());
        QVERIFY(w.m_next->isEnabled());
        QCOMPARE(boxes.count(), 0);
    }

    // Here the inventory list (m_aNum 1) leads straight to the card of a copy (8), with no level
    // between. Both levels are met with nothing in them.
    void bookCardsByNumberEmptyLevel()
    {
        TestMessageBoxes boxes;
        f.copy("Lalka", 10, "A1");
        f.uds->Init();
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        w.m_Typ = 0;
        w.OnInitialUpdate();
        QCOMPARE(w.windowTitle(), QStringLiteral("Lista książek - księga inwentarzowa"));
        // A letter typed into the search box of the list ordered by number (on an empty book, where
        // "Dalej" is off and Alt+D types into the box, and on one with copies) is no error.
        w.m_books->setCurrentIndex(w.m_books->findText("Główna"));
        // The handler is called directly after the index is set, so the refill does not depend on
        // which signal of the box it is tied to. The list is empty because copy() puts its copies
        // into the book "B".
        w.OnBookChanged();
        QCOMPARE(w.m_grid->GetRowCount(), 0);
        QVERIFY(!w.m_next->isEnabled());
        CVEYGridSearchEdit* search = w.m_grid->SearchBox();
        QTest::keyClick(search, Qt::Key_D, Qt::AltModifier);
        QTest::keyClicks(search, "d");
        search->setText("1a");
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(" | ")));
        search->clear();
        // The first inventory book is shown; choosing the book "B" shows its copy.
        w.m_books->setCurrentIndex(w.m_books->findText("Beletrystyka"));
        w.OnBookChanged();
        QCOMPARE(w.m_grid->GetRowCount(), 1);
        QTest::keyClicks(search, "x");
        search->setText("10b");
        QCOMPARE(w.m_grid->GetRowCount(), 1);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(" | ")));
        search->clear();
        // Never lent: the copy's history is empty and "Dalej" goes off.
        w.OnDalej();
        // The level changes even though the card has no rows, so "Wstecz" still has somewhere to
        // return from.
        QCOMPARE(w.m_aNum, 8);
        QVERIFY(!w.m_next->isEnabled());
        w.OnWstecz();
        QCOMPARE(w.m_aNum, 1);
    }

    // Takes one overdue list from the screen to the printout and checks that the pupils or
    // teachers choice and the sort order chosen on the screen both carry over.
    void overdueReportAndPrintout()
    {
        TestMessageBoxes boxes;
        int jan = 0, ewa = 0;
        Loans(jan, ewa);
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        w.m_Typ = 2;
        w.OnInitialUpdate();
        QCOMPARE(w.windowTitle(), QStringLiteral("Raport zaległości"));
        QCOMPARE(w.m_grid->GetRowCount(), 1); // Jan's overdue loan only
        QVERIFY(w.m_print->isEnabled());
        // Index 0 shows the pupils and index 1 the teachers. The row count is 1 in both, so the
        // name is what tells them apart.
        w.m_kinds->setCurrentIndex(1);
        w.OnKindChanged();
        QCOMPARE(w.m_grid->GetRowCount(), 1);
        QCOMPARE(w.m_grid->GetCellText(1, 0).trimmed(), QStringLiteral("Kowal Ewa"));
        // Sorted by "Rodzaj literatury": the printout shows the kind line before the reader line.
        w.m_kinds->setCurrentIndex(0);
        w.OnKindChanged();
        // The header is chosen through m_selectedHeader; the -1 passed to OnHeaderClick names no
        // column itself.
        w.m_grid->m_selectedHeader = 7;
        w.OnHeaderClick(-1);
        QCOMPARE(w.m_grid->m_orderBy, QStringLiteral("RODZAJ ASC"));
        // Takes the place of the dialog that asks what to print. It accepts only when it is
        // offered the pupils (kind 0) and the name from the current row; otherwise the print is
        // cancelled and the text checks below fail. Scope -1 means all of them.
        w.m_chooseScope = [](QWidget*, int kind, const QString& initial, int& scope, QString& text) {
            scope = -1;
            text.clear();
            return kind == 0 && initial == "Nowak Jan";
        };
        w.OnDrukuj();
        QVERIFY2(lastText.contains("Lista zaległości - uczniowie"), qPrintable(lastText));
        QVERIFY(lastText.contains("Rodzaj literatury : lektury"));
        QVERIFY(lastText.contains("3B, Nowak Jan"));
        QVERIFY(lastText.contains("Nr: 10B"));
        QVERIFY(lastText.contains("Lalka / Autor"));
        QVERIFY(!lastText.contains("Potop"));
        QVERIFY(lastText.contains("Strona"));
        // Finding both lines is not enough: the kind has to stand above the reader, as the list is
        // sorted by kind.
        QVERIFY(lastText.indexOf("Rodzaj literatury") < lastText.indexOf("Nowak Jan"));
    }

    // PrintScope takes a reader's id when the scope is above 0, and -3 for a class named in the
    // text. The return value tells whether anything was printed.
    void loansReportScopes()
    {
        TestMessageBoxes boxes;
        int jan = 0, ewa = 0;
        Loans(jan, ewa);
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        w.m_Typ = 4;
        w.OnInitialUpdate();
        QCOMPARE(w.windowTitle(), QStringLiteral("Raport wypożyczeń"));
        QCOMPARE(w.m_grid->GetRowCount(), 1); // Potop, not yet due
        // A class.
        QVERIFY(w.PrintScope(-3, " 3B"));
        // The class text starts with a space because reader() stores an empty school in front of
        // it. Jan's "Lalka" is overdue and so belongs to the other report, not to this one.
        QVERIFY2(lastText.contains("Lista wypożyczeń klasy") && lastText.contains("3B, Nowak Jan"), qPrintable(lastText));
        QVERIFY(lastText.contains("Potop / Autor"));
        QVERIFY(!lastText.contains("Lalka"));
        // A reader whose loans are all overdue: nothing to print.
        lastText.clear();
        // Ewa has a loan, but an overdue one, so this report counts none for her and stops before
        // the preview.
        QVERIFY(!w.PrintScope(ewa, "Kowal Ewa"));
        QVERIFY(boxes.anyContains("Nie znaleziono wypożyczeń."));
        QVERIFY(lastText.isEmpty());
        // No reader chosen.
        boxes.clear();
        QVERIFY(!w.PrintScope(0, QString()));
        QVERIFY(boxes.anyContains("Nie znaleziono wypożyczeń."));
        // Without a desk (whose printer prints the list) the loans are still counted on the main
        // connection: a class with loans is never told it has none.
        CUDS* desk = GetUDS();
        // The pointer is kept so that the desk can be put back. The fixture still owns the object;
        // SetUDS(nullptr) only takes it out of use for the call.
        QVERIFY(desk);
        SetUDS(nullptr);
        boxes.clear();
        (void)w.PrintScope(-3, " 3B");
        SetUDS(desk);
        // Whether the list got printed is left open here, as the printer belongs to the desk; what
        // counts is that the user is not told there are no loans.
        QVERIFY2(!boxes.anyContains("Nie znaleziono wypożyczeń."), qPrintable(boxes.texts().join('|')));
    }

    // Readers of one name are printed apart, each under his own class: "Nowak Jan" of 3A and of 3B, all
    // their loans overdue.
    void namesakesArePrintedApart_data()
    {
        QTest::addColumn<QString>("printout");
        // Each reader's line, then his two titles (in either order), reader by reader.
        QTest::addColumn<QStringList>("order");
        // The list is flat, in groups of three: a reader's line and then two titles. The loop in
        // the test steps through it by three.
        QTest::newRow("overdue list of all pupils")
            << "overdue" << QStringList{"3A, Nowak Jan", "Lalka", "Quo vadis", "3B, Nowak Jan", "Chłopi", "Potop"};
        QTest::newRow("loans status of all pupils")
            << "status" << QStringList{"3A, Nowak Jan", "Lalka", "Quo vadis", "3B, Nowak Jan", "Chłopi", "Potop"};
    }
    void namesakesArePrintedApart()
    {
        QFETCH(QString, printout);
        QFETCH(QStringList, order);
        TestMessageBoxes boxes;
        const int a = f.reader("Nowak", "Jan", "3A");
        const int b = f.reader("Nowak", "Jan", "3B");
        // The lending dates alternate between the two readers, so a printout ordered by name and
        // date alone would mix their titles: Lalka, Chłopi, Quo vadis, Potop.
        const struct {
            int reader;
            const char* title;
            const char* lent;
        } loans[] = {{a, "Lalka", "2026-01-01"}, {b, "Chłopi", "2026-01-02"}, {a, "Quo vadis", "2026-01-03"}, {b, "Potop", "2026-01-04"}};
        int n = 20;
        for (const auto& l : loans) {
            const int copy = f.copy(QString::fromUtf8(l.title), ++n);
            // Written straight into the table, since the test needs lending dates of its own, with
            // each loan due three days ago.
            const QString loan = QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4')")
                                     .arg(QString::number(l.reader), QString::number(copy), QString::fromLatin1(l.lent),
                                          InDays(-3));
            QVERIFY2(f.db->exec(loan), qPrintable(loan));
        }
        f.uds->Init();
        if (printout == "overdue") {
            CLstKsi w;
            w.resize(900, 600);
            w.show();
            w.m_Typ = 2;
            w.OnInitialUpdate();
            QVERIFY(w.PrintScope(-1, QString()));
        } else {
            lastText.clear();
            // This report shares the preview hook with the lists, so its text arrives in lastText
            // too.
            ReaderReports::RunReport(nullptr, -1, QString(), 0);
        }
        for (int k = 0; k + 2 < order.size(); k += 3) {
            const int reader = int(lastText.indexOf(order[k]));
            // A reader's part runs up to the next reader's line, or to the end of the text for the
            // last one. For k = 0 it ends at order[3], "3B, Nowak Jan"; for k = 3 there is no
            // order[6], so the text's size is taken.
            const int next = k + 3 < order.size() ? int(lastText.indexOf(order[k + 3])) : int(lastText.size());
            QVERIFY2(reader >= 0 && next > reader, qPrintable(order[k] + "\n" + lastText));
            for (int t = 1; t <= 2; ++t) {
                const int title = int(lastText.indexOf(order[k + t]));
                QVERIFY2(title > reader && title < next, qPrintable(order[k + t] + " not under " + order[k] + "\n" + lastText));
            }
        }
        // Once for each reader: the name heads his loans and is not repeated for each title.
        QCOMPARE(lastText.count("Nowak Jan"), 2);
    }

    // The list cannot be counted or read: the user is told which, and no list with its header and footer
    // and nothing in it is shown.
    void failedLoansListShowsNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // The count does not need the author column, so it succeeds and it is the reading of the
        // list that fails.
        QTest::newRow("loans") << 4 << "ALTER VIEW RAPZAL2 RENAME COLUMN OPIS_AUTOR TO OPIS_AUTOR_GONE"
                               << "Nie udało się odczytać listy wypożyczeń.";
        QTest::newRow("overdue") << 2 << "ALTER VIEW RAPZAL2 RENAME COLUMN OPIS_AUTOR TO OPIS_AUTOR_GONE"
                                 << "Nie udało się odczytać listy zaległości.";
        // The class is what a class printout selects by, so without that column the count fails
        // already and its own message is expected.
        QTest::newRow("count") << 4 << "ALTER VIEW RAPZAL2 RENAME COLUMN KLASA TO KLASA_GONE"
                               << "Nie udało się odczytać liczby wypożyczeń.";
    }
    void failedLoansListShowsNothing()
    {
        QFETCH(int, mode);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        int jan = 0, ewa = 0;
        Loans(jan, ewa);
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        w.m_Typ = mode;
        w.OnInitialUpdate();
        // Broken only after the window has filled its list, so the fault is met by the printout
        // alone. The box recorder starts after it for the same reason.
        QVERIFY(f.db->exec(fault));
        TestMessageBoxes boxes;
        QVERIFY(!w.PrintScope(-3, " 3B"));
        // Exactly one box: a failed count must not be followed by a second message about the list
        // or by "nothing found".
        QCOMPARE(boxes.count(), 1);
        // Only the beginning is compared, which leaves room for further details after the message.
        QVERIFY2(boxes.texts().first().startsWith(message), qPrintable(boxes.texts().first()));
        QVERIFY(lastText.isEmpty());
    }

    void failedReservationsPrintoutShowsNothing()
    {
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        f.uds->Init();
        QVERIFY(f.db->exec(QString("INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS, DT_ODB, GODZ) VALUES (%1, %2, 1, '2026-12-01', 12)")
                               .arg(QString::number(jan), QString::number(a))));
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        w.m_Typ = 3;
        w.OnInitialUpdate();
        QCOMPARE(w.m_grid->GetRowCount(), 1);
        QVERIFY(f.db->exec("ALTER VIEW LSTZAM RENAME COLUMN NUMER TO NUMER_GONE"));
        TestMessageBoxes boxes;
        // With no row marked, the printout takes the current row, so one has to be set for the
        // print to reach the broken view.
        w.m_grid->SetCurRow(0);
        QVERIFY(!w.PrintReservations());
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać listy zamówień."), qPrintable(boxes.texts().first()));
        QVERIFY(lastText.isEmpty());
    }

    void reservationsPrintout()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        // Eight times 19 characters less the last space make a title of 151 characters, too long
        // for its column in the printout.
        const int b = f.copy(QString("Bardzo długi tytuł ").repeated(8).trimmed(), 11, "A2");
        f.uds->Init();
        QVERIFY(f.db->exec(QString("INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS, DT_ODB, GODZ) VALUES (%1, %2, 1, '2026-12-01', 12.3),"
                                   " (%1, %3, 1, '2026-12-02', 9)").arg(QString::number(jan), QString::number(a), QString::number(b))));
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        w.m_Typ = 3;
        w.OnInitialUpdate();
        QCOMPARE(w.windowTitle(), QStringLiteral("Lista zamówionych pozycji"));
        QCOMPARE(w.m_books->itemText(0), QStringLiteral("[Wszystkie księgi]"));
        QCOMPARE(w.m_grid->GetRowCount(), 2);
        QVERIFY(!w.m_info->isEnabled()); // books, not periodical issues
        // Without marks the current row alone is printed and no mark is left behind.
        w.m_grid->SetCurRow(0);
        w.OnDrukuj();
        QVERIFY2(lastText.contains("Lista zamówień " + QDate::currentDate().toString("yyyy-MM-dd")), qPrintable(lastText));
        QVERIFY(lastText.contains("Nazwisko i imię"));
        QVERIFY(lastText.contains("Lalka"));
        // The hour is stored as the number 12.3, where a trailing zero is lost; either way of
        // writing it is accepted.
        QVERIFY(lastText.contains("12:30") || lastText.contains("12:3"));
        QVERIFY(!lastText.contains("Bardzo"));
        QCOMPARE(w.m_grid->MarkCount(), 0);
        // Both marked: the long title is cut with the bracketed ellipsis.
        w.m_grid->MarkAllRows(true);
        w.OnDrukuj();
        QVERIFY(lastText.contains("Bardzo"));
        QVERIFY2(lastText.contains(QString("(") + QChar(0x2026) + ")"), qPrintable(lastText));
        // Marks set by the user outlast the print, unlike the single current row above, which
        // leaves none.
        QCOMPARE(w.m_grid->MarkCount(), 2);
        // One inventory book chosen.
        w.m_books->setCurrentIndex(w.m_books->findText("Beletrystyka"));
        w.OnBookChanged();
        // Both copies lie in the book "B", so choosing it hides neither.
        QCOMPARE(w.m_grid->GetRowCount(), 2);
    }

    void reservationInfoOnlyForIssues()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int book = f.copy("Lalka", 10, "A1");
        const int opis = f.db->scalar("INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR) VALUES ('Świerszczyk', 'Redakcja') "
                                      "RETURNING OPIS_ID").toInt();
        // Inserted here and not through issue(), because this issue needs a number and a year.
        const int issue = f.db->scalar(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZCZ_NUM_ZESZ, ZCZ_ROCZNIK, "
                                               "ZCZ_ILOSC_RAZEM, ZCZ_ILOSC_WYPOZ) VALUES (1, %1, '5', '2026', 2, 0) "
                                               "RETURNING ZAS_ID").arg(opis)).toInt();
        f.uds->Init();
        QVERIFY(f.db->exec(QString("INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS, DT_ODB, GODZ) VALUES (%1, %2, 1, '2026-12-01', 8),"
                                   " (%1, %3, 1, '2026-12-01', 9)").arg(QString::number(jan), QString::number(book), QString::number(issue))));
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        w.m_Typ = 3;
        w.OnInitialUpdate();
        QCOMPARE(w.m_grid->GetRowCount(), 2);
        int shown = 0;
        // The hook is static and writes to a local variable, so it has to be taken away before the
        // test returns.
        CKarWyp::s_showIssue = [&](QWidget*, int copy) { shown = copy; };
        for (int row = 0; row < 2; ++row) {
            w.m_grid->SetCurRow(row);
            // The order of the two rows is not assumed: column 12 tells whether a row is an issue
            // (1) or a book (0), and the expectation follows from it.
            const bool isIssue = w.m_grid->GetCellInt(12, row) == 1;
            QCOMPARE(w.m_info->isEnabled(), isIssue);
            shown = 0;
            w.OnInfo();
            // OnInfo is called for the book as well, past its disabled button, and must still show
            // nothing.
            QCOMPARE(shown, isIssue ? issue : 0);
        }
        CKarWyp::s_showIssue = nullptr;
    }

    // Two desks store the count of one day at the same moment: the day keeps one row, with the count
    // stored last, and the statistics read the same number as the dialog.
    void readingRoomDayStoredAtTwoDesks()
    {
        // The second desk runs on its own thread and may raise a box there, so a recorder with a
        // lock is used.
        SafeBoxes boxes;
        const QString day = QStringLiteral("2026-10-05");
        CSQLConnection first, second;
        first.SetDSN(f.db->connectionString());
        second.SetDSN(f.db->connectionString());
        QVERIFY(first.Open() && second.Open());
        // Asked for before the thread starts, because the connection is then busy with the waiting
        // statement.
        const QString pid = DeskRace::BackendPid(second);
        // The transaction stays open after the first Store, so its row is not yet final and the
        // second desk has to wait for it.
        QVERIFY(first.BeginTrans());
        QCOMPARE(ReadingRoomVisits::Store(day, 5, &first), 0);
        std::atomic<bool> done{false};
        int stored = -1;
        std::thread t([&] {
            stored = ReadingRoomVisits::Store(day, 7, &second);
            done = true;
        });
        // The second desk waits for the first one's row (without a key for the day it stores at once).
        bool waiting = false;
        // Looks up to 200 times with 50 ms between, about ten seconds in all, and stops early once
        // the second desk waits or has finished. The question goes through a session of its own,
        // as both desks' connections are in use.
        for (int i = 0; i < 200 && !waiting && !done; ++i) {
            waiting = TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type='Lock' "
                                                         "AND pid=%1").arg(pid)) == "1";
            QThread::msleep(waiting ? 0 : 50);
        }
        // Must come before the join: the thread waits for this commit, so joining first would
        // never end.
        QVERIFY(first.CommitTrans());
        t.join();
        QCOMPARE(stored, 0);
        // All counts of the day are joined into one text, so "7" proves both the value and that
        // there is one row; a second row would give something like "5,7".
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT string_agg(ILOSC::text, ',') FROM uODWCZ WHERE DT_ODW='%1'").arg(day)),
                 QStringLiteral("7"));
        QCOMPARE(ReadingRoomVisits::Load(day), 7);
        QCOMPARE(boxes.texts(), QStringList());
        first.Close();
        second.Close();
    }

    void readingRoomVisits()
    {
        TestMessageBoxes boxes;
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        // Store answers 0 when the count is stored.
        QCOMPARE(ReadingRoomVisits::Store(today, 12), 0);
        CInpStat dlg;
        QCOMPARE(dlg.Day(), today);
        QCOMPARE(dlg.m_count->text(), QStringLiteral("12"));
        dlg.m_count->setText("15");
        QVERIFY(dlg.OdwCzytelni());
        // Storing over today's 12 changed that row and added no other.
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uODWCZ WHERE DT_ODW='%1'").arg(today)), 1);
        QCOMPARE(ReadingRoomVisits::Load(today), 15);
        // A day without a row empties the edit; a past day can be entered.
        dlg.m_date->setDate(QDate(2025, 3, 14));
        QCOMPARE(dlg.Day(), QStringLiteral("2025-03-14"));
        QVERIFY2(dlg.m_count->text().isEmpty(), qPrintable(dlg.m_count->text()));
        // Each is turned down: 2001 is above the limit of 2000, "12a" is no number, the empty text
        // holds none and -3 is below 0. OdwCzytelni then returns false without a box.
        for (const char* bad : {"2001", "12a", "", "-3"}) {
            dlg.m_count->setText(bad);
            QVERIFY(!dlg.OdwCzytelni());
        }
        dlg.m_count->setText("0");
        // Zero is a proper count and can be stored, unlike an empty edit.
        QVERIFY(dlg.OdwCzytelni());
        QCOMPARE(ReadingRoomVisits::Load("2025-03-14"), 0);
        QCOMPARE(boxes.count(), 0);
    }

    // A day stored without a count (as older data hold one) opens as 0, and OK stores the number typed over
    // it, with no word of another desk.
    void readingRoomDayWithoutACount()
    {
        TestMessageBoxes boxes;
        const QString day = QStringLiteral("2025-05-06");
        // Written by SQL, since Store takes a whole number and cannot leave the count empty.
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES ('%1', NULL)").arg(day)));
        CInpStat dlg;
        dlg.m_date->setDate(QDate(2025, 5, 6));
        QCOMPARE(dlg.m_count->text(), QStringLiteral("0"));
        dlg.m_count->setText("9");
        QVERIFY(dlg.OdwCzytelni());
        QCOMPARE(ReadingRoomVisits::Load(day), 9);
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(f.db->exec(QStringLiteral("DELETE FROM uODWCZ WHERE DT_ODW = '%1'").arg(day)));
    }

    // A day whose count cannot be read: the librarian is told, and the number typed over the empty edit
    // does not replace the stored count: OK reads the day first and shows its count (a day without a row
    // takes the number), and while the day still cannot be read nothing is stored. A count below 0 or
    // above 2000 is never stored.
    void readingRoomCountNotStoredOverAFailedRead()
    {
        TestMessageBoxes boxes;
        const QString day = QStringLiteral("2025-04-07");
        QCOMPARE(ReadingRoomVisits::Store(day, 15), 0);
        // Out-of-range counts are answered with 4, not 0, and the 15 stored before stays.
        for (int refused : {-3, 2001})
            QCOMPARE(ReadingRoomVisits::Store(day, refused), 4);
        QCOMPARE(ReadingRoomVisits::Load(day), 15);
        CInpStat dlg;
        // Makes statements on the main connection give up on a lock after a while. Without it,
        // reading the locked table would wait for ever, as the lock is held by this same thread.
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        // The table is locked only while the date changes, which is when the dialog reads the day.
        // The lock goes when the lambda returns, so the next OK can read. The result says whether
        // the lock was really held.
        const auto unreadDay = [&](const QDate& date) {
            LockWait::Holder holder(f.db->name(), QStringLiteral("uODWCZ"));
            if (holder.ok())
                dlg.m_date->setDate(date);
            return holder.ok();
        };
        QVERIFY(unreadDay(QDate(2025, 4, 7)));
        QVERIFY2(boxes.anyContains("Nie udało się odczytać liczby odwiedzin w czytelni z dnia 2025-04-07"),
                 qPrintable(boxes.texts().join('|')));
        QVERIFY(dlg.m_count->text().isEmpty());
        dlg.m_count->setText("2");
        // This OK stores nothing: it reads the day that could not be read before and puts 15 into
        // the edit in place of the typed 2. Only the next OK replaces the count.
        QVERIFY(!dlg.OdwCzytelni());
        QCOMPARE(ReadingRoomVisits::Load(day), 15);
        QCOMPARE(dlg.m_count->text(), QStringLiteral("15"));
        // Seen, the count can be replaced.
        dlg.m_count->setText("2");
        QVERIFY(dlg.OdwCzytelni());
        QCOMPARE(ReadingRoomVisits::Load(day), 2);
        // A day without a row takes the number once it is read; a day that still cannot be read does not.
        QVERIFY(unreadDay(QDate(2025, 4, 8)));
        dlg.m_count->setText("6");
        {
            LockWait::Holder holder(f.db->name(), QStringLiteral("uODWCZ"));
            QVERIFY(holder.ok());
            QVERIFY(!dlg.OdwCzytelni());
        }
        // One message from choosing the date and one from the OK pressed while the table was
        // locked.
        QCOMPARE(boxes.texts().filter("Nie udało się odczytać liczby odwiedzin w czytelni z dnia 2025-04-08").size(), 2);
        // The lock is gone and the day has no row, so there is no count to show first and the 6
        // still in the edit is stored at once.
        QVERIFY(dlg.OdwCzytelni());
        QCOMPARE(ReadingRoomVisits::Load("2025-04-08"), 6);
        // Lets the connection wait for locks without limit again.
        QVERIFY(Sql::Exec(&VeyApp().m_mainConnection, "SET lock_timeout = 0"));
        // One for 7 April and two for 8 April; the refused OK that showed the 15 raised none.
        QCOMPARE(boxes.texts().size(), 3);
        QVERIFY(f.db->exec("DELETE FROM uODWCZ WHERE DT_ODW IN ('2025-04-07', '2025-04-08')"));
    }

    void controllerOpensEachListOnce()
    {
        TestMessageBoxes boxes;
        f.copy("Lalka", 10, "A1");
        f.uds->Init();
        QMdiArea area;
        area.resize(1000, 700);
        CUDSWindows& w = f.uds->Windows();
        // The lists open as windows inside this area, which belongs to the test.
        w.m_mdiArea = [&area] { return &area; };
        f.uds->OpenOverdueReport();
        f.uds->OpenOverdueReport();
        f.uds->OpenReservationsList();
        f.uds->OpenLoansReport();
        f.uds->OpenBookCardsByNumber();
        f.uds->OpenBookCardsByCatalogue();
        // Six commands but five windows: the second overdue command finds the report already open.
        QCOMPARE(area.subWindowList().size(), 5);
        // Each window carries its own caption, also after a step deeper and back.
        for (auto [frame, title] : {std::pair{&w.m_bookCardsByNumber, "Lista książek - księga inwentarzowa"},
                                    std::pair{&w.m_bookCardsByCatalogue, "Lista książek - hasła"},
                                    std::pair{&w.m_reservationsList, "Lista zamówionych pozycji"},
                                    std::pair{&w.m_overdueReport, "Raport zaległości"}}) {
            QCOMPARE((*frame)->windowTitle(), QString::fromUtf8(title));
            QCOMPARE((*frame)->widget()->windowTitle(), QString::fromUtf8(title));
        }
        auto* byNumber = qobject_cast<CLstKsi*>(w.m_bookCardsByNumber->widget());
        byNumber->m_books->setCurrentIndex(byNumber->m_books->findText("Beletrystyka"));
        byNumber->OnBookChanged();
        byNumber->OnDalej();
        // The frame follows the caption of the list inside it when the list goes a level deeper.
        QCOMPARE(w.m_bookCardsByNumber->windowTitle(), QStringLiteral("Lista książek - karta książki - 10B"));
        byNumber->OnWstecz();
        QCOMPARE(w.m_bookCardsByNumber->windowTitle(), QStringLiteral("Lista książek - księga inwentarzowa"));
        auto* overdue = qobject_cast<CLstKsi*>(w.m_overdueReport->widget());
        QVERIFY(overdue);
        QCOMPARE(overdue->m_Typ, 2);
        QCOMPARE(qobject_cast<CLstKsi*>(w.m_reservationsList->widget())->m_Typ, 3);
        overdue->OnClose();
        // Closing only marks the window for deletion. No event loop runs here, so the deletion is
        // carried out by hand, and then the controller's pointer turns null by itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w.m_overdueReport);
        w.CloseAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The area is local to this test while the controller lives until cleanup, so the hook
        // must not keep pointing at it.
        w.m_mdiArea = nullptr;
        QCOMPARE(boxes.count(), 0);
    }

    // A list open alone and filling the main window, opened again by the desk's command (which shows it at
    // its own size): no other window fills the main window, so it comes back to its own size; with
    // another one filling it (a report), it fills it too.
    void listOpenedAgainTakesItsOwnSize()
    {
        TestMessageBoxes boxes;
        f.uds->Init();
        QMdiArea area;
        area.resize(1000, 700);
        area.show();
        CUDSWindows& w = f.uds->Windows();
        w.m_mdiArea = [&area] { return &area; };
        f.uds->OpenBookCardsByNumber();
        QPointer<QMdiSubWindow> list = w.m_bookCardsByNumber;
        QVERIFY(list);
        QVERIFY(!list->isMaximized());
        // Taken before the window is maximized, to compare with after it is opened again.
        const QRect own = list->geometry();
        list->showMaximized();
        QVERIFY(list->isMaximized());
        f.uds->OpenBookCardsByNumber();
        // The same window is reused; a new one would have its own size anyway and prove nothing.
        QCOMPARE(w.m_bookCardsByNumber.data(), list.data());
        QCOMPARE(list->isMaximized(), false);
        QCOMPARE(list->geometry(), own);
        // The overdue report fills the main window; the list opened again fills it too.
        f.uds->OpenOverdueReport();
        // The report fills the main window on opening, which is what makes the list fill it too in
        // the next step.
        QVERIFY(w.m_overdueReport && w.m_overdueReport->isMaximized());
        f.uds->OpenBookCardsByNumber();
        QCOMPARE(list->isMaximized(), true);
        QCOMPARE(area.activeSubWindow(), list.data());
        w.CloseAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.m_mdiArea = nullptr;
        QCOMPARE(boxes.count(), 0);
    }
};

// Creates the widget application and runs the private slots as tests. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestBooksLists)
#include "tst_bookslists.moc"
