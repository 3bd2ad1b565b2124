// The range of the collection reports: the one builder of conditions and texts as a table of choices,
// and the range dialog with its confirmation, refusals and report kinds.
#include "CollectionTestCase.h"

#include "collection/CCollectionStructureDlg.h"
#include "collection/CCollectionValueDlg.h"
#include "collection/CRangeChoiceDlg.h"
#include "collection/CRangeConfirmDlg.h"
#include "collection/CollectionReportHooks.h"
#include "collection/CollectionReportRange.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// "id:text:checked" items separated by "|".
QList<CollectionRangeItem> Items(const QString& listed)
{
    // Splits, for example, "none:X:1|2:Zakup:1" into an own first item with id 0, ticked, and a
    // dictionary row with id 2, ticked. Empty parts are skipped, and a missing field reads as
    // empty, so a missing tick means not chosen. Texts must not contain a colon or a bar.
    QList<CollectionRangeItem> items;
    for (const QString& part : listed.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(':'));
        // "none" stands for the list's own first item.
        const bool none = f.value(0) == QLatin1String("none");
        // The last member marks the list's own first item. The id cannot do that, because a
        // dictionary row may have id 0 as well.
        items.append({none ? 0 : f.value(0).toInt(), f.value(1), f.value(2) == QLatin1String("1"), none});
    }
    return items;
}

// A fixed "today" for the builder, so the rows about an end date of today do not depend on the day
// the tests run.
const QDate kToday(2026, 12, 14);

} // namespace

