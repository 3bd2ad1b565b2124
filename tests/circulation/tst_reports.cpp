// The reader reports printed to PDF and read back.
#include "CircFixture.h"
#include "circulation/CCzyt.h"
#include "circulation/CLstKsi.h"
#include "circulation/CReaderReportScopeDlg.h"
#include "circulation/CReaderReports.h"
#include "circulation/CUDSWindows.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYPrinter.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSettings>

#include <QPageSize>
#include <QPrinter>
#include <QProcess>

// Runs the reader reports through their printing code into PDF files, turns each file back into
// text and checks what a reader of the page would see. Before every test, init() puts hooks in
// place of the page set-up and the preview; the preview hook calls Print(), which sends the report
// to a new file and leaves its text in lastText. Nothing else writes a report's text there, so a
// test clears lastText before a run, and text still empty afterwards means that nothing was
// printed. The output directory and the file counter last for the whole run, while the fixture is
// set up and torn down around each test.
class TestReports : public QObject {
    Q_OBJECT
    CircFixture f;
    QTemporaryDir out;
    QString lastPdf;
    // Never reset between tests, so every print gets a file name of its own in the shared
    // directory.
    int previews = 0;

    // The -layout option keeps the columns side by side, so one printed row stays one line of
    // text, which passwords() relies on when it counts lines. The final "-" sends the text to
    // standard output. If the tool does not start, the result is empty and the checks for a
    // heading fail.
    QString PdfText(const QString& pdf)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Prints the printer's report to a new PDF file and returns its text.
    QString Print(CVEYPrinter& printer)
    {
        // The counter goes up first, so the files are r1.pdf, r2.pdf and so on. The path is kept
        // in lastPdf for the margin test, which renders the same file as an image.
        lastPdf = out.filePath(QStringLiteral("r%1.pdf").arg(++previews));
        const QString pdf = lastPdf;
        // Takes the place of the print dialog: returning true lets the printing go on, now into
        // the PDF file. The lambda holds its own copy of the path.
        CVEYPrinter::SetPrintDialogHook([pdf](QPrinter& p, int&, int&) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        if (!printer.PrintDoc())
            return QString();
        CVEYPrinter::SetPrintDialogHook(nullptr);
        return PdfText(pdf);
    }

private slots:
    // Runs once, before the first test. The paper is fixed at A4 so that the page count and the
    // dot sizes in the margin test do not depend on the machine's default printer.
    void initTestCase()
    {
        QPrinter& p = CVEYPrinter::ApplicationPrinter();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageSize(QPageSize(QPageSize::A4));
    }
    // Qt Test calls this before every test function and every data row, so a test may put in its
    // own page set-up hook and the next one starts again with the accepting one.
    void init()
    {
        QVERIFY(f.setUp());
        ReaderReports::s_pageSetup = [](CVEYPrinter&, QWidget*) { return true; };
        ReaderReports::s_preview = [this](CVEYPrinter& p, QWidget*) { lastText = Print(p); };
    }
    void cleanup() { f.tearDown(); }

    void loansStatusOfAClass()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B");
        f.reader("Kowal", "Ewa", "3B"); // no loans: no group
        // Every reader gets a school name with an apostrophe, doubled here as SQL requires. The
        // class is then asked for as "O'Neill 3B", so the quote has to pass through the report's
        // own query too.
        QVERIFY(f.db->exec("UPDATE uCZYTL SET SZK='O''Neill'"));
        f.copy("Lalka", 10, "A1");
        f.copy("Potop", 11, "A2");
        CCzyt c;
        QVERIFY(c.Wypoz("A1", jan));
        QVERIFY(c.Wypoz("A2", jan));
        lastText.clear();
        ReaderReports::RunReport(nullptr, -3, "O'Neill 3B", 0);
        QVERIFY2(lastText.contains("Stan wypożyczeń klasy O'Neill 3B"), qPrintable(lastText));
        QVERIFY(lastText.contains("O'Neill 3B, Nowak Jan"));
        QVERIFY(lastText.contains("Nr: 10B"));
        QVERIFY(lastText.contains("Lalka / Autor"));
        QVERIFY(lastText.contains("Data wyp."));
        QVERIFY(lastText.contains("Strona"));
        QVERIFY(!lastText.contains("Kowal"));
        // A reader without loans: nothing printed.
        lastText.clear();
        ReaderReports::RunReport(nullptr, 0, QString(), 0);
        QVERIFY(lastText.isEmpty());
        QVERIFY(boxes.anyContains("Nie znaleziono wypożyczeń."));
        // The analytic card: the history of his loans.
        ReaderReports::RunReport(nullptr, -8, "Nowak Jan", jan);
        // lastText was just found empty, so this text can only come from the analytic card.
        QVERIFY(lastText.contains("Karta analityczna czytelnika Nowak Jan"));
        QVERIFY(lastText.contains("Potop / Autor"));
    }

