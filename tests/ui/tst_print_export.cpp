// The export of a statistics grid to an Excel workbook: the dialog's run, the cells read back from the
// .xlsx package, the save dialog's answers and a failed write.
#include "ui/COfficeExport.h"
#include "ui/COfficeExportDlg.h"
#include "ui/CVEYStatGrid.h"
#include "tests/support/TestMessageBoxes.h"
#include "print_testutil.h"

#include <QDesktopServices>
#include <QLabel>
#include <QXmlStreamReader>
#include <QtTest>

using namespace PrintTest;

// A cell of a worksheet read back: its text (shared or inline string) or its number.
struct SheetCell {
    QString text;
    bool number = false;
};

// Reads in two passes, because a cell of type "s" holds only an index into the shared strings, so
// that table must be complete first. With t="s" and a value of 2, the cell gets the third shared
// string. A cell without a value element gets no entry in the map, while its row is still counted.
static QMap<QString, SheetCell> ReadSheet(const QString& xlsx, int* rowCount = nullptr)
{
    QStringList shared;
    QXmlStreamReader ss(ZipEntry(xlsx, "xl/sharedStrings.xml"));
    QString current;
    while (!ss.atEnd()) {
        ss.readNext();
        // One entry may be split into several text runs, so the runs are joined here and stored at
        // the closing tag; storing each run separately would shift every later index.
        if (ss.isStartElement() && ss.name() == QLatin1String("si"))
            current.clear();
        else if (ss.isStartElement() && ss.name() == QLatin1String("t"))
            current += ss.readElementText();
        else if (ss.isEndElement() && ss.name() == QLatin1String("si"))
            shared << current;
    }
    QMap<QString, SheetCell> cells;
    QXmlStreamReader x(ZipEntry(xlsx, "xl/worksheets/sheet1.xml"));
    QString ref, type;
    int rows = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("row")) {
            ++rows;
        } else if (x.name() == QLatin1String("c")) {
            // Reference and type are kept for a later pass of the loop, since the value is a child
            // element of the cell.
            ref = x.attributes().value("r").toString();
            type = x.attributes().value("t").toString();
        } else if (x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            // Any type other than "s" counts as a number, its text kept unparsed.
            cells[ref] = type == "s" ? SheetCell{shared.value(v.toInt()), false} : SheetCell{v, true};
        }
    }
    if (rowCount)
        *rowCount = rows;
    return cells;
}

class TestPrintExport : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QList<QUrl> m_opened;