// Checks how a choice of numbers, books, dates and ways turns into SQL conditions and readable
// texts, first on the builder alone, then through the dialog. The builder tests fill a
// CollectionRangeChoice by hand and compare all eight resulting strings; another test runs the
// conditions on the server. The dialog tests operate the controls, press OK and use a replaceable
// runner to answer the confirmation and to catch the range handed to the report. Mode and report
// kind are set on a dialog before show().
class TestCollectionRange : public CollectionTestCase {
    Q_OBJECT
private slots:
    // Each row gives five inputs, then four conditions, then four texts, in the order of the
    // columns. An empty condition means no restriction, while the matching text still says in
    // words that everything is included.
    void builder_data()
    {
        QTest::addColumn<bool>("withdrawals");
        QTest::addColumn<QString>("numbers"); // "" whole book, else "lower;upper"
        QTest::addColumn<QString>("books");   // "" all, else items
        QTest::addColumn<QString>("dates");   // "" all, else "start or -;end"
        QTest::addColumn<QString>("ways");    // "" all, else items
        QTest::addColumn<QString>("numbersCondition");
        QTest::addColumn<QString>("booksCondition");
        QTest::addColumn<QString>("datesCondition");
        QTest::addColumn<QString>("waysCondition");
        QTest::addColumn<QString>("numbersText");
        QTest::addColumn<QString>("booksText");
        QTest::addColumn<QString>("datesText");
        QTest::addColumn<QString>("waysText");
        // The wording of the list's own item is taken from the builder, so a change of the phrase
        // does not break these rows.
        const QString noWay = CollectionRangeBuilder::NoWayItemText();

        QTest::newRow("everything") << false << "" << "" << "" << "" << "" << "" << "" << ""
                                    << "cała księga" << "wszystkie księgi" << "cały przedział" << "wszystkie sposoby";
        // Book 2 is listed but not ticked, so it appears neither in the condition nor in the text.
        // Alternatives are joined with OR inside brackets, which keeps them together when the
        // conditions are combined.
        QTest::newRow("books 1 and 4") << false << "" << "1:Główna:1|2:Druga:0|4:Czwarta:1" << "" << ""
                                       << "" << "(ZAS_KSINW_ID = 1 OR ZAS_KSINW_ID = 4)" << "" << ""
                                       << "cała księga" << "Główna; Czwarta" << "cały przedział" << "wszystkie sposoby";
        // Both bounds are inclusive. The range texts begin with a space, and the comparison is
        // exact, so that space is part of the result.
        QTest::newRow("numbers 100 to 250") << false << "100;250" << "" << "" << "" << "(ZAS_NRI >= 100 AND ZAS_NRI <= 250)"
                                            << "" << "" << "" << " od 100 do 250" << "wszystkie księgi" << "cały przedział"
                                            << "wszystkie sposoby";
        // The word "początku" in the lower edit stands for no lower bound, so only the upper
        // comparison is made.
        QTest::newRow("upper bound alone") << false << "początku;250" << "" << "" << "" << "(ZAS_NRI <= 250)" << "" << ""
                                           << "" << " od początku do 250" << "wszystkie księgi" << "cały przedział"
                                           << "wszystkie sposoby";
        // A range was chosen but neither edit holds a number: there is no condition, yet the text
        // still reads as a range and not as "cała księga".
        QTest::newRow("both words left") << false << "początku;końca" << "" << "" << "" << "" << "" << "" << ""
                                         << " od początku do końca" << "wszystkie księgi" << "cały przedział"
                                         << "wszystkie sposoby";
        // Only the leading digits count, so "12a" becomes 12 in the condition while the text keeps
        // what was typed. "x" has no digits, which makes it an open upper end, shown as "końca".
        QTest::newRow("12a and x") << false << "12a;x" << "" << "" << "" << "(ZAS_NRI >= 12)" << "" << "" << ""
                                   << " od 12a do końca" << "wszystkie księgi" << "cały przedział" << "wszystkie sposoby";
        // Only the number 7 reaches the condition; the rest of the typed text survives solely in
        // the readable text. The upper edit holds a column name without leading digits and so
        // counts as an open end.
        QTest::newRow("typed SQL stays out") << false << "7') OR 1=1 --;ZAS_NRI" << "" << "" << "" << "(ZAS_NRI >= 7)" << ""
                                             << "" << "" << " od 7') OR 1=1 -- do końca" << "wszystkie księgi"
                                             << "cały przedział" << "wszystkie sposoby";
        // Dates are compared inclusively and written year first, in the condition as well as in
        // the text.
        QTest::newRow("year 2004") << false << "" << "" << "2004-01-01;2004-12-31" << "" << ""
                                   << "" << "(ZKS_DATA_WPS >= '2004-01-01' AND ZKS_DATA_WPS <= '2004-12-31')" << ""
                                   << "cała księga" << "wszystkie księgi" << " od 2004-01-01 do 2004-12-31"
                                   << "wszystkie sposoby";
        // An end date equal to today puts no upper limit in the condition, and without a start
        // nothing is left to restrict. The text still names the end date.
        QTest::newRow("no start, end today") << false << "" << "" << "-;2026-12-14" << "" << "" << "" << "" << ""
                                             << "cała księga" << "wszystkie księgi" << " od początku do 2026-12-14"
                                             << "wszystkie sposoby";
        // The start alone remains in the condition, because the end is today's date in this test.
        QTest::newRow("start, end today") << false << "" << "" << "2020-09-01;2026-12-14" << "" << "" << ""
                                          << "(ZKS_DATA_WPS >= '2020-09-01')" << "" << "cała księga" << "wszystkie księgi"
                                          << " od 2020-09-01 do 2026-12-14" << "wszystkie sposoby";
        // The two orders differ: in the condition the IS NULL part comes last, after the ids,
        // while the text follows the list, where the own item stands first. Unticked "Wymiana" is
        // left out of both.
        QTest::newRow("ways 2, 3 and none") << false << "" << "" << ""
                                            << QString("none:%1:1|2:Zakup:1|3:Dar:1|5:Wymiana:0").arg(noWay) << "" << "" << ""
                                            << "(ZKS_SPN_ID = 2 OR ZKS_SPN_ID = 3 OR ZKS_SPN_ID IS NULL)" << "cała księga"
                                            << "wszystkie księgi" << "cały przedział"
                                            << QString("%1; Zakup; Dar").arg(noWay);
        // With only the own item ticked the condition is just the NULL test; its id 0 must not
        // turn into a comparison.
        QTest::newRow("no way alone") << false << "" << "" << "" << QString("none:%1:1|2:Zakup:0").arg(noWay) << "" << "" << ""
                                      << "(ZKS_SPN_ID IS NULL)" << "cała księga" << "wszystkie księgi" << "cały przedział"
                                      << noWay;
        // The inputs are those of "everything" apart from the mode, and just the last text
        // changes, from "sposoby" to "rodzaje".
        QTest::newRow("withdrawals: all") << true << "" << "" << "" << "" << "" << "" << "" << "" << "cała księga"
                                          << "wszystkie księgi" << "cały przedział" << "wszystkie rodzaje";
        // In this mode numbers, dates and kinds refer to the withdrawal's own UB_ columns, while
        // the book is still looked up through ZAS_KSINW_ID. Kind 1 is not ticked and drops out.
        QTest::newRow("withdrawals: numbers, dates, kinds")
            << true << "5;9" << "1:Główna:1" << "2024-01-01;2024-06-30" << "1:Zagubienie:0|2:Zaczytanie:1|3:Przekazanie:1"
            << "(UB_NUMER >= 5 AND UB_NUMER <= 9)" << "(ZAS_KSINW_ID = 1)"
            << "(UB_DATA >= '2024-01-01' AND UB_DATA <= '2024-06-30')" << "(UB_RUB_ID = 2 OR UB_RUB_ID = 3)" << " od 5 do 9"
            << "Główna" << " od 2024-01-01 do 2024-06-30" << "Zaczytanie; Przekazanie";
        const QString noKind = CollectionRangeBuilder::NoKindItemText();
        // The same rule as for ways: the id first and the NULL test last, with the text in list
        // order.
        QTest::newRow("withdrawals: no kind and 2") << true << "" << "" << "" << QString("none:%1:1|1:Zagubienie:0|2:Zaczytanie:1").arg(noKind)
                                                    << "" << "" << "" << "(UB_RUB_ID = 2 OR UB_RUB_ID IS NULL)" << "cała księga"
                                                    << "wszystkie księgi" << "cały przedział" << QString("%1; Zaczytanie").arg(noKind);
        QTest::newRow("withdrawals: no kind alone") << true << "" << "" << "" << QString("none:%1:1|1:Zagubienie:0").arg(noKind) << ""
                                                    << "" << "" << "(UB_RUB_ID IS NULL)" << "cała księga" << "wszystkie księgi"
                                                    << "cały przedział" << noKind;
        // A dictionary row that reads like the list's own first item is still that row, in either mode.
        QTest::newRow("withdrawals: a kind named like no kind") << true << "" << "" << ""
                                                               << QString("none:%1:0|7:%1:1").arg(noKind) << "" << "" << ""
                                                               << "(UB_RUB_ID = 7)" << "cała księga" << "wszystkie księgi"
                                                               << "cały przedział" << noKind;
        // Here the dictionary row carries the phrase used for withdrawals while the mode is
        // acquisitions. It must give its id 4, since the phrase alone decides nothing.
        QTest::newRow("a way named like no kind") << false << "" << "" << "" << QString("none:%1:0|4:%2:1").arg(noWay, noKind)
                                                  << "" << "" << "" << "(ZKS_SPN_ID = 4)" << "cała księga" << "wszystkie księgi"
                                                  << "cały przedział" << noKind;
        // The own item and this row both have id 0. Only the row is ticked, so the result is "= 0"
        // and not IS NULL, which shows that the flag decides and not the id.
        QTest::newRow("a way with id 0") << false << "" << "" << "" << QString("none:%1:0|0:Zakup:1").arg(noWay) << "" << ""
                                         << "" << "(ZKS_SPN_ID = 0)" << "cała księga" << "wszystkie księgi"
                                         << "cały przedział" << "Zakup";
    }
    void builder()
    {
        QFETCH(bool, withdrawals);
        QFETCH(QString, numbers);
        QFETCH(QString, books);
        QFETCH(QString, dates);
        QFETCH(QString, ways);
        CollectionRangeChoice c;
        c.withdrawalsMode = withdrawals;
        // Today is passed in as part of the choice, so the builder's "end is today" rule can be
        // tested with a fixed date. The end date starts out equal to it, as if untouched.
        c.today = kToday;
        c.endDate = kToday;
        if (!numbers.isEmpty()) {
            c.numberRange = true;
            // The part before the first semicolon is the lower text and everything after it the
            // upper one, so "100;250" gives "100" and "250".
            c.lowerText = numbers.section(QLatin1Char(';'), 0, 0);
            c.upperText = numbers.section(QLatin1Char(';'), 1);
        }
        if (!books.isEmpty()) {
            c.booksOneByOne = true;
            c.books = Items(books);
        }
        if (!dates.isEmpty()) {
            c.dateRange = true;
            const QString start = dates.section(QLatin1Char(';'), 0, 0);
            // A dash leaves the start switched off. The start date is still given a value on the
            // next line, which the builder has to ignore; the "no start" row would otherwise get a
            // lower bound.
            c.useStartDate = start != QLatin1String("-");
            c.startDate = c.useStartDate ? QDate::fromString(start, Qt::ISODate) : QDate(2026, 1, 1);
            c.endDate = QDate::fromString(dates.section(QLatin1Char(';'), 1), Qt::ISODate);
        }
        if (!ways.isEmpty()) {
            c.waysOneByOne = true;
            c.ways = Items(ways);
        }
        const CollectionReportRange r = CollectionRangeBuilder::Build(c);
        QTEST(r.numbersCondition, "numbersCondition");
        QTEST(r.booksCondition, "booksCondition");
        QTEST(r.datesCondition, "datesCondition");
        QTEST(r.waysCondition, "waysCondition");
        QTEST(r.numbersText, "numbersText");
        QTEST(r.booksText, "booksText");
        QTEST(r.datesText, "datesText");
        QTEST(r.waysText, "waysText");
        // The range holds the mode as an int, 1 or 0, while the choice holds a bool.
        QCOMPARE(r.withdrawalsMode, withdrawals ? 1 : 0);
    }

