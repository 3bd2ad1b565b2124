// The statistics grid: shape, cells, the calculations, chart data, cursor keys, column resizing, header
// clicks, its three views painted, and its printout (a repeated header row, the charts).
#include "ui/CVEYPrinter.h"
#include "ui/CVEYStatGrid.h"
#include "tests/support/TestMessageBoxes.h"
#include "print_testutil.h"

#include <QSignalSpy>
#include <QtTest>

using namespace PrintTest;

// Grids are built locally in the slots that need them, mostly by Fill, then driven through public
// calls or simulated keys and mouse and compared with what they give back. initTestCase runs
// before the other slots and sets the settings file and the PDF printer that they share. The
// printing slots add fonts to a CVEYPrinter, hand it the grid with SetStatGrid, name a file with
// PrintTo and read the resulting PDF back as text. Expected widths, pages and percentages follow
// from the sizes and values given to Fill, so a change there moves them.
class TestStatGrid : public QObject {
    Q_OBJECT
private:
    // Holds the settings file and the printed PDFs, and is deleted with the test object. The
    // printing slots share it, so each PDF needs a name of its own.
    QTemporaryDir m_dir;

    // A grid of `rows` data rows: title column and the values of one column.
    static void Fill(CVEYStatGrid& g, const QStringList& values, int columns = 3)
    {
        g.BeginUpdate();
        // The size comes before the cells, because Set refuses a position outside the grid.
        g.SetColCount(columns);
        // Row 0 holds the captions, so three values need four rows and the data runs from row 1 to
        // row 3.
        g.SetRowCount(int(values.size()) + 1);
        // Captions are "Miesiąc", "K1", "K2" and so on. Each column is 80 pixels wide, which puts
        // the borders at 80, 160 and 240; mouse() aims its clicks by these.
        for (int c = 0; c < columns; ++c)
            g.SetColumn(c, c == 0 ? "Miesiąc" : QString("K%1").arg(c), 80, 0, c == 0 ? 0 : 2);
        // Value r lands in row r + 1 of column 1. Later columns stay empty until a test writes to
        // them.
        for (int r = 0; r < values.size(); ++r) {
            g.Set(0, r + 1, QString("W%1").arg(r + 1));
            g.Set(1, r + 1, values[r]);
        }
        g.EndUpdate();
    }

private slots:
    void initTestCase()
    {
        // Keeps configuration files out of the user's own folder, so results do not depend on the
        // settings of whoever runs the test.
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        VeyApp().SetProfilePath(m_dir.path() + "/VEYLumetra.ini");
        UseWholeSheet();
        UsePdfPrinter();
    }

    void shapeAndCells()
    {
        // Has to exist before the refused calls below, as it collects the boxes they raise.
        TestMessageBoxes boxes;
        CVEYStatGrid g;
        // A new grid is not empty: it starts with one column and one row.
        QCOMPARE(g.GetColCount(), 1);
        QCOMPARE(g.GetRowCount(), 1);
        g.SetColCount(3);
        g.SetRowCount(4);
        // The column comes first, then the row: (2, 3) is the last cell of a grid of 3 columns and
        // 4 rows.
        g.Set(2, 3, "x");
        QCOMPARE(g.GetText(2, 3), QString("x"));
        // Row 4 and, below, column 3 are each one past the end, since both indexes start at 0.
        // Each call raises one box and writes nothing.
        g.Set(0, 4, "y");
        g.Set(3, 0, "y");
        QCOMPARE(boxes.count(), 2);
        QVERIFY(boxes.texts().constFirst() == "CVEYStatGrid::Set() Out of COL/ROW");
        QCOMPARE(g.GetText(2, 3), QString("x"));
        g.SetInt(1, 2, -17);
        QCOMPARE(g.GetInt(1, 2), -17);
        // Numbers are read from the start of the text, with a decimal comma and the unit ignored.
        // The integer reading cuts 12,5 down to 12.
        g.Set(1, 1, "12,5 szt.");
        QCOMPARE(g.GetInt(1, 1), 12);
        QCOMPARE(g.GetFloat(1, 1), 12.5);
        // A negative count is taken as 0 rather than refused.
        g.SetRowCount(-5);
        QCOMPARE(g.GetRowCount(), 0);
        g.SetColCount(0);
        QCOMPARE(g.GetRowCount(), 0);
    }