    // A reader without a class is a pupil wherever readers are split into pupils and teachers: in the
    // loans status and the overdue list of all pupils, in the overdue report's pupils, and in the report
    // scope dialog's pupils and classes; a teacher only among the teachers.
    void readerWithoutAClassIsAPupil()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int bez = f.reader("Bezklasy", "Adam", "");
        // The class "N" is what makes this reader a teacher in the lists below.
        const int tom = f.reader("Kowal", "Tomasz", "N");
        // NULL, not an empty string: in SQL a comparison with NULL is neither true nor false, so a
        // plain test for "not N" would drop this reader from the pupils.
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KLASA=NULL WHERE ID=%1").arg(bez)));
        f.copy("Lalka", 10, "A1");
        f.copy("Potop", 11, "A2");
        f.copy("Dziady", 12, "A3");
        CCzyt c;
        QVERIFY(c.Wypoz("A1", jan));
        QVERIFY(c.Wypoz("A2", bez));
        QVERIFY(c.Wypoz("A3", tom));
        // A date long past makes all three loans overdue, so the overdue lists have the same
        // readers to divide as the loans status.
        QVERIFY(f.db->exec("UPDATE uWYPOZ SET DT_ZWR='2001-01-01'"));
        // The readers a text names.
        const auto names = [](const QString& text) {
            // Names come out in the order of this fixed list, not of the report, so the result
            // does not depend on how the report sorts.
            QStringList found;
            for (const char* name : {"Nowak", "Bezklasy", "Kowal"})
                if (text.contains(QLatin1String(name)))
                    found << QLatin1String(name);
            return found.join(',');
        };
        const auto report = [&](int code) {
            lastText.clear();
            ReaderReports::RunReport(nullptr, code, QString(), 0);
            return names(lastText);
        };
        CLstKsi w;
        w.resize(900, 600);
        w.show();
        w.m_Typ = 2;
        const auto overdue = [&](int scope) {
            lastText.clear();
            w.PrintScope(scope, QString());
            return names(lastText);
        };
        w.OnInitialUpdate();
        // The handler is called directly after the index is set, so the row count does not depend
        // on a signal being delivered.
        const auto listed = [&](int kind) {
            w.m_kinds->setCurrentIndex(kind);
            w.OnKindChanged();
            return w.m_grid->GetRowCount();
        };
        CReaderReportScopeDlg dlg;
        dlg.resize(700, 500);
        dlg.show();
        dlg.OnInitDialog();
        QStringList classes;
        for (int i = 0; i < dlg.m_classes->count(); ++i)
            classes << dlg.m_classes->itemText(i);
        const auto chosen = [&](int kind) {
            dlg.m_kinds->setCurrentIndex(kind);
            dlg.ApplyKind();
            return dlg.m_grid->GetRowCount();
        };
        // A braced list is evaluated from left to right, which matters because these calls share
        // lastText and the two windows.
        const QStringList got{report(-1), report(-2), overdue(-1), overdue(-2), QString::number(listed(0)),
                              QString::number(listed(1)), QString::number(chosen(0)), QString::number(chosen(1)),
                              classes.join('|')};
        // Codes -1 and -2 stand for pupils and teachers, and so do kinds 0 and 1: two pupils, one
        // teacher. A class entry is school, space, class; with no school the pupil without a class
        // gives " " and the other " 3B", joined as " | 3B". The teacher's class is not offered.
        QCOMPARE(got, (QStringList{"Nowak,Bezklasy", "Kowal", "Nowak,Bezklasy", "Kowal", "2", "1", "2", "1", " | 3B"}));
    }

    void passwords()
    {
        for (int i = 0; i < 7; ++i) {
            const int id = f.reader(QStringLiteral("Uczeń%1").arg(i), "Adam", "1A");
            // The letter moves on with the reader: i = 0 puts in 'a', i = 6 puts in 'g', which is
            // the password looked for below.
            QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET SZK='SP', HASLO='veyaaaa%1aaa' WHERE ID=%2").arg(QChar('a' + i), QString::number(id))));
        }
        const int own = f.reader("Własny", "Piotr", "1A");
        // This password does not have the pattern of the others, and the report is expected to
        // leave its reader out.
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET SZK='SP', HASLO='0123456789abcdef0123456789abcdef' WHERE ID=%1").arg(own)));
        lastText.clear();
        ReaderReports::RunReport(nullptr, -4, "SP 1A", 0);
        QVERIFY2(lastText.contains("Hasła dla klasy SP 1A"), qPrintable(lastText));
        QVERIFY(lastText.contains("veyaaaagaaa"));
        QVERIFY(!lastText.contains("Własny"));
        // Three readers a line: seven give three lines.
        int lines = 0;
        for (const QString& l : lastText.split('\n'))
            if (l.contains("vey"))
                ++lines;
        // Seven readers fill rows of 3, 3 and 1. The search for "vey" is case-sensitive, so the
        // program's name in capitals is not counted.
        QCOMPARE(lines, 3);
    }

    void personalDataAndChangeRegister()
    {
        TestMessageBoxes boxes;
        const int id = f.reader("Nowak", "Jan", "3B");
        lastText.clear();
        ReaderReports::PersonalDataPreview(nullptr, id);
        QVERIFY2(lastText.contains("Raport o danych osobowych"), qPrintable(lastText));
        QVERIFY(lastText.contains("Imię: Jan"));
        QVERIFY(lastText.contains("Nazwisko: Nowak"));
        QVERIFY(lastText.contains("data pierwszego wprowadzenia danych do systemu: brak danych"));
        QVERIFY(lastText.contains("użytkownik wprowadzający dane osobowe do systemu: brak danych"));
        QVERIFY(lastText.contains("VEYLumetra 16.00.0008"));
        lastText.clear();
        // The text argument is empty here, so the name in the heading has to come from the
        // reader's id.
        ReaderReports::RunReport(nullptr, -7, QString(), id);
        QVERIFY(lastText.contains("Rejestr zmian danych czytelnika Nowak Jan"));
        QVERIFY(lastText.contains("Data modyfikacji"));
        QVERIFY(lastText.contains("Wydrukowano z VEYLumetra"));
        // A reader that cannot be loaded.
        lastText.clear();
        ReaderReports::PersonalDataPreview(nullptr, 987654);
        QVERIFY(lastText.isEmpty());
        QVERIFY(boxes.anyContains("Błąd odczytu danych czytelnika."));
    }

    // A report whose query fails says what failed and prints nothing.
    void failedQueriesAreNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("change register") << "ALTER TABLE REJ_ZM RENAME TO REJ_ZM_GONE" << -7
                                         << "Nie można odczytać rejestru zmian danych czytelnika.";
        QTest::newRow("passwords") << "ALTER TABLE uCZYTL RENAME COLUMN HASLO TO HASLO_GONE" << -5
                                   << "Nie można odczytać haseł czytelników.";
        // Loans that cannot be counted are not "none found"; loans counted but not read print nothing.
        QTest::newRow("loans count") << "ALTER VIEW RAPZAL2 RENAME COLUMN KLASA TO KLASA_GONE" << -2
                                     << "Nie udało się odczytać liczby wypożyczeń.";
        // Counting does not use this column, so the count succeeds and only the reading after it
        // fails, with a different message from the row above.
        QTest::newRow("loans") << "ALTER VIEW RAPZAL2 RENAME COLUMN OPIS_AUTOR TO OPIS_AUTOR_GONE" << -2
                               << "Nie udało się odczytać wypożyczeń.";
        QTest::newRow("analytic card count") << "ALTER VIEW KARANA2 RENAME COLUMN CZ_ID TO CZ_ID_GONE" << -8
                                             << "Nie udało się odczytać karty analitycznej czytelnika.";
        QTest::newRow("analytic card") << "ALTER VIEW KARANA2 RENAME COLUMN OPIS_AUTOR TO OPIS_AUTOR_GONE" << -8
                                       << "Nie udało się odczytać wypożyczeń.";
    }
    void failedQueriesAreNamed()
    {
        QFETCH(QString, fault);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Class "N" makes the reader a teacher, so the rows with code -2 have a loan to find.
        const int id = f.reader("Nowak", "Jan", "N");
        f.copy("Lalka", 10, "A1");
        f.uds->Init();
        QVERIFY(CCzyt().Wypoz("A1", id));
        // The fault comes after the loan is made, so that only the report meets it.
        QVERIFY(f.db->exec(fault));
        TestMessageBoxes boxes;
        lastText.clear();
        ReaderReports::RunReport(nullptr, code, QString(), id);
        // The message, without the server's own words after it.
        QStringList texts;
        for (const QString& text : boxes.texts())
            texts << text.section(QStringLiteral("\n\n"), 0, 0);
        // Comparing the whole list also demands exactly one message: a second box would fail the
        // test.
        QCOMPARE(texts, QStringList{message});
        QVERIFY(lastText.isEmpty());
    }

    // On a profile of a first run, the loans status prints nothing within 10 mm of the paper's edges:
    // many printers cannot print there, and the table's and the header's lines would be lost.
    void firstRunPrintsWithinThePrintableMargin()
    {
        QTemporaryDir profile;
        VeyApp().SetProfilePath(profile.filePath("VEYLumetra.ini"));
        // The old object is destroyed before the new one is built, and the new one is built after
        // the profile path is set, so it starts from the empty profile. SetUDS must follow, or the
        // program would keep a pointer to the destroyed object.
        f.uds.reset();
        f.uds = std::make_unique<CUDS>();
        SetUDS(f.uds.get());
        const int jan = f.reader("Nowak", "Jan", "3B");
        f.copy("Lalka", 10, "A1");
        QVERIFY(CCzyt().Wypoz("A1", jan));
        lastText.clear();
        ReaderReports::RunReport(nullptr, -3, " 3B", 0);
        // Done before the checks, because a failing QVERIFY leaves the function at once and later
        // tests would keep a path into a deleted directory.
        VeyApp().SetProfilePath(QString());
        QVERIFY2(lastText.contains("Stan wypożyczeń klasy"), qPrintable(lastText));
        // The pages as a printer gets them, 144 dots an inch: 10 mm is 56.7 dots. A line drawn at 10 mm
        // is smoothed over the dot before it.
        QProcess render;
        render.start("pdftoppm", {"-r", "144", "-gray", lastPdf, out.filePath("page")});
        QVERIFY(render.waitForFinished(30000) && render.exitCode() == 0);
        // One dot below 56.7 for rounding and one for the smoothing. On a page 1190 dots wide, ink
        // is accepted in columns 55 to 1134.
        const int band = 55;
        int pages = 0;
        // The pattern passes over the r*.pdf files, which lie in the same directory.
        for (const QFileInfo& file : QDir(out.path()).entryInfoList({"page*.pgm"})) {
            const QImage page = QImage(file.filePath()).convertToFormat(QImage::Format_Grayscale8);
            // A4 is 210 mm wide, about 1190 dots at this resolution; a much narrower image would
            // make the band meaningless.
            QVERIFY(!page.isNull() && page.width() > 1000);
            ++pages;
            int inked = 0;
            for (int y = 0; y < page.height(); ++y) {
                const uchar* row = page.constScanLine(y);
                const bool edgeRow = y < band || y >= page.height() - band;
                for (int x = 0; x < page.width(); ++x) {
                    // 0 is black and 255 white; anything up to 200 counts as ink, so faint
                    // smoothing is ignored.
                    if (row[x] > 200)
                        continue;
                    ++inked;
                    QVERIFY2(!edgeRow && x >= band && x < page.width() - band,
                             qPrintable(QString("%1: ink at %2, %3").arg(file.fileName(), QString::number(x), QString::number(y))));
                }
            }
            // A blank page would pass the edge check without proving anything.
            QVERIFY(inked > 0);
        }
        // Also fails if no image was found, when the loop above never runs.
        QCOMPARE(pages, 1);
        // The margins the first run gave are the profile's, which the page set-up shows and changes.
        QSettings saved(profile.filePath("VEYLumetra.ini"), QSettings::IniFormat);
        for (const char* side : {"left", "top", "right", "bottom"})
            QCOMPARE(saved.value(QString("Margins/") + side).toString(), QString("100"));
    }

    // The analytic card is set up like the loans status: the page set-up first, and cancelling it
    // prints nothing.
    void analyticCardAsksForThePageSetUp()
    {
        const int jan = f.reader("Nowak", "Jan", "3B");
        f.copy("Lalka", 10, "A1");
        CCzyt c;
        QVERIFY(c.Wypoz("A1", jan));
        int setups = 0;
        // The first call gives 1 > 1, false, as if cancelled; the second gives 2 > 1, true, and
        // the card is printed.
        ReaderReports::s_pageSetup = [&](CVEYPrinter&, QWidget*) { return ++setups > 1; };
        lastText.clear();
        ReaderReports::RunReport(nullptr, -8, "Nowak Jan", jan);
        QCOMPARE(setups, 1);
        QVERIFY(lastText.isEmpty());
        ReaderReports::RunReport(nullptr, -8, "Nowak Jan", jan);
        // The set-up is asked for again on the second run, so the earlier cancel is not
        // remembered.
        QCOMPARE(setups, 2);
        QVERIFY(lastText.contains("Karta analityczna czytelnika Nowak Jan"));
    }

public:
    QString lastText;
};

// Supplies main() with the application object that the widgets in these tests need.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