    // Every condition the builder makes is accepted by the server in the statements of the reports.
    void conditionsRunOnTheServer()
    {
        // Sets a restriction of every sort at once, so that one joined WHERE clause takes in all
        // four conditions.
        CollectionRangeChoice c;
        c.numberRange = true;
        c.lowerText = "3";
        c.upperText = "40";
        c.booksOneByOne = true;
        c.books = {{MainBook(), "Główna", true}};
        c.dateRange = true;
        c.useStartDate = true;
        c.startDate = QDate(1990, 1, 1);
        c.endDate = QDate(2024, 12, 31);
        c.waysOneByOne = true;
        // The fourth member marks the own first item, so this list gives both a comparison by id
        // and an IS NULL test.
        c.ways = {{0, CollectionRangeBuilder::NoWayItemText(), true, true}, {1, "Zakup", true}};
        const CollectionReportRange r = CollectionRangeBuilder::Build(c);
        const QString where = CollectionReportRange::Join({r.datesCondition, r.numbersCondition, r.booksCondition, r.waysCondition});
        // count(*) returns a number even when no row matches, so a non-empty answer shows that the
        // statement ran. The figure itself does not matter here.
        QVERIFY(!m_db->scalar("SELECT count(*) FROM ZASOB WHERE " + where).isEmpty());
        // The same choice is used again with the mode switched. Numbers and dates now refer to UB_
        // columns, which is why the statement below joins UBYTEK. The ways are replaced because
        // their ids now mean kinds of withdrawal.
        c.withdrawalsMode = true;
        c.ways = {{1, "Zagubienie", true}};
        const CollectionReportRange w = CollectionRangeBuilder::Build(c);
        const QString wwhere = CollectionReportRange::Join({w.datesCondition, w.numbersCondition, w.booksCondition, w.waysCondition});
        QVERIFY(!m_db->scalar("SELECT count(*) FROM ZASOB JOIN UBYTEK ON ZKS_UB_ID = UB_ID WHERE " + wwhere).isEmpty());
    }