public slots:
    // Stands outside the private slots because Qt Test would run it there as a test.
    void openUrl(const QUrl& url) { m_opened << url; }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        VeyApp().SetProfilePath(m_dir.path() + "/VEYLumetra.ini");
        // Exported files that the program opens land in m_opened instead of starting a desktop
        // application.
        QDesktopServices::setUrlHandler("file", this, "openUrl");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }

    void gridToWorkbook()
    {
        CVEYStatGrid g;
        // Row 0 carries the headings. Grid indexes start at 0 and take the column first, so column
        // 2, row 1 is cell C2 in the workbook.
        g.SetColCount(4);
        g.SetRowCount(4);
        g.SetColumn(0, "Miesiąc", 80, 0, 0);
        g.SetColumn(1, "Wypożyczenia", 80, 0, 2);
        g.SetColumn(2, "Średnio", 80, 0, 2);
        g.SetColumn(3, "Udział", 80, 0, 2);
        const QStringList months{"IX", "X", "Razem"};
        for (int r = 1; r <= 3; ++r)
            g.Set(0, r, months[r - 1]);
        g.SetInt(1, 1, 7);
        g.SetInt(1, 2, 14);
        // Row 3 receives the sum, 7 + 14 = 21. The next two calls derive 7 / 2 = 3.5 and 7 / 21 =
        // 33.3 % from column 1.
        g.SumColumns(1, 1, 1, 2, 3);
        g.DivideColumn(1, 2, 1, 3, 2);
        g.PercentColumn(1, 3, 1, 2);

        const QString path = m_dir.path() + "/stat";
        QString filter, suffix;
        // The hook holds references to locals of this method, so the next test must install its
        // own before it exports. The path is given without an extension to show that the export
        // appends it.
        COfficeExportDlg::SetSaveNameHook([&](const QString& f, const QString& s, QString* p) {
            filter = f;
            suffix = s;
            *p = path;
            return int(QDialog::Accepted);
        });
        m_opened.clear();
        COfficeExportDlg dlg(COfficeExportDlg::TargetExcel, nullptr);
        dlg.m_pGrid = &g;
        QCOMPARE(dlg.windowTitle(), QString("Eksport..."));
        QCOMPARE(dlg.findChild<QLabel*>("message")->text(), QString("Proszę czekać - trwa tworzenie dokumentu Microsoft Excel"));
        QCOMPARE(dlg.exec(), int(QDialog::Accepted)); // the timer runs the export and closes the dialog
        QCOMPARE(filter, QString("Skoroszyt Microsoft Excel (*.xlsx)"));
        QCOMPARE(suffix, QString("xlsx"));
        const QString xlsx = path + ".xlsx";
        QCOMPARE(dlg.m_FilePath, xlsx);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(xlsx)});

        int rows = 0;
        const QMap<QString, SheetCell> cells = ReadSheet(xlsx, &rows);
        QCOMPARE(rows, 4);
        QCOMPARE(cells["A1"].text, QString("Miesiąc"));
        QCOMPARE(cells["B1"].text, QString("Wypożyczenia"));
        QCOMPARE(cells["C1"].text, QString("Średnio"));
        QCOMPARE(cells["A4"].text, QString("Razem"));
        QVERIFY(!cells["A4"].number);
        QVERIFY(cells["B4"].number);
        QCOMPARE(cells["B4"].text.toDouble(), 21.0);
        QCOMPARE(g.GetText(2, 1), QString("3,50"));
        QCOMPARE(cells["C2"].text.toDouble(), 3.5);
        QCOMPARE(g.GetText(3, 1), QString("33,3%"));
        // The workbook holds the share as a fraction rounded like the grid's text: 0.333 passes,
        // while an unrounded 1/3 would miss the tolerance.
        QVERIFY(qAbs(cells["D2"].text.toDouble() - 0.333) < 1e-9);
        // The percentages stop at row 2, and an unfilled grid cell must leave no cell behind, not
        // a zero or an empty text.
        QVERIFY(!cells.contains("D4"));
    }

    void emptyTableAndFailures()
    {
        TestMessageBoxes boxes;
        CVEYStatGrid g;
        // Not even the heading row remains, yet the export must still succeed.
        g.SetRowCount(0);
        const QString path = m_dir.path() + "/empty.xlsx";
        COfficeExportDlg::SetSaveNameHook([&](const QString&, const QString&, QString* p) {
            *p = path;
            return int(QDialog::Accepted);
        });
        COfficeExportDlg empty(COfficeExportDlg::TargetExcel);
        empty.m_pGrid = &g;
        QVERIFY(empty.RunExport());
        // Starts at -1 so that the 0 compared below must come from ReadSheet.
        int rows = -1;
        ReadSheet(path, &rows);
        QCOMPARE(rows, 0);
        QCOMPARE(boxes.count(), 0);

        // Cancel in the save dialog writes nothing; an empty name is refused with its message.
        COfficeExportDlg::SetSaveNameHook([](const QString&, const QString&, QString*) { return int(QDialog::Rejected); });
        COfficeExportDlg cancelled(COfficeExportDlg::TargetExcel);
        cancelled.m_pGrid = &g;
        QVERIFY(!cancelled.RunExport());
        QCOMPARE(boxes.count(), 0);
        // Accepting with an empty name differs from Cancel: both make RunExport return false, but
        // only this one shows a message.
        COfficeExportDlg::SetSaveNameHook([](const QString&, const QString&, QString* p) {
            p->clear();
            return int(QDialog::Accepted);
        });
        COfficeExportDlg unnamed(COfficeExportDlg::TargetExcel);
        unnamed.m_pGrid = &g;
        QVERIFY(!unnamed.RunExport());
        QCOMPARE(boxes.texts(), QStringList{"You must enter the name of saving file!"});

        // A file that cannot be written is reported, and the dialog does not end with OK.
        boxes.clear();
        // The successful export above may have recorded its file, so the list is emptied for the
        // final check to speak of the failed one alone.
        m_opened.clear();
        COfficeExportDlg::SetSaveNameHook([](const QString&, const QString&, QString* p) {
            *p = "/nonexistent-dir/stat.xlsx";
            return int(QDialog::Accepted);
        });
        COfficeExportDlg failing(COfficeExportDlg::TargetExcel);
        failing.m_pGrid = &g;
        // Runs through exec, not RunExport, to check the dialog's own result as well.
        QCOMPARE(failing.exec(), int(QDialog::Rejected));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Nie udało się zapisać pliku \"/nonexistent-dir/stat.xlsx\"."));
        QVERIFY(m_opened.isEmpty());
        // An empty function removes the hook.
        COfficeExportDlg::SetSaveNameHook({});
    }
};

QTEST_MAIN(TestPrintExport)
#include "tst_print_export.moc"