    void calculations_data()
    {
        // The operation picks the call made in calculations(), the values fill column 1, and the
        // expected texts are those of column 3, one for each data row.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("expected");
        // Each share is rounded by itself: three times 33,3% makes 99,9%, and no row is adjusted
        // to reach 100.
        QTest::newRow("percent thirds") << "percent" << QStringList{"1", "1", "1"} << QStringList{"33,3%", "33,3%", "33,3%"};
        // The total is 0 here, so the shares cannot be computed by division and come out as a
        // plain "0%".
        QTest::newRow("percent zeros") << "percent" << QStringList{"0", "0"} << QStringList{"0%", "0%"};
        // A zero share is written "0%" without a decimal, also when the total is not zero.
        QTest::newRow("percent zero share") << "percent" << QStringList{"0", "3"} << QStringList{"0%", "100,0%"};
        QTest::newRow("percent eighths") << "percent" << QStringList{"1", "7"} << QStringList{"12,5%", "87,5%"};
        QTest::newRow("divide by zero") << "divide0" << QStringList{"5", "7"} << QStringList{"0,00", "0,00"};
        // Text that is no number counts as 0, hence "0,00" for "abc".
        QTest::newRow("divide by two") << "divide2" << QStringList{"7", "1", "abc"} << QStringList{"3,50", "0,50", "0,00"};
        // Ranks are not shared: 9 is first, the two fives take 2 and 3 in row order, and 1 is
        // fourth.
        QTest::newRow("rank ties") << "rank" << QStringList{"5", "9", "5", "1"} << QStringList{"2", "1", "3", "4"};
        // Decimals count, so 2,75 ranks above 2,5. The text "x" comes last.
        QTest::newRow("rank decimals") << "rank" << QStringList{"2,5", "2,75", "x"} << QStringList{"2", "1", "3"};
        // Each value is added to the 10 that calculations() puts in column 2: 1 + 10 = 11.
        QTest::newRow("sum rows") << "sumrows" << QStringList{"1", "2"} << QStringList{"11", "12"};
    }
    // Runs once for each row of calculations_data(). The four columns are the titles, the values,
    // a constant 10 and the result.
    void calculations()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, values);
        QFETCH(QStringList, expected);
        CVEYStatGrid g;
        Fill(g, values, 4);
        const int last = int(values.size());
        // These tens matter to "sumrows" alone; the other operations read column 1 and write
        // column 3.
        for (int r = 1; r <= last; ++r)
            g.SetInt(2, r, 10);
        if (operation == "percent")
            g.PercentColumn(1, 3, 1, last);
        else if (operation == "divide0")
            g.DivideColumn(1, 3, 1, last, 0);
        else if (operation == "divide2")
            g.DivideColumn(1, 3, 1, last, 2);
        else if (operation == "rank")
            g.RankColumn(1, 3, 1, last);
        else if (operation == "sumrows")
            g.SumRows(1, 2, 1, last, 3);
        QStringList got;
        for (int r = 1; r <= last; ++r)
            got << g.GetText(3, r);
        QCOMPARE(got, expected);
    }

    void sums()
    {
        CVEYStatGrid g;
        // The fourth, empty value makes a row to take the totals below the three that are summed.
        Fill(g, {"1", "2", "3", ""}, 3);
        g.SetInt(2, 1, 5);
        // Row 4 gets 6 under column 1 and 5 under column 2. The value returned is that of the last
        // column, not the sum of both.
        QCOMPARE(g.SumColumns(1, 2, 1, 3, 4), 5);
        QCOMPARE(g.GetText(1, 4), QString("6"));
        QCOMPARE(g.GetText(2, 4), QString("5"));
        // No target: nothing is written.
        g.Set(1, 4, "");
        QCOMPARE(g.SumColumns(1, 1, 1, 3, -1), 6);
        QCOMPARE(g.GetText(1, 4), QString());
        // A target of -1 must not be used as a column number; the row titles stay as they were.
        g.SumRows(1, 2, 1, 3, -1);
        QCOMPARE(g.GetText(0, 1), QString("W1"));
    }

    void chartData()
    {
        CVEYStatGrid g;
        Fill(g, {"3", "0", "-2", "5"});
        // Takes rows 1 to 4 of column 1. The 0 and the -2 are left out, so two entries remain with
        // a total of 3 + 5 = 8.
        g.SetChartData(1, 4, 1, true);
        const CVEYStatChartData& d = g.GetChartData();
        QCOMPARE(d.GetCount(), 2);
        QCOMPARE(d.GetTotal(), 8);
        QCOMPARE(d.GetLabel(0), QString("W1"));
        QCOMPARE(d.GetLabel(1), QString("W4"));
        // Colours go by position among the entries kept: W4 is the second entry and gets the
        // second colour.
        QCOMPARE(d.GetColour(0), QColor(Qt::red));
        QCOMPARE(d.GetColour(1), QColor(Qt::green));
        // 3 of 8 is 37.5% and 5 of 8 is 62.5%. Both halves round up, so the percentages add up to
        // 101.
        QCOMPARE(d.GetPercent(0), 38);
        QCOMPARE(d.GetPercent(1), 63);
        // From a row: values of the columns, labels from the header row.
        g.SetChartData(1, 2, 4, false);
        // Row 4 has 5 in column 1 and nothing in column 2, so one entry is left. The new data
        // replaces the earlier two entries.
        QCOMPARE(g.GetChartData().GetCount(), 1);
        QCOMPARE(g.GetChartData().GetLabel(0), QString("K1"));
        CVEYStatChartData seven;
        // There are six colours, and the seventh entry starts again with the first.
        for (int i = 0; i < 7; ++i)
            seven.Add(1, QString::number(i));
        QCOMPARE(seven.GetColour(6), QColor(Qt::red));
        QCOMPARE(seven.GetColour(3), QColor(Qt::yellow));
        // The mode returned is the one before the call: 0 at first, then the 2 just set.
        QCOMPARE(g.SetViewMode(2), 0);
        QCOMPARE(g.SetViewMode(1), 2);
        QCOMPARE(g.GetViewMode(), 1);
    }

    void cursorKeys()
    {
        CVEYStatGrid g;
        g.resize(300, 200);
        g.show();
        Fill(g, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 2);
        // Room for four data rows below the header.
        g.resize(300, 5 * g.GetRowHeight() + 5 + 2 * g.frameWidth());
        // The height is five rows and 5 spare pixels inside the frame: the header takes one row,
        // which leaves four for data.
        QCOMPARE(g.GetShownRows(), 4);
        // The cursor position counts from 1 within the rows shown, not within the whole grid.
        QCOMPARE(g.GetCursorPos(), 1);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&g, Qt::Key_Down);
        QCOMPARE(g.GetCursorPos(), 4);
        QList<int> tops;
        // With the cursor on the last row shown, Down scrolls instead. Ten rows with four shown
        // allow a top row of at most 10 - 4 + 1 = 7, so the seventh press changes nothing.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(&g, Qt::Key_Down);
            tops << g.GetTopRow();
        }
        QCOMPARE(tops, (QList<int>{2, 3, 4, 5, 6, 7, 7}));
        QCOMPARE(g.GetCursorPos(), 4);
        QTest::keyClick(&g, Qt::Key_Home);
        QCOMPARE(g.GetTopRow(), 1);
        QCOMPARE(g.GetCursorRow(), 1);
        QTest::keyClick(&g, Qt::Key_End);
        QCOMPARE(g.GetTopRow(), 7);
        // The cursor's row is the top row plus the position less one: 7 + 4 - 1 = 10.
        QCOMPARE(g.GetCursorRow(), 10);
        // The first PageUp only moves the cursor to the top of the page; the second scrolls by the
        // four rows shown, from 7 to 3. PageDown mirrors this.
        QTest::keyClick(&g, Qt::Key_PageUp);
        QCOMPARE(g.GetCursorPos(), 1);
        QTest::keyClick(&g, Qt::Key_PageUp);
        QCOMPARE(g.GetTopRow(), 3);
        QTest::keyClick(&g, Qt::Key_PageDown);
        QCOMPARE(g.GetCursorPos(), 4);
        QTest::keyClick(&g, Qt::Key_PageDown);
        QCOMPARE(g.GetTopRow(), 7);
        QTest::keyClick(&g, Qt::Key_Up);
        QCOMPARE(g.GetCursorPos(), 3);
        // Row -1 stands for the cursor's row, here 7 + 3 - 1 = 9.
        QCOMPARE(g.GetText(1, -1), QString("9"));
        // The chart views take no keys.
        g.SetViewMode(CVEYStatGrid::PieView);
        QTest::keyClick(&g, Qt::Key_Home);
        QCOMPARE(g.GetTopRow(), 7);
    }

    void mouse()
    {
        CVEYStatGrid g;
        g.resize(400, 200);
        g.show();
        Fill(g, {"1", "2", "3"}, 3);
        // The cell cursor needs row selection off, as the clicks below check its column too.
        g.SetRowSelectMode(false);
        QSignalSpy click(&g, &CVEYStatGrid::HeaderClick);
        QSignalSpy dbl(&g, &CVEYStatGrid::DblClk);
        QWidget* vp = g.viewport();
        // The header fills the first row height, so rh / 2 lies in it and r * rh + 2 lies just
        // inside data row r.
        const int rh = g.GetRowHeight();
        // Header clicks are reported only once enabled.
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(120, rh / 2));
        QCOMPARE(click.count(), 0);
        g.m_bHeaderClicks = true;
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(120, rh / 2));
        QCOMPARE(click.count(), 1);
        // The signal carries the column: x = 120 lies between the borders at 80 and 160, in column
        // 1.
        QCOMPARE(click.at(0).at(0).toInt(), 1);
        // A click in column 0 of a data row moves the cell cursor to the first column shown.
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(200, 2 * rh + 2));
        QCOMPARE(g.GetCursorColumn(), 2);
        QCOMPARE(g.GetCursorRow(), 2);
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(10, 3 * rh + 2));
        QCOMPARE(g.GetCursorColumn(), 1);
        QCOMPARE(g.GetCursorRow(), 3);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(100, 3 * rh + 2));
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(dbl.at(0).at(0).toInt(), 3);
        // Dragging the border of column 1 (right edge at 160): below 25 pixels nothing changes.
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(160, rh / 2));
        // The width follows the pointer from the column's left edge at 80: 120 - 80 = 40.
        QTest::mouseMove(vp, QPoint(120, rh / 2));
        QCOMPARE(g.GetColumn(1).m_Width, 40);
        // This would make 90 - 80 = 10 pixels, so the 40 from the move before stays.
        QTest::mouseMove(vp, QPoint(90, rh / 2));
        QCOMPARE(g.GetColumn(1).m_Width, 40);
        QTest::mouseMove(vp, QPoint(2000, rh / 2));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(2000, rh / 2));
        // A pointer far outside is held at the viewport's right edge, so the width is what remains
        // after column 0.
        QCOMPARE(g.GetColumn(1).m_Width, vp->width() - 80);
    }

    void views()
    {
        CVEYStatGrid g;
        g.resize(500, 400);
        // Six of the eight values are above zero, so the charts use each of their six colours
        // once.
        Fill(g, {"3", "0", "-2", "5", "1", "1", "1", "1"});
        g.m_Title = "Statystyka okresowa";
        g.SetChartData(1, 8, 1, true);
        for (int v : {0, 1, 2}) {
            g.SetViewMode(v);
            QVERIFY(!g.grab().isNull());
        }
        // With no data set there is no total to take shares of, and the charts still have to
        // paint.
        CVEYStatGrid empty;
        empty.resize(300, 300);
        for (int v : {0, 1, 2}) {
            empty.SetViewMode(v);
            QVERIFY(!empty.grab().isNull());
        }
    }

    // Each column of the printed table is as wide as its caption in the header's font: a long caption
    // in a narrow column ("Wypożyczenia czas.", the monthly table's last) would lose letters at both ends.
    void captionsWholeInTheirColumns()
    {
        CVEYStatGrid g;
        g.BeginUpdate();
        g.SetColCount(3);
        g.SetRowCount(2);
        g.SetColumn(0, "Miesiąc", 60, 0, 0);
        g.SetColumn(1, "Odwiedziny czytelnia", 160, 0, 2);
        g.SetColumn(2, "Wypożyczenia czas.", 140, 0, 2);
        g.Set(0, 1, "Styczeń");
        g.EndUpdate();
        CVEYPrinter p;
        p.Reset();
        p.AddFont(12, 700, false, false, false, "Arial");
        p.AddFont(10, 700, false, false, false, "Arial");
        p.AddFont(10, 400, false, false, false, "Arial");
        // Items are numbered from 1. SetStatGrid adds the header's items first, one for each
        // column, so this is the number of the first caption.
        const int first = p.GetItemCount() + 1;
        p.SetStatGrid(&g);
        for (int c = 0; c < 3; ++c) {
            const CVEYPrintItem* header = p.GetItem(first + c);
            QVERIFY(header);
            QCOMPARE(header->m_Text, g.GetText(c, 0));
            // The rectangle starts far wider than a caption, so that the measured width is the
            // text's own and not a limit.
            CVEYPrintRect need(0, 0, 10000, 80);
            p.CalcTextRect(need, header->m_Text, 1, 37);
            QVERIFY2(header->m_Width >= need.Width() + 20,
                     qPrintable(QString("%1: %2 < %3").arg(header->m_Text, QString::number(header->m_Width),
                                                           QString::number(need.Width() + 20))));
            // The column's cells below take the header's width.
            QCOMPARE(p.GetItem(first + 3 + 1 + c)->m_Width, header->m_Width);
        }
    }

    void printTableAndCharts()
    {
        CVEYStatGrid g;
        QStringList values;
        for (int i = 1; i <= 60; ++i)
            values << QString::number(i);
        Fill(g, values, 3);
        g.Set(1, 0, "Wypożyczenia");
        g.m_Title = "Statystyka syntetyczna";
        // The charts take the first five rows only, 1 to 5 with a total of 15; the percentages
        // checked below come from that.
        g.SetChartData(1, 5, 1, true);
        CVEYPrinter p;
        p.Reset();
        p.m_Title = g.m_Title;
        p.AddFont(12, 700, false, false, false, "Arial");
        p.AddFont(10, 700, false, false, false, "Arial");
        p.AddFont(10, 400, false, false, false, "Arial");
        p.SetStatGrid(&g);
        p.m_bHeader = true;
        p.m_Header.m_Text = g.m_Title;
        p.m_Header.m_Format = 37;
        p.m_bHeaderFirstPage = true;
        p.m_PageNumberMode = 4;
        p.m_PageLabel = "Strona";
        // 8 mm header row and 7 mm rows under a 10 mm band: 39 rows on the first page.
        const QString file = m_dir.path() + "/table.pdf";
        // Names the output file, so it has to come before each PrintDoc.
        PrintTo(file);
        QVERIFY(p.PrintDoc());
        QCOMPARE(PdfPages(file), 2);
        const QString p1 = PdfText(file, 1), p2 = PdfText(file, 2);
        for (const QString& page : {p1, p2}) {
            QVERIFY(page.contains("Miesiąc"));
            QVERIFY(page.contains("Wypożyczenia"));
            QVERIFY(page.contains("Statystyka syntetyczna"));
        }
        QVERIFY(!p1.contains("Strona")); // no number on page 1 without its flag
        QVERIFY(p2.contains("Strona 2/2"));
        QVERIFY(p1.contains("W39 "));
        QVERIFY(!p1.contains("W40 "));
        // The header row heads page 2 and the rows go on where they stopped.
        const QStringList lines = p2.split('\n', Qt::SkipEmptyParts);
        // The list matches the expression against a whole line, so it needs the ".*" on both
        // sides.
        const int header = int(lines.indexOf(QRegularExpression(".*Miesiąc.*")));
        QVERIFY(header >= 0);
        QVERIFY2(lines.value(header + 1).contains("W40 "), qPrintable(p2.left(500)));
        QVERIFY(p2.contains("W60 "));

        // A chart view prints the same chart on every page of the table.
        g.SetViewMode(CVEYStatGrid::BarView);
        const QString bars = m_dir.path() + "/bars.pdf";
        PrintTo(bars);
        // The printer is not given the grid again: it follows the view mode at the time of
        // printing, so the grid must live as long as the printer uses it.
        QVERIFY(p.PrintDoc());
        QCOMPARE(PdfPages(bars), 2);
        const QString b1 = PdfText(bars, 1);
        QVERIFY(b1.contains("Statystyka syntetyczna"));
        // Label, value and share in whole percent: 5 of 15 is 33%.
        QVERIFY(b1.contains("W5 - 5, 33%"));
        QVERIFY(!b1.contains("Miesiąc"));
        // Equal text also means that page 2 of a chart carries no page number of its own.
        QCOMPARE(PdfText(bars, 2), b1);
        g.SetViewMode(CVEYStatGrid::PieView);
        const QString pie = m_dir.path() + "/pie.pdf";
        // Prints page 1 alone of the two.
        PrintTo(pie, 1, 1);
        QVERIFY(p.PrintDoc());
        QCOMPARE(PdfPages(pie), 1);
        QVERIFY(PdfText(pie, 1).contains("W1 - 1, 7%"));
        QVERIFY(PdfText(pie, 1).contains("5 (33%)"));
        // Clears the hook, so that no later test prints into this one's file.
        CVEYPrinter::SetPrintDialogHook({});
    }

    void printOneColumn()
    {
        CVEYStatGrid g;
        g.SetColCount(1);
        // The header and 79 data rows. With 39 rows a page, as under the title band above, they
        // would need three pages; without the band two are enough.
        g.SetRowCount(80);
        g.SetColumn(0, "Klasa", 100, 0, 0);
        for (int r = 1; r < 80; ++r)
            g.Set(0, r, QString("K%1").arg(r));
        CVEYPrinter p;
        p.Reset();
        for (int i = 0; i < 3; ++i)
            p.AddFont(10, 400, false, false, false, "Arial");
        p.SetStatGrid(&g);
        const QString file = m_dir.path() + "/one.pdf";
        PrintTo(file);
        QVERIFY(p.PrintDoc());
        const int pages = PdfPages(file);
        QCOMPARE(pages, 2);
        for (int i = 1; i <= pages; ++i)
            QVERIFY(PdfText(file, i).contains("Klasa"));
        CVEYPrinter::SetPrintDialogHook({});
    }
};

// Makes the application object that widgets need before any slot runs. The moc file is included
// below because the class is declared in this source file.
QTEST_MAIN(TestStatGrid)
#include "tst_print_statgrid.moc"