    void dialogOpensWithEverythingChosen()
    {
        // Checks the untouched dialog: the "all" choices are set, the controls for narrowing them
        // are disabled, and the resulting range has no condition at all.
        CRangeChoiceDlg dlg(nullptr, Conn());
        dlg.show();
        QVERIFY(dlg.WholeBookRadio()->isChecked());
        QVERIFY(!dlg.LowerEdit()->isEnabled());
        QVERIFY(dlg.AllDatesRadio()->isChecked());
        QVERIFY(!dlg.FromCheck()->isEnabled());
        QVERIFY(!dlg.EndDate()->isEnabled());
        QVERIFY(!dlg.BooksList()->isEnabled());
        QVERIFY(!dlg.WaysList()->isEnabled());
        QCOMPARE(dlg.BooksList()->GetItemCount(), 1);
        QCOMPARE(dlg.BooksList()->GetItemText(0, 0), QString("Główna"));
        // Three rows: the own item at index 0, then the dictionary rows, with "Dar" at index 2.
        QCOMPARE(dlg.WaysList()->GetItemCount(), 3);
        QCOMPARE(dlg.WaysList()->GetItemText(0, 0), CollectionRangeBuilder::NoWayItemText());
        QCOMPARE(dlg.WaysList()->GetItemText(2, 0), QString("Dar"));
        // The checkbox for withdrawn copies is offered for the structure report only, as the
        // second dialog below shows, where it is visible and ticked from the start.
        QVERIFY(dlg.IncludeWithdrawnCheck()->isHidden());
        const CollectionReportRange r = dlg.GetRange();
        QVERIFY(r.numbersCondition.isEmpty() && r.booksCondition.isEmpty() && r.datesCondition.isEmpty() &&
                r.waysCondition.isEmpty());

        CRangeChoiceDlg structure(nullptr, Conn());
        // The report kind is set between construction and show(), because the visible controls
        // depend on it.
        structure.m_nReportKind = CRangeChoiceDlg::StructureReport;
        structure.show();
        QVERIFY(structure.IncludeWithdrawnCheck()->isVisible());
        QVERIFY(structure.IncludeWithdrawnCheck()->isChecked());
    }

