#pragma once
// The frame the collection tests share: a temporary home for the application's files, the program's
// printer as a PDF file, a fresh copy of the main database for every test function, and a fixture of
// descriptions and copies.

#include "collection/CollectionReportRange.h"
#include "db/AppContext.h"
#include "tests/support/TestDb.h"
#include "ui/CVEYPrinter.h"

#include <QDir>
#include <QObject>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class CollectionTestCase : public QObject {
    Q_OBJECT
protected:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;
    CSQLConnection* Conn() { return &m_db->connection(); }
    int MainBook() { return m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Główna'").toInt(); }

    virtual void Prepare() {}

    // The texts of the whole range, as the range dialog describes it, for the report dialogs' parameters.
    static void SetWholeRangeTexts(CollectionReportRange& range)
    {
        range.numbersText = "cała księga";
        range.booksText = "wszystkie księgi";
        range.datesText = "cały przedział";
        range.waysText = "wszystkie sposoby";
    }

    // One description and copies of the book numbered first..last with the price (currency 1 new złoty).
    void AddCopies(int book, int first, int last, const QString& price = "1.00", int currency = 1)
    {
        QVERIFY(m_db->exec(QString("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_WYDAWCA, OPIS_RWYD) "
                                   "SELECT 10, 'Tytuł ' || n, 'Autor ' || n, 'Wydawca', '2001' FROM generate_series(%1, %2) n;"
                                   "INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_CENA, ZKS_R_CENY, ZKS_DATA_WPS) "
                                   "SELECT o.OPIS_ID, %3, substring(o.OPIS_TYTUL from 7)::int, %4, %5, '2019-03-05' "
                                   "FROM OPIS o WHERE o.OPIS_TYTUL ~ '^Tytuł [0-9]+$' "
                                   "AND substring(o.OPIS_TYTUL from 7)::int BETWEEN %1 AND %2 "
                                   "AND NOT EXISTS (SELECT 1 FROM ZASOB z WHERE z.ZAS_OPIS_ID = o.OPIS_ID)")
                               .arg(QString::number(first), QString::number(last), QString::number(book), price, QString::number(currency))));
    }

    static QString PdfText(const QString& pdf, int page = 0)
    {
        QProcess p;
        QStringList args{"-layout"};
        if (page > 0)
            args << "-f" << QString::number(page) << "-l" << QString::number(page);
        p.start("pdftotext", args << pdf << "-");
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    static int PdfPages(const QString& pdf)
    {
        QProcess p;
        p.start("pdfinfo", {pdf});
        p.waitForFinished(30000);
        const QRegularExpressionMatch m =
            QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(p.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Prints the printer's content into a PDF file of the temporary home.
    QString PrintToPdf(CVEYPrinter& printer, const QString& name)
    {
        const QString pdf = m_home.filePath(name);
        CVEYPrinter::SetPrintDialogHook([pdf](QPrinter& p, int&, int&) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        const bool ok = printer.PrintDoc();
        CVEYPrinter::SetPrintDialogHook(nullptr);
        return ok ? pdf : QString();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        VeyApp().SetProfilePath(m_home.filePath("VEYLumetra.ini"));
        QPrinter& p = CVEYPrinter::ApplicationPrinter();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setPageSize(QPageSize(QPageSize::A4));
        p.setPageOrientation(QPageLayout::Landscape);
        p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    void init()
    {
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        Prepare();
    }
    void cleanup() { m_db.reset(); }
};
