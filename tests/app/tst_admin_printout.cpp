// The acquisitions printout on a real main database, printed to PDF and read back: rows of one book within
// the range, wrapped authors and titles, prices whole, the sums in new and old złoty, texts and bands.
#include "db/AppContext.h"
#include "app/admin/CAcquisitionsPrintout.h"
#include "ui/CVEYPrinter.h"
#include "tests/support/TestDb.h"

#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Seeds a main database with priced copies, has the acquisitions printout built into a printer
// document, and checks it twice: first the totals the build hands back, then the text read from
// the PDF it prints. The application-wide printer is switched to PDF output before the tests, so
// no real device is needed, and a hook in place of the print dialog supplies the file name. The
// text comes through the external pdftotext tool; without it the text is empty and the checks on
// it fail.
QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestAdminPrintout : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        VeyApp().SetProfilePath(m_home.filePath("VEYLumetra.ini"));
        QPrinter& p = CVEYPrinter::ApplicationPrinter();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }

    void acquisitions_data()
    {
        QTest::addColumn<QString>("locale");
        // Both rows expect the same amounts: the printout has to write a decimal comma and no
        // thousands separators whatever the default locale is.
        QTest::newRow("comma locale") << "pl_PL";
        QTest::newRow("point locale") << "C";
    }
    void acquisitions()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        TestDb::Fresh db(TestDb::Kind::Main);
        QVERIFY(db.ok());
        const QString title50 = "Tytuł, który ma dokładnie pięćdziesiąt znaków!!!!!";
        QCOMPARE(title50.size(), 50);
        // Copies 10, 11 and 12 of book 1 are to be listed. Number 99 lies outside the range, and
        // the second book has a number 10 of its own that must not slip in. ZKS_R_CENY 1 marks a
        // price in new złoty, 0 one in old złoty.
        QVERIFY(db.exec(QString(
            "INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Druga');"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES "
            "(1, 10, 'Krótki', 'Prus, Bolesław'), (2, 10, '%1', 'Autor o nazwisku bardzo długim'), "
            "(3, 10, 'Droga książka', 'Bogaty, Jan'), (4, 10, 'Poza zakresem', 'Nikt');"
            "INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_CENA, ZKS_R_CENY) VALUES "
            "(1, 1, 10, 12.50, 1), (2, 1, 11, 150000.00, 0), (3, 1, 12, 1234567890.12, 1), (4, 1, 99, 5, 1);"
            "INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_CENA, ZKS_R_CENY) "
            "SELECT 4, KSINW_ID, 10, 7, 1 FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").arg(title50)));

        CVEYPrinter printer;
        printer.m_Margins = CVEYPrintRect(150, 100, 100, 100);
        AcquisitionsParams params;
        params.bookId = db.scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Główna'").toInt();
        params.fromNumber = 10;
        params.toNumber = 20;
        params.opening = "Wykaz nabytków za pierwsze półrocze.";
        params.closing = "Sporządził: bibliotekarz.";
        AcquisitionsTotals totals;
        QVERIFY(CAcquisitionsPrintout::Build(printer, &db.connection(), params, &totals));
        QCOMPARE(totals.count, 3);
        QCOMPARE(totals.sumPln, Q_INT64_C(123456789012) + 1250);
        QCOMPARE(totals.sumPlz, 15000000);
        // Sums are whole hundredths. Old złoty convert at 10000 to 1, so 150000.00 PLZ becomes
        // 15.00 PLN: 1500 is added to 123456790262, which prints as 1234567917,62.
        QCOMPARE(totals.totalPln, Q_INT64_C(123456789012) + 1250 + 1500);

        const QString pdf = m_home.filePath("nabytki-" + locale + ".pdf");
        // The hook returns true to let printing go on. It is static and would outlast this test,
        // so it is taken out again after PrintDoc.
        CVEYPrinter::SetPrintDialogHook([pdf](QPrinter& p, int&, int&) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        QVERIFY(printer.PrintDoc());
        CVEYPrinter::SetPrintDialogHook(nullptr);
        const QString text = PdfText(pdf);
        // The seeded rows contain no "(...)", so that mark has to be put in by the printout
        // itself.
        for (const char* part : {"Lista nabytków", "Wykaz nabytków za pierwsze półrocze.", "Lp.", "Nr inw.", "Hasło / Autor",
                                 "Krótki", "12,50", "PLN", "150000,00", "PLZ", "1234567890,12", "(...)",
                                 "Razem nabytków", "1234567902,62", "1234567917,62", "Sporządził: bibliotekarz.", "Strona 1/1"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + text));
        QVERIFY(!text.contains("Poza zakresem"));
        // The long author goes on two lines: its first 24 characters, then the rest.
        QVERIFY(text.contains("Autor o nazwisku bardzo"));
        QCOMPARE(CAcquisitionsPrintout::RowHeight("Autor o nazwisku bardzo długim", "Krótki"), 80);
        // Each line of a cell adds 40 to the height: 60 characters break into 24 + 24 + 12, three
        // lines, hence 120 here and two line breaks below.
        QCOMPARE(CAcquisitionsPrintout::RowHeight(QString(60, 'a'), "Krótki"), 120);
        QCOMPARE(CAcquisitionsPrintout::AuthorCell(QString(60, 'a')).count('\n'), 2);
        QLocale::setDefault(QLocale::c());
    }

    void emptyRange()
    {
        TestDb::Fresh db(TestDb::Kind::Main);
        QVERIFY(db.ok());
        CVEYPrinter printer;
        AcquisitionsParams params;
        params.bookId = 1;
        params.fromNumber = 1;
        params.toNumber = 5;
        AcquisitionsTotals totals;
        // A range without copies still builds successfully, with zero totals, instead of being
        // reported as a failure.
        QVERIFY(CAcquisitionsPrintout::Build(printer, &db.connection(), params, &totals));
        QCOMPARE(totals.count, 0);
        QCOMPARE(totals.totalPln, 0);
    }
};

QTEST_MAIN(TestAdminPrintout)
#include "tst_admin_printout.moc"