    void controlsAtWork()
    {
        CRangeChoiceDlg dlg(nullptr, Conn());
        dlg.show();
        // Choosing a range of numbers enables the edits and puts the words for open ends into
        // them. The int member follows the radio button.
        dlg.NumberRangeRadio()->click();
        QCOMPARE(dlg.LowerEdit()->text(), QString("początku"));
        QCOMPARE(dlg.UpperEdit()->text(), QString("końca"));
        QVERIFY(dlg.LowerEdit()->isEnabled());
        QCOMPARE(dlg.m_bNumberRange, 1);
        // The word gives way to typing and comes back when the edit is left empty.
        dlg.activateWindow();
        // Focus changes are only delivered to an active window, hence activateWindow() above. The
        // checks use the QTRY macros, which keep processing events until the text has changed or
        // the time is up.
        dlg.LowerEdit()->setFocus();
        QCoreApplication::processEvents();
        QTRY_VERIFY(dlg.LowerEdit()->text().isEmpty());
        dlg.UpperEdit()->setFocus();
        QCoreApplication::processEvents();
        QTRY_COMPARE(dlg.LowerEdit()->text(), QString("początku"));
        QTRY_VERIFY(dlg.UpperEdit()->text().isEmpty());
        // The upper edit has the focus and is empty at this point. Moving the focus away must keep
        // the typed 30, while the lower end stays open, which gives "(ZAS_NRI <= 30)".
        dlg.UpperEdit()->setText("30");
        dlg.LowerEdit()->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(dlg.GetNumbersCondition(), QString("(ZAS_NRI <= 30)"));
        // Going back to the whole book removes the condition, even though 30 was typed before.
        dlg.WholeBookRadio()->click();
        QVERIFY(dlg.GetNumbersCondition().isEmpty());

        dlg.DateRangeRadio()->click();
        QVERIFY(dlg.FromCheck()->isEnabled());
        QVERIFY(!dlg.FromCheck()->isChecked());
        QVERIFY(!dlg.StartDate()->isEnabled());
        QVERIFY(dlg.EndDate()->isEnabled());
        // The start date is preset to 1 January of the current year, but it stays disabled and
        // without effect until the checkbox is ticked.
        QCOMPARE(dlg.StartDate()->date(), QDate(QDate::currentDate().year(), 1, 1));
        QVERIFY(dlg.GetDatesCondition().isEmpty()); // no start and the end is today
        dlg.FromCheck()->click();
        QVERIFY(dlg.StartDate()->isEnabled());
        // The year is taken from the clock here, because the dialog works with the real date,
        // unlike the builder tests with their fixed day. The end is today and therefore adds no
        // upper limit.
        QCOMPARE(dlg.GetDatesCondition(), QString("(ZKS_DATA_WPS >= '%1-01-01')").arg(QDate::currentDate().year()));
        // Returning to all dates also clears the checkbox, so a later choice of a range starts
        // without a lower limit again.
        dlg.AllDatesRadio()->click();
        QVERIFY(!dlg.FromCheck()->isChecked());
        QVERIFY(dlg.GetDatesCondition().isEmpty());

        dlg.ChosenWaysRadio()->click();
        QVERIFY(dlg.WaysList()->isEnabled());
        // Ticks the list's own first item, which has to lead to IS NULL through the dialog just as
        // it does in the builder.
        dlg.WaysList()->SetCheck(0, true);
        QCOMPARE(dlg.GetWaysCondition(), QString("(ZKS_SPN_ID IS NULL)"));
    }

