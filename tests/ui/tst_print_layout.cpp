// The print engine's layout (cell geometry, page breaks, the repeated block, bands and page numbers),
// its printout to PDF checked with poppler, the margins in the profile, and the preview window.
#include "ui/CVEYPrintPrev.h"
#include "ui/CVEYPrinter.h"
#include "tests/support/PrintDialogAnswer.h"
#include "tests/support/TestMessageBoxes.h"
#include "print_testutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QWheelEvent>
#include <QPushButton>
#include <QToolBar>
#include <QWindow>
#include <QTimer>
#include <QMainWindow>
#include <QPrintPreviewWidget>
#include <QHeaderView>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>

using namespace PrintTest;

class TestPrintLayout : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString ini() const { return m_dir.path() + "/VEYLumetra.ini"; }
    QString pdf(const QString& name) const { return m_dir.path() + "/" + name + ".pdf"; }

    // A report of `rows` flowing rows of three cells, 10 mm high, on the whole print width.
    static void FillRows(CVEYPrinter& p, int rows, int height = 100)
    {
        for (int r = 1; r <= rows; ++r) {
            p.AddText(QString("Wiersz %1").arg(r), -40, height, CVEYPrintItem::Flow, 0);
            p.AddText(QString("b%1").arg(r), -30, height, CVEYPrintItem::Flow);
            p.AddText(QString("c%1").arg(r), -30, height, CVEYPrintItem::Flow);
            p.NewLine(-1);
        }
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        VeyApp().SetProfilePath(ini());
        UseWholeSheet();
        UsePdfPrinter();
    }

    void marginsFromTheProfile()
    {
        QFile::remove(ini());
        VeyApp().SetProfilePath(ini());
        {
            // A first run writes margins of 10 mm, which every printer can print within, and prints
            // with them.
            CVEYPrinter p;
            QSettings s(ini(), QSettings::IniFormat);
            for (const char* key : {"left", "top", "right", "bottom"})
                QCOMPARE(s.value(QString("Margins/") + key).toString(), QString("100"));
            QCOMPARE(p.m_Margins, CVEYPrintRect(100, 100, 100, 100));
            QCOMPARE(p.GetPrintRect(), CVEYPrintRect(100, 100, 2000, 2870));
        }
        VeyApp().WriteProfileInt("Margins", "left", 150);
        VeyApp().WriteProfileInt("Margins", "top", 100);
        VeyApp().WriteProfileInt("Margins", "right", 100);
        VeyApp().WriteProfileInt("Margins", "bottom", 200);
        CVEYPrinter p;
        QCOMPARE(p.m_Margins, CVEYPrintRect(150, 100, 100, 200));
        QCOMPARE(p.GetPrintRect(), CVEYPrintRect(150, 100, 2000, 2770));
        // A silent page set-up keeps them and selects the printer.
        QVERIFY(p.PageSetup(true, false));
        UsePdfPrinter();
        p.Reset();
        QCOMPARE(p.GetPrintRect(), CVEYPrintRect(150, 100, 2000, 2770));
        QVERIFY(p.IsPrinterSelected());

        // The dialog in landscape shows the orientation locked; Cancel changes nothing.
        bool landscapeLocked = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            auto* land = dialog->findChild<QAbstractButton*>("landscape");
            landscapeLocked = land && land->isChecked() && !land->isEnabled();
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        const QPageLayout::Orientation before = CVEYPrinter::ApplicationPrinter().pageLayout().orientation();
        QVERIFY(!p.PageSetup(false, true));
        QVERIFY(landscapeLocked);
        QCOMPARE(p.m_Margins, CVEYPrintRect(150, 100, 100, 200));
        QCOMPARE(CVEYPrinter::ApplicationPrinter().pageLayout().orientation(), before);
        for (const char* key : {"left", "top", "right", "bottom"})
            VeyApp().WriteProfileInt("Margins", key, 0);
    }

    // A profile whose margins are partly missing or damaged: the sides the user saved stay (0 too), every
    // other side prints within the safe first-run margin, never up to the paper's edge; only the missing
    // sides are written, a damaged text stays as it was.
    void marginsPartlySaved_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QList<int>>("m"); // the margins: left, top, right, bottom
        QTest::addColumn<QStringList>("afterwards");
        QTest::newRow("all none, chosen by the user")
            << "left=0\ntop=0\nright=0\nbottom=0\n" << QList<int>{0, 0, 0, 0}
            << QStringList{"0", "0", "0", "0"};
        QTest::newRow("only the left side saved")
            << "left=150\n" << QList<int>{150, 100, 100, 100} << QStringList{"150", "100", "100", "100"};
        QTest::newRow("left damaged, top none")
            << "left=abc\ntop=0\nright=50\nbottom=70\n" << QList<int>{100, 0, 50, 70}
            << QStringList{"abc", "0", "50", "70"};
        QTest::newRow("left missing, the rest saved")
            << "top=0\nright=0\nbottom=0\n" << QList<int>{100, 0, 0, 0} << QStringList{"100", "0", "0", "0"};
        QTest::newRow("bottom damaged")
            << "left=0\ntop=0\nright=0\nbottom=1O\n" << QList<int>{0, 0, 0, 100}
            << QStringList{"0", "0", "0", "1O"};
        QTest::newRow("negative sides")
            << "left=-1\ntop=-50\nright=20\nbottom=20\n" << QList<int>{100, 100, 20, 20}
            << QStringList{"-1", "-50", "20", "20"};
    }

    void marginsPartlySaved()
    {
        QFETCH(QString, section);
        QFETCH(QList<int>, m);
        const CVEYPrintRect margins(m.at(0), m.at(1), m.at(2), m.at(3));
        QFETCH(QStringList, afterwards);
        {
            QFile f(ini());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(("[Margins]\n" + section).toUtf8());
        }
        VeyApp().SetProfilePath(ini());
        {
            CVEYPrinter p;
            QCOMPARE(p.m_Margins, margins);
            QCOMPARE(p.GetPrintRect(), CVEYPrintRect(margins.left, margins.top, 2100 - margins.right, 2970 - margins.bottom));
            QSettings s(ini(), QSettings::IniFormat);
            QStringList saved;
            for (const char* key : {"left", "top", "right", "bottom"})
                saved << s.value(QString("Margins/") + key).toString();
            QCOMPARE(saved, afterwards);
        }
        QFile::remove(ini());
        VeyApp().SetProfilePath(ini());
        UseWholeSheet();
    }

    // A printout with margins of its own that sets up its page silently (the global statistics) leaves
    // the margins the user saved as they are, also when they changed after the printer object read them.
    void silentPageSetupKeepsTheSavedMargins()
    {
        const QList<int> saved{250, 0, 250, 0};
        const QStringList keys{"left", "top", "right", "bottom"};
        for (int i = 0; i < 4; ++i)
            VeyApp().WriteProfileInt("Margins", keys.at(i), saved.at(i));
        CVEYPrinter statistics;
        statistics.m_Margins = CVEYPrintRect(150, 100, 100, 100);
        QVERIFY(statistics.PageSetup(true, false));
        UsePdfPrinter();
        const auto profile = [&] {
            QList<int> m;
            for (const QString& key : keys)
                m << VeyApp().GetProfileInt("Margins", key, -1);
            return m;
        };
        QCOMPARE(profile(), saved);
        // The user saves other margins in another window; this printer's silent set-up keeps them too.
        const QList<int> later{0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            VeyApp().WriteProfileInt("Margins", keys.at(i), later.at(i));
        QVERIFY(statistics.PageSetup(true, false));
        UsePdfPrinter();
        QCOMPARE(profile(), later);
        UseWholeSheet();
    }

    void cellGeometry()
    {
        CVEYPrinter p;
        p.Reset();
        const int W = p.GetPrintRect().Width();
        // Per cent widths: the full width, and three thirds that fill it up to one per cent.
        p.AddText("full", -100, 50, CVEYPrintItem::Flow, 0);
        QCOMPARE(p.GetCellRC(0), CVEYPrintRect(0, 0, W, 50));
        p.AddText("a", -33, -10, CVEYPrintItem::Flow);
        QCOMPARE(p.GetCellRC(1).Width(), 33 * W / 100);
        QCOMPARE(p.GetCellRC(1).Height(), 297);
        // Consecutive right-placed cells stack leftwards from the right edge.
        p.NewLine(-1);
        p.AddText("r1", 200, 50, CVEYPrintItem::Right);
        p.AddText("r2", 300, 50, CVEYPrintItem::Right);
        QCOMPARE(p.GetCellRC(3), CVEYPrintRect(W - 200, 0, W, 50));
        QCOMPARE(p.GetCellRC(4), CVEYPrintRect(W - 500, 0, W - 200, 50));
        p.AddText("c", 400, 50, CVEYPrintItem::Centre);
        QCOMPARE(p.GetCellRC(5), CVEYPrintRect((W - 400) / 2, 0, (W + 400) / 2, 50));
        CVEYPrintItem* at = p.AddTextAt(100, 200, 300, 40, "at");
        QCOMPARE(p.GetCellRC(6), CVEYPrintRect(100, 200, 400, 240));
        at->SetBorders(CVEYPrintItem::BorderBottom);
        QCOMPARE(p.GetItem(6)->m_Borders, 8);
        // An unknown placement is reported and keeps its position.
        TestMessageBoxes boxes;
        p.GetItem(6)->m_Place = 7;
        QCOMPARE(p.GetCellRC(6), CVEYPrintRect(100, 200, 400, 240));
        QVERIFY(boxes.anyContains("void CVEYPrinter::GetCellRC switch() DEFAULT"));
    }

    void pageBreaks_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("footer");
        QTest::addColumn<int>("pages");
        // 29 rows of 10 mm fill a 297 mm page; a footer band of 10 mm leaves room for 28.
        QTest::newRow("empty") << 0 << 100 << false << 1;
        QTest::newRow("one page") << 29 << 100 << false << 1;
        QTest::newRow("one more") << 30 << 100 << false << 2;
        QTest::newRow("three pages") << 60 << 100 << false << 3;
        QTest::newRow("footer") << 29 << 100 << true << 2;
        QTest::newRow("footer full") << 28 << 100 << true << 1;
    }
    void pageBreaks()
    {
        QFETCH(int, rows);
        QFETCH(int, height);
        QFETCH(bool, footer);
        QFETCH(int, pages);
        CVEYPrinter p;
        p.Reset();
        p.AddFont(10, 400, false, false, false, "Arial");
        p.m_bFooter = footer;
        FillRows(p, rows, height);
        QCOMPARE(p.PrintPage(-1), pages);
    }

    void breaksThatMustNotLoop()
    {
        CVEYPrinter p;
        p.Reset();
        p.AddFont(10, 400, false, false, false, "Arial");
        // A cell taller than the page starts a page of its own and stays there.
        FillRows(p, 3);
        p.AddText("tall", -50, 4000, CVEYPrintItem::Flow);
        p.AddText("tall2", -50, 4000, CVEYPrintItem::Flow);
        p.NewLine(-1);
        FillRows(p, 1);
        QCOMPARE(p.PrintPage(-1), 3);
        // Explicit page breaks.
        p.Reset();
        FillRows(p, 2);
        p.NewPage();
        FillRows(p, 2);
        p.NewPage();
        QCOMPARE(p.PrintPage(-1), 3);
    }

    void estimateAndBody()
    {
        CVEYPrinter p;
        p.Reset();
        p.m_bHeader = true;
        p.m_bFooter = true;
        QCOMPARE(p.GetBodyRect(), CVEYPrintRect(0, 100, 2100, 2870));
        QVERIFY(p.FitsOnPage(2769));
        QVERIFY(!p.FitsOnPage(2870));
        p.AddText("x", -100, 2000, CVEYPrintItem::Flow, 0);
        p.NewLine(-1);
        QVERIFY(!p.FitsOnPage(870));
        QVERIFY(p.FitsOnPage(869));
        QVERIFY(!p.FitsOnPage(-30));
        p.NewPage();
        QVERIFY(p.FitsOnPage(2000));
    }

    void printedReport()
    {
        const QString file = pdf("report");
        CVEYPrinter p;
        p.Reset();
        p.m_Title = "Raport";
        p.AddFont(12, 700, false, false, false, "Arial");
        p.AddFont(10, 400, false, false, false, "Arial");
        p.m_bHeader = true;
        p.m_bFooter = true;
        p.m_Header.m_Text = "Nagłówek raportu";
        p.m_Header.m_Format = 37;
        p.m_Footer.m_Text = "Stopka";
        p.m_Footer.m_Format = 36;
        p.m_PageNumberMode = 1; // even pages left, odd pages right
        p.m_PageLabel = "Strona";
        FillRows(p, 60);
        PrintTo(file);
        QVERIFY(p.PrintDoc());
        QCOMPARE(p.GetLastPrintStatus(), 1);
        QCOMPARE(PdfPages(file), 3);
        const QString p1 = PdfText(file, 1), p2 = PdfText(file, 2), p3 = PdfText(file, 3);
        // Page 1 shows the header band empty (no first-page flag) but the body starts below it.
        QVERIFY(!p1.contains("Nagłówek raportu"));
        QVERIFY(!p1.contains("Strona"));
        QVERIFY(p1.contains("Stopka"));
        QVERIFY(p1.contains("Wiersz 1 "));
        QVERIFY(p1.contains("Wiersz 27"));
        QVERIFY(!p1.contains("Wiersz 28"));
        QVERIFY(p2.contains("Wiersz 28"));
        QVERIFY(p3.contains("Wiersz 60"));
        // Mode 1: the number on the left of even pages, on the right of odd ones.
        auto column = [](const QString& page, const QString& text) {
            for (const QString& line : page.split('\n'))
                if (line.contains(text))
                    return int(line.indexOf(text));
            return -1;
        };
        QVERIFY(p2.contains("Nagłówek raportu"));
        QVERIFY2(column(p2, "Strona 2/3") >= 0 && column(p2, "Strona 2/3") < 5, qPrintable(p2.left(300)));
        QVERIFY2(column(p3, "Strona 3/3") > column(p3, "Nagłówek raportu"), qPrintable(p3.left(300)));

        // A range: pages 2 to 3 only.
        const QString part = pdf("range");
        PrintTo(part, 2, 3);
        QVERIFY(p.PrintDoc());
        QCOMPARE(PdfPages(part), 2);
        QVERIFY(PdfText(part, 1).contains("Wiersz 28"));
        QVERIFY(PdfText(part, 1).contains("Strona 2/3"));

        // Numbers in the footer, joined to a left-aligned band text, also on page 1.
        p.m_PageNumberMode = 6;
        p.m_bPageNumberFirstPage = true;
        p.m_bHeaderFirstPage = true;
        const QString footer = pdf("footer");
        PrintTo(footer);
        QVERIFY(p.PrintDoc());
        QVERIFY(PdfText(footer, 1).contains("Nagłówek raportu"));
        QVERIFY(PdfText(footer, 1).contains("Strona 1/3 Stopka"));
        QVERIFY(PdfText(footer, 3).contains("Strona 3/3 Stopka"));

        // Cancel prints nothing and is no failure; an unwritable file is.
        CVEYPrinter::SetPrintDialogHook([](QPrinter&, int&, int&) { return false; });
        QVERIFY(p.PrintDoc());
        PrintTo("/nonexistent-dir/x.pdf");
        QVERIFY(!p.PrintDoc());
        QCOMPARE(p.GetLastPrintStatus(), -1);
        CVEYPrinter::SetPrintDialogHook({});
    }

    // Every printout on a machine without a printer: its print dialog offers a PDF file named after the
    // printout in the user's documents folder, and its print button writes it there; a name taken by an
    // earlier printout gets a number, so that nothing is written over.
    void printoutWithoutPrinterGoesToAPdfFile()
    {
        if (PrintDialogAnswer::MachineHasPrinter())
            QSKIP("this machine has a printer");
        TestMessageBoxes boxes;
        CVEYPrinter p;
        p.Reset();
        p.m_Title = "Raport wypożyczeń";
        p.AddFont(10, 400, false, false, false, "Arial");
        FillRows(p, 60);
        PrintDialogAnswer user;
        for (const QString& name : {QStringLiteral("Raport wypożyczeń.pdf"), QStringLiteral("Raport wypożyczeń (2).pdf")}) {
            bool printed = false;
            user.pressed = false;
            user.Run([&] { printed = p.PrintDoc(); });
            QVERIFY(user.pressed);
            QVERIFY2(user.others.isEmpty(), qPrintable(user.others.join(QLatin1Char('\n'))));
            QVERIFY(printed);
            QCOMPARE(p.GetLastPrintStatus(), 1);
            QCOMPARE(user.offered, user.Documents() + QLatin1Char('/') + name);
            QCOMPARE(PdfPages(user.offered), 3);
            QVERIFY(PdfText(user.offered, 3).contains("Wiersz 60"));
            // The user is told where the printout went.
            QCOMPARE(boxes.texts().value(boxes.count() - 1), QStringLiteral("Wydruk zapisano w pliku PDF:\n") + user.offered);
        }
        QCOMPARE(boxes.count(), 2);
    }

    // Word-wrapped cells given less height than their text needs, at the fonts and widths the program's
    // printouts use, beside a single-line cell of the same row and before a fixed line end: every word is
    // printed, in order, and the next row follows the text. The text is measured as it is drawn.
    void wrappedCellsPrintEveryWord_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("width");  // tenths of a millimetre, negative per cent
        QTest::addColumn<int>("height"); // as the report gives it
        QTest::addColumn<int>("lineEnd"); // -1 by the tallest cell, else fixed
        QTest::addColumn<int>("words");
        QTest::newRow("inventory book: Courier New 8, one line high") << "Courier New" << 8 << 300 << 75 << -1 << 60;
        QTest::newRow("register of withdrawals: Arial 8, fixed line end") << "Arial" << 8 << 500 << 75 << 75 << 80;
        QTest::newRow("statement: Courier New 10, 92 %") << "Courier New" << 10 << -92 << 60 << -1 << 180;
        QTest::newRow("list notes: Arial 12, 92 %") << "Arial" << 12 << -92 << 60 << -1 << 180;
        QTest::newRow("acquisitions: Verdana 8, full width") << "Verdana" << 8 << -100 << 40 << -1 << 250;
        QTest::newRow("reader report: Arial 10, measured at the cell's width") << "Arial" << 10 << -100 << 0 << -1 << 124;
    }
    void wrappedCellsPrintEveryWord()
    {
        QFETCH(QString, face);
        QFETCH(int, points);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, lineEnd);
        QFETCH(int, words);
        QStringList list;
        for (int i = 1; i <= words; ++i)
            list << QString("słowo%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString text = list.join(' ');
        CVEYPrinter p;
        p.Reset();
        p.m_Title = "Zawijanie";
        p.AddFont(points, 400, false, false, false, face);
        p.SetDefaultBorders(15);
        // Height 0: the report measures the text at the cell's width, as the reports do.
        if (height == 0) {
            CVEYPrintRect r(0, 0, width < 0 ? -width * p.GetPrintRect().Width() / 100 : width, 0);
            height = p.CalcTextRect(r, text, 0, 16).Height();
        }
        p.AddText("Przed", -100, 60, CVEYPrintItem::Flow, 0);
        p.NewLine();
        if (width > 0 || width > -100)
            p.AddText("Obok", width < 0 ? -(100 + width) : 200, height, CVEYPrintItem::Flow, 0);
        p.AddText(text, width, height, CVEYPrintItem::Flow, 0, 16);
        p.NewLine(lineEnd);
        p.AddText("Koniec", -100, 60, CVEYPrintItem::Flow, 0);
        p.NewLine();
        const QString file = pdf("wrapped");
        PrintTo(file);
        QVERIFY(p.PrintDoc());
        CVEYPrinter::SetPrintDialogHook({});
        QString printed;
        for (int page = 1; page <= PdfPages(file); ++page)
            printed += PdfText(file, page);
        int at = 0;
        for (const QString& w : list) {
            const int found = int(printed.indexOf(w, at));
            QVERIFY2(found >= 0, qPrintable(w + " missing after: " + printed.mid(at, 200)));
            at = found + int(w.size());
        }
        QVERIFY2(printed.indexOf("Koniec", at) > 0, qPrintable(printed));
    }

    void listControl()
    {
        QTreeWidget list;
        list.setColumnCount(2);
        list.setHeaderLabels({"Nazwa", "Ilość"});
        list.headerItem()->setTextAlignment(1, Qt::AlignRight);
        list.resize(400, 200);
        list.header()->resizeSection(0, 300);
        list.header()->resizeSection(1, 100);
        for (int i = 1; i <= 3; ++i)
            new QTreeWidgetItem(&list, {QString("Poz %1").arg(i), QString::number(i * 10)});
        CVEYPrinter p;
        p.Reset();
        p.AddFont(10, 400, false, false, false, "Arial");
        p.AddFont(10, 700, false, false, false, "Arial");
        const int grey = p.AddBrush(QBrush(Qt::lightGray));
        QCOMPARE(grey, 1);
        p.AddListCtrl(&list, 80, 0, 1, grey);
        QCOMPARE(p.GetItemCount(), 4 * 3);
        QCOMPARE(p.GetItem(0)->m_Text, QString("Nazwa"));
        QCOMPARE(p.GetItem(0)->m_Brush, grey);
        QCOMPARE(p.GetItem(1)->m_Format, 2 | 36);
        QCOMPARE(p.GetItem(3)->m_Text, QString("Poz 1"));
        QCOMPARE(p.GetItem(3)->m_Font, 0);
        const int viewport = list.viewport()->width();
        QCOMPARE(p.GetItem(3)->m_Width, -100 * 300 / viewport);
        QCOMPARE(p.PrintPage(-1), 1);
    }

    void preview()
    {
        QMainWindow main;
        main.showMaximized();
        VeyApp().m_mainWindow = &main;
        QWidget owner;
        auto printer = std::make_unique<CVEYPrinter>();
        printer->Reset();
        printer->m_Title = "Podgląd";
        printer->AddFont(10, 400, false, false, false, "Arial");
        FillRows(*printer, 40);
        printer->PrintPreview(&owner);
        QVERIFY(printer->IsPreviewOpen());
        QPointer<CVEYPrintPrev> prev = printer->GetPreview();
        QVERIFY(prev);
        QVERIFY(main.isHidden());
        // A window manager drops the state of a window while it is hidden.
        main.setWindowState(Qt::WindowNoState);
        QCOMPARE(VeyApp().m_mainWindow, static_cast<QObject*>(prev.data()));
        QCOMPARE(prev->windowTitle(), QString("VEY Lumetra - Podgląd"));
        QTRY_COMPARE(prev->GetPageCount(), 2);
        // A second preview only brings the first one forward.
        printer->PrintPreview(&owner);
        QCOMPARE(printer->GetPreview(), prev.data());
        prev->close();
        QTRY_VERIFY(!prev);
        QVERIFY(!printer->IsPreviewOpen());
        QVERIFY(main.isVisible());
        // It comes back maximized, as the preview found it.
        QVERIFY(main.isMaximized());
        QCOMPARE(VeyApp().m_mainWindow, static_cast<QObject*>(&main));

        // Print in the preview closes it, then prints the content.
        const QString printed = pdf("frompreview");
        PrintTo(printed);
        printer->PrintPreview(&owner);
        prev = printer->GetPreview();
        QAction* print = nullptr;
        for (QAction* a : prev->findChildren<QAction*>())
            if (a->text() == "&Drukuj...")
                print = a;
        QVERIFY(print);
        print->trigger();
        QTRY_VERIFY(!prev);
        QVERIFY(main.isVisible());
        QCOMPARE(PdfPages(printed), 2);
        CVEYPrinter::SetPrintDialogHook({});

        // The printer going away closes its preview.
        printer->PrintPreview(&owner);
        prev = printer->GetPreview();
        QVERIFY(prev);
        printer.reset();
        QTRY_VERIFY(!prev);
        QVERIFY(main.isVisible());
        QCOMPARE(VeyApp().m_mainWindow, static_cast<QObject*>(&main));
        VeyApp().m_mainWindow = nullptr;
    }

    // A preview opens on the top of its first page, a short report as a long one, also when the window
    // takes its final size only after it has been shown (a window manager maximizing it); once the user
    // has moved about the pages, the view stays where the user left it.
    void previewOpensOnTheTopOfItsFirstPage_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::newRow("a few lines") << 3 << 1;
        QTest::newRow("three pages") << 80 << 3;
    }
    void previewOpensOnTheTopOfItsFirstPage()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        QMainWindow main;
        main.show();
        VeyApp().m_mainWindow = &main;
        QWidget owner;
        CVEYPrinter printer;
        printer.Reset();
        printer.m_Title = "Raport wypożyczeń";
        printer.AddFont(10, 400, false, false, false, "Arial");
        FillRows(printer, rows);
        printer.PrintPreview(&owner);
        QPointer<CVEYPrintPrev> prev = printer.GetPreview();
        QVERIFY(prev);
        QVERIFY(QTest::qWaitForWindowExposed(prev.data()));
        QTRY_COMPARE(prev->GetPageCount(), pages);
        auto* view = prev->GetPreviewWidget()->findChild<QGraphicsView*>();
        QVERIFY(view);
        QScrollBar* bar = view->verticalScrollBar();
        // The page is taller than the window: there is somewhere to scroll to.
        QTRY_VERIFY(bar->maximum() > bar->minimum());
        // The top edge of the first page, and nothing above it but the view's margin.
        const auto topShown = [&] {
            QGraphicsItem* first = nullptr;
            for (QGraphicsItem* item : view->scene()->items())
                if (!first || item->sceneBoundingRect().top() < first->sceneBoundingRect().top())
                    first = item;
            const int top = view->mapFromScene(first->sceneBoundingRect().topLeft()).y();
            return top >= 0 && top < view->viewport()->height() / 4;
        };
        QTRY_VERIFY2(topShown(), qPrintable(QString("at %1 of %2..%3")
                                                .arg(QString::number(bar->value()), QString::number(bar->minimum()),
                                                     QString::number(bar->maximum()))));
        // The window manager gives the window its size afterwards.
        prev->resize(prev->width() - 80, prev->height() - 40);
        QTest::qWait(50);
        QVERIFY(topShown());
        // The user scrolls down with the wheel: a later resize keeps the place.
        const QPoint centre = view->viewport()->rect().center();
        QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        QTRY_VERIFY(bar->value() > bar->minimum());
        prev->resize(prev->width() + 40, prev->height() + 20);
        QTest::qWait(50);
        QVERIFY(!topShown());
        prev->close();
        QTRY_VERIFY(!prev);
        VeyApp().m_mainWindow = nullptr;
    }

    // A report's preview asked for inside its modal dialog stands above the dialog and answers the mouse:
    // its Print prints the report, its Close closes it, and the dialog stays open under it.
    void previewOfModalDialog()
    {
        QMainWindow main;
        main.show();
        VeyApp().m_mainWindow = &main;
        QDialog dialog(&main);
        auto* button = new QPushButton("Drukuj", &dialog);
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        CVEYPrinter printer;
        printer.Reset();
        printer.m_Title = "Struktura zbiorów";
        printer.AddFont(10, 400, false, false, false, "Arial");
        FillRows(printer, 10);
        auto toolButton = [](CVEYPrintPrev* prev, const QString& text) -> QWidget* {
            for (QToolBar* bar : prev->findChildren<QToolBar*>())
                for (QAction* a : bar->actions())
                    if (a->text() == text)
                        return bar->widgetForAction(a);
            return nullptr;
        };

        for (const QString& press : {QString("&Zamknij"), QString("&Drukuj...")}) {
            const QString printed = pdf("modal");
            QFile::remove(printed);
            PrintTo(printed);
            printer.PrintPreview(button);
            QPointer<CVEYPrintPrev> prev = printer.GetPreview();
            QVERIFY(prev);
            QVERIFY(QTest::qWaitForWindowExposed(prev.data()));
            QCOMPARE(QApplication::activeModalWidget(), prev.data());
            QVERIFY(prev->windowHandle());
            QCOMPARE(prev->windowHandle()->transientParent(), dialog.windowHandle());
            QWidget* pressed = toolButton(prev, press);
            QVERIFY(pressed);
            QTest::mouseClick(pressed, Qt::LeftButton);
            QTRY_VERIFY(!prev);
            QVERIFY(dialog.isVisible());
            QCOMPARE(QApplication::activeModalWidget(), &dialog);
            QCOMPARE(PdfPages(printed), press == "&Drukuj..." ? 1 : -1);
        }
        CVEYPrinter::SetPrintDialogHook({});
        dialog.close();
        VeyApp().m_mainWindow = nullptr;
    }
};

QTEST_MAIN(TestPrintLayout)
#include "tst_print_layout.moc"