    void refusals()
    {
        TestMessageBoxes boxes;
        int runs = 0;
        // Counts the dialogs that are started. Since runs is still 0 at the end, the refusals come
        // before the confirmation is ever opened.
        CollectionReportDialogRunner() = [&](QDialog&) { ++runs; return int(QDialog::Rejected); };
        CRangeChoiceDlg dlg(nullptr, Conn());
        dlg.show();
        dlg.ChosenBooksRadio()->click();
        dlg.OnOK();
        QCOMPARE(boxes.texts(), QStringList{"Proszę wybrać przynajmniej jedną księgę inwentarzową!"});
        // Puts the books back to "all", so that the missing way is the only thing left to complain
        // about.
        dlg.AllBooksRadio()->click();
        dlg.ChosenWaysRadio()->click();
        dlg.OnOK();
        QCOMPARE(boxes.texts().last(), QString("Proszę wybrać przynajmniej jeden sposób nabycia!"));
        QCOMPARE(runs, 0);

        // Withdrawals mode: the same message when no kind is ticked.
        boxes.clear();
        CRangeChoiceDlg withdrawals(nullptr, Conn());
        // The mode is set before show(); the group titles and the list contents checked below
        // depend on it.
        withdrawals.m_nWithdrawalsMode = 1;
        withdrawals.show();
        QCOMPARE(withdrawals.WaysGroup()->title(), QString("Rodzaje ubytków"));
        QCOMPARE(withdrawals.NumbersGroup()->title(), QString("Zakres numerów ubytków"));
        QCOMPARE(withdrawals.DatesGroup()->title(), QString("Zakres dat ubytkowania"));
        // Four rows: the own item and three kinds of withdrawal from the dictionary.
        QCOMPARE(withdrawals.WaysList()->GetItemCount(), 4);
        QCOMPARE(withdrawals.WaysList()->GetItemText(0, 0), CollectionRangeBuilder::NoKindItemText());
        QCOMPARE(withdrawals.WaysList()->GetItemText(1, 0), QString("Zagubienie"));
        withdrawals.ChosenWaysRadio()->click();
        withdrawals.OnOK();
        QCOMPARE(boxes.texts(), QStringList{"Proszę wybrać przynajmniej jeden sposób nabycia!"});
        QCOMPARE(runs, 0);
        CollectionReportDialogRunner() = nullptr;
    }

    // OK: the confirmation shows the texts; "&Nie" returns with every choice kept; "&Tak" runs the report
    // with the range; the range dialog stays open.
    void confirmationAndReport()
    {
        QStringList seen;
        CollectionReportRange reported;
        bool answerYes = false;
        // Answers whichever dialog the range dialog starts. The confirmation is read and then
        // answered; for the value report its range is copied, so it can be checked after that
        // dialog has gone.
        CollectionReportDialogRunner() = [&](QDialog& d) {
            if (auto* confirm = qobject_cast<CRangeConfirmDlg*>(&d)) {
                confirm->show();
                seen = {confirm->NumbersEdit()->text(), confirm->BooksEdit()->toPlainText(), confirm->DatesEdit()->text(),
                        confirm->WaysEdit()->toPlainText(), confirm->NumbersLabel()->text()};
                // answerYes is captured by reference, so the same runner says no on the first OK
                // and yes on the second.
                if (answerYes)
                    confirm->OnYes();
                else
                    confirm->reject();
                // OnYes() and reject() leave their answer in the dialog's result, which is passed
                // back just as exec() would return it.
                return confirm->result();
            }
            if (auto* value = qobject_cast<CCollectionValueDlg*>(&d))
                reported = value->m_range;
            return int(QDialog::Accepted);
        };
        CRangeChoiceDlg dlg(nullptr, Conn());
        // Withdrawals mode makes the test stricter: the texts, the "Zakres nr ub.:" label and the
        // UB_ column further down all have to follow it.
        dlg.m_nWithdrawalsMode = 1;
        dlg.show();
        dlg.NumberRangeRadio()->click();
        // Only the lower edit is filled, so the upper one keeps its word for an open end, and the
        // text reads " od 2 do końca".
        dlg.LowerEdit()->setText("2");
        dlg.ChosenBooksRadio()->click();
        dlg.BooksList()->SetCheck(0, true);
        dlg.OnOK();
        QCOMPARE(seen, (QStringList{" od 2 do końca", "Główna", "cały przedział", "wszystkie rodzaje", "Zakres nr ub.:"}));
        // One book is ticked, so a report that had run would have brought a book condition. An
        // empty one shows that none was started.
        QVERIFY(reported.booksCondition.isEmpty()); // "&Nie": no report
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.LowerEdit()->text(), QString("2"));
        QVERIFY(dlg.BooksList()->GetCheck(0));

        // The second OK changes nothing in the dialog first, so the reported conditions also prove
        // that the choices survived the refusal.
        answerYes = true;
        dlg.OnOK();
        QCOMPARE(reported.numbersCondition, QString("(UB_NUMER >= 2)"));
        QCOMPARE(reported.booksCondition, QString("(ZAS_KSINW_ID = %1)").arg(MainBook()));
        QCOMPARE(reported.withdrawalsMode, 1);
        QVERIFY(dlg.isVisible());
        CollectionReportDialogRunner() = nullptr;
    }

    void structureKindRunsTheStructureReport()
    {
        CollectionReportRange reported;
        bool ran = false;
        CollectionReportDialogRunner() = [&](QDialog& d) {
            if (auto* confirm = qobject_cast<CRangeConfirmDlg*>(&d)) {
                // The confirmation is accepted without being shown, since its texts are covered by
                // the test above.
                confirm->OnYes();
                return confirm->result();
            }
            // Only the structure dialog sets ran, so starting the value report by mistake would
            // fail the check below.
            if (auto* structure = qobject_cast<CCollectionStructureDlg*>(&d)) {
                reported = structure->m_range;
                ran = true;
            }
            return int(QDialog::Accepted);
        };
        CRangeChoiceDlg dlg(nullptr, Conn());
        dlg.m_nReportKind = CRangeChoiceDlg::StructureReport;
        dlg.show();
        // The box is ticked when the dialog opens, so one click turns withdrawn copies off.
        dlg.IncludeWithdrawnCheck()->click();
        dlg.OnOK();
        QVERIFY(ran);
        // Number and text have to agree, because the number controls the counting while the text
        // is what the reader sees as a parameter of the report.
        QCOMPARE(reported.includeWithdrawn, 0);
        QCOMPARE(reported.includeWithdrawnText, QString("Nie"));
        CollectionReportDialogRunner() = nullptr;
    }
};

QTEST_MAIN(TestCollectionRange)
#include "tst_collection_range.moc"
