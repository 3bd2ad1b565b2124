// The card-print dialog offscreen over a real catalogue: the call numbers of the copies with their
// inventory-number runs, the cards in the preview, printing to PDF on plain and perforated paper (read
// back with pdftotext and pdfinfo), and the settings written when the dialog closes.

#include "BrowseTestCase.h"

#include "browse/CCardPrintDlg.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "tests/support/PrintDialogAnswer.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYCheckGroupBox.h"
#include "ui/CVEYColorStatic.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace {

QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString PdfText(const QString& pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return Run("pdftotext", args << pdf << "-");
}

// Pixels of the preview pane that are neither white nor the light card outline.
int InkedPixels(QWidget* pane)
{
    const QImage img = pane->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 100)
                ++n;
    return n;
}

} // namespace

class TestCardPrint : public BrowseTestCase {
    Q_OBJECT
    int m_opisId = 0;
    std::unique_ptr<Opis> m_opis;

    bool NeedsBank() const override { return false; }

    void Prepare() override
    {
        VeyApp().SetProfilePath(m_home.filePath(QStringLiteral("VEYLumetra.ini")));
        VeyApp().Profile().remove(QStringLiteral("Druk"));
        m_opisId = m_db->scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (11, 'Pan Tadeusz') RETURNING OPIS_ID").toInt();
        QVERIFY(m_opisId > 0);
        const QString main = m_db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Główna'");
        const QString a = m_db->scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('A', 'Druga') RETURNING KSINW_ID");
        const QString b = m_db->scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Trzecia') RETURNING KSINW_ID");
        QVERIFY(!main.isEmpty() && !a.isEmpty() && !b.isEmpty());
        const QString copy = QStringLiteral("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_SYGNAT) VALUES (%1, %2, %3, %4);");
        QString sql;
        for (int n : {1, 2, 3, 5})
            sql += copy.arg(QString::number(m_opisId), a, QString::number(n), "'II 55'");
        sql += copy.arg(QString::number(m_opisId), b, QString::number(7), "'II 55'");
        sql += copy.arg(QString::number(m_opisId), main, QString::number(40), "'III 1'");
        sql += copy.arg(QString::number(m_opisId), main, QString::number(41), "NULL");
        QVERIFY(m_db->exec(sql));

        m_opis = std::make_unique<Opis>();
        Opis& o = *m_opis;
        o.id = m_opisId;
        o.connection = Main();
        o.typeCode = 11;
        o.title = "Pan Tadeusz";
        o.titleAddition = "czyli Ostatni zajazd na Litwie";
        o.responsibility = "Adam Mickiewicz";
        o.authors << "Mickiewicz, Adam" << "Nowak, Piotr" << "Zieliński, Jan";
        o.subjects << "Poezja polska";
        o.place = "Warszawa";
        o.publisher = "Czytelnik";
        o.date = "2005";
        o.annotation = "Epopeja narodowa";
        o.ukd = "821.162.1";
    }

    std::unique_ptr<CCardPrintDlg> Dialog()
    {
        auto dlg = std::make_unique<CCardPrintDlg>();
        dlg->SetDescription(m_opis.get());
        dlg->InitDialog();
        return dlg;
    }

    void PrintTo(CCardPrintDlg& dlg, const QString& pdf, const QPageSize& size = QPageSize(QPageSize::A4))
    {
        dlg.m_printDialog = [pdf, size](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(size);
            printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            return true;
        };
    }

private slots:
    void callNumbersAndInventoryRuns()
    {
        TestMessageBoxes boxes;
        auto dlg = Dialog();
        // The group starts unticked: no call numbers are read.
        QCOMPARE(dlg->m_callNumberCombo->count(), 0);
        QVERIFY(!dlg->m_callNumberCombo->isEnabled());
        dlg->m_inventoryGroup->CheckBox()->click();
        QCOMPARE(dlg->m_callNumberCombo->count(), 3);
        QStringList items;
        for (int i = 0; i < dlg->m_callNumberCombo->count(); ++i)
            items << dlg->m_callNumberCombo->itemText(i);
        QCOMPARE(items, (QStringList{"", "II 55", "III 1"}));
        QCOMPARE(dlg->m_inventory->text(), QStringLiteral("41"));
        dlg->m_callNumberCombo->setCurrentIndex(1);
        QCOMPARE(dlg->m_inventory->text(), QStringLiteral("1A-3A, 5A, 7B"));
        QCOMPARE(dlg->m_inventory->palette().color(QPalette::Base), QColor(Qt::green));

        // A text longer than the bottom line allows is shown in red.
        m_opis->ukd = QString(40, '5');
        dlg->m_callNumberCombo->setCurrentIndex(0);
        dlg->m_callNumberCombo->setCurrentIndex(1);
        QCOMPARE(dlg->m_inventory->palette().color(QPalette::Base), QColor(Qt::red));

        // Cleared: the edit and the combo are emptied.
        dlg->m_inventoryGroup->CheckBox()->click();
        QCOMPARE(dlg->m_callNumberCombo->count(), 0);
        QCOMPARE(dlg->m_inventory->text(), QString());
        QCOMPARE(boxes.count(), 0);
    }

    void cardsInThePreview()
    {
        TestMessageBoxes boxes;
        auto dlg = Dialog();
        dlg->show();
        // Default settings: main heading, two other formal headings, one subject heading.
        QCOMPARE(dlg->m_total->text(), QStringLiteral("4"));
        QCOMPARE(dlg->m_cardNo->text(), QStringLiteral("1"));
        QCOMPARE(dlg->Cards().at(0).heading, QStringLiteral("Mickiewicz, Adam"));
        QCOMPARE(dlg->Cards().at(3).heading, QStringLiteral("Poezja polska"));
        QVERIFY(dlg->m_callNumbers->isHidden());
        QVERIFY(!dlg->m_inventoryGroup->isHidden());
        QVERIFY(InkedPixels(dlg->m_preview) > 500);

        // Changed on the settings page, the cards are built again when the preview comes back.
        dlg->m_tabs->setCurrentIndex(1);
        dlg->m_otherHeadings->setText("2");
        dlg->m_titleCards->setText("1");
        dlg->m_tabs->setCurrentIndex(0);
        QCOMPARE(dlg->m_total->text(), QStringLiteral("7"));
        QCOMPARE(dlg->Cards().last().heading, QStringLiteral("Pan Tadeusz"));
        dlg->m_cardNo->setValue(7);
        QCOMPARE(dlg->m_cardNo->text(), QStringLiteral("7"));
        dlg->m_cardNo->setValue(9);   // beyond the count
        QCOMPARE(dlg->m_cardNo->value(), 7);

        // No cards at all: "Całość" and "Nr Karty" 0, an empty preview, nothing printed.
        dlg->m_tabs->setCurrentIndex(1);
        for (CVEYEdit* e : {dlg->m_mainHeading, dlg->m_otherHeadings, dlg->m_subjectHeadings, dlg->m_titleCards})
            e->setText("0");
        dlg->m_tabs->setCurrentIndex(0);
        QCOMPARE(dlg->m_total->text(), QStringLiteral("0"));
        QCOMPARE(dlg->m_cardNo->text(), QStringLiteral("0"));
        QCOMPARE(InkedPixels(dlg->m_preview), 0);
        int dialogs = 0;
        dlg->m_printDialog = [&dialogs](QPrinter&) { ++dialogs; return true; };
        dlg->OnPrint();
        QCOMPARE(dialogs, 0);
    }

    void printsToPdf()
    {
        TestMessageBoxes boxes;
        auto dlg = Dialog();
        dlg->m_inventoryGroup->CheckBox()->click();
        dlg->m_callNumberCombo->setCurrentIndex(1);
        dlg->m_left->setText("20");
        dlg->m_top->setText("20");
        const QString pdf = m_home.filePath("cards.pdf");
        PrintTo(*dlg, pdf);
        dlg->OnPrint();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dlg->Printer().pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(PdfPages(pdf), 4);   // plain paper: one card a page
        const QString first = PdfText(pdf, 1);
        QVERIFY2(first.contains("Mickiewicz, Adam"), qPrintable(first));
        QVERIFY2(first.contains("II 55"), qPrintable(first));
        QVERIFY2(first.contains("1A-3A, 5A, 7B"), qPrintable(first));
        QVERIFY2(first.contains("821.162.1"), qPrintable(first));
        QVERIFY2(first.contains("Pan Tadeusz"), qPrintable(first));
        QVERIFY2(first.contains("Epopeja narodowa"), qPrintable(first));
        QVERIFY2(PdfText(pdf, 4).contains("Poezja polska"), qPrintable(PdfText(pdf, 4)));

        // Without annotations, on perforated paper four cards a sheet, portrait (a sheet of four cards is
        // longer than A4).
        dlg->m_annotations->setChecked(false);
        dlg->m_perforated->setChecked(true);
        QVERIFY(dlg->m_perSheet->isEnabled());
        dlg->m_perSheet->setValue(4);
        dlg->m_mainHeading->setText("6");
        dlg->m_portrait->setChecked(true);
        dlg->m_top->setText("10");
        const QString pdf2 = m_home.filePath("perforated.pdf");
        PrintTo(*dlg, pdf2, QPageSize(QSizeF(210, 320), QPageSize::Millimeter));
        dlg->OnPrint();
        QCOMPARE(dlg->Cards().size(), 9);
        QCOMPARE(PdfPages(pdf2), 3);   // 4, 4 and 1 cards
        QCOMPARE(dlg->Printer().pageLayout().orientation(), QPageLayout::Portrait);
        const QString sheet = PdfText(pdf2, 1);
        QCOMPARE(sheet.count("1A-3A, 5A, 7B"), 4);
        QVERIFY(!sheet.contains("Epopeja narodowa"));
        // A cut line above each card and below the last.
        const qsizetype cutLines =
            sheet.count(QRegularExpression("^ *(\\. +){10,}\\. *$", QRegularExpression::MultilineOption));
        QVERIFY2(cutLines == 5, qPrintable(sheet));
        QCOMPARE(PdfText(pdf2, 3).count("1A-3A, 5A, 7B"), 1);
        QCOMPARE(boxes.count(), 0);
    }

    void printerFailures()
    {
        TestMessageBoxes boxes;
        auto dlg = Dialog();
        // A PDF file that cannot be written: the printer's device cannot be opened.
        dlg->m_printDialog = [this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_home.filePath("no/such/folder/cards.pdf"));
            return true;
        };
        dlg->OnPrint();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Wystąpił błąd alokacji kontekstu drukarki !")});
        // Cancel prints nothing and says nothing.
        boxes.clear();
        dlg->m_printDialog = [](QPrinter&) { return false; };
        dlg->OnPrint();
        QCOMPARE(boxes.count(), 0);
    }

    // On a machine without a printer the print dialog ("Drukowanie") offers a PDF file, chosen at first
    // and named in the user's documents folder; its print button ("Wydrukuj") writes the cards there.
    // The dialog says nothing was printed where OK leaves neither a printer nor a file.
    void withoutPrinterCardsGoToAPdfFile()
    {
        if (PrintDialogAnswer::MachineHasPrinter())
            QSKIP("this machine has a printer");
        TestMessageBoxes boxes;
        auto dlg = Dialog();
        PrintDialogAnswer user;
        user.Run([&] { dlg->OnPrint(); });
        QVERIFY(user.pressed);
        QVERIFY2(user.others.isEmpty(), qPrintable(user.others.join(QLatin1Char('\n'))));
        const QString offered = user.offered;
        QCOMPARE(offered, user.Documents() + QStringLiteral("/Karty katalogowe.pdf"));
        QVERIFY2(QFileInfo::exists(offered), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QVERIFY(PdfText(offered).contains(QStringLiteral("Pan Tadeusz")));
        // The user is told where the cards went.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Wydruk zapisano w pliku PDF:\n") + offered});
        boxes.clear();

        // A PDF file without a name (chosen otherwise than in the dialog): nothing is printed, and the
        // user is told why.
        dlg->m_printDialog = [](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString());
            return true;
        };
        QVERIFY(QFile::remove(offered));
        dlg->OnPrint();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Nie wydrukowano: nie podano nazwy pliku PDF.")});
        QVERIFY(QDir(user.Documents()).isEmpty());
    }

    // The same window printed twice to a PDF file: the second printout is offered a file of its own, and the
    // first one's file keeps the cards it holds.
    void secondPdfPrintoutTakesAFileOfItsOwn()
    {
        if (PrintDialogAnswer::MachineHasPrinter())
            QSKIP("this machine has a printer");
        TestMessageBoxes boxes;
        auto dlg = Dialog();
        PrintDialogAnswer user;
        QStringList offered;
        for (int i = 0; i < 2; ++i) {
            user.pressed = false;
            user.Run([&] { dlg->OnPrint(); });
            QVERIFY(user.pressed);
            QVERIFY2(user.others.isEmpty(), qPrintable(user.others.join(QLatin1Char('\n'))));
            offered << user.offered;
        }
        QCOMPARE(offered, (QStringList{user.Documents() + QStringLiteral("/Karty katalogowe.pdf"),
                                       user.Documents() + QStringLiteral("/Karty katalogowe (2).pdf")}));
        for (const QString& file : offered)
            QVERIFY2(PdfText(file).contains(QStringLiteral("Pan Tadeusz")), qPrintable(file));
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("Wydruk zapisano w pliku PDF:\n") + offered.first(),
                                             QStringLiteral("Wydruk zapisano w pliku PDF:\n") + offered.last()}));
    }

    void printerSetupTakesTheOrientation()
    {
        auto dlg = Dialog();
        QVERIFY(dlg->m_landscape->isChecked());
        dlg->m_pageSetupDialog = [](QPrinter& printer) {
            printer.setPageOrientation(QPageLayout::Portrait);
            return true;
        };
        dlg->OnPrinterSetup();
        QVERIFY(dlg->m_portrait->isChecked());
        dlg->m_pageSetupDialog = [](QPrinter& printer) {
            printer.setPageOrientation(QPageLayout::Landscape);
            return false;
        };
        dlg->OnPrinterSetup();
        QVERIFY(dlg->m_portrait->isChecked());
    }

    // A periodical prints its own call number; the group of copies' call numbers is hidden.
    void periodicalCallNumber()
    {
        m_opis->typeCode = 70;
        m_opis->callNumber = "Czas. 12";
        m_opis->authors.clear();
        m_opis->subjects.clear();
        VeyApp().WriteProfileString("Druk", "DT", "1");
        auto dlg = Dialog();
        QVERIFY(dlg->m_inventoryGroup->isHidden());
        QVERIFY(!dlg->m_callNumbers->isHidden());
        QCOMPARE(dlg->Cards().size(), 1);
        QCOMPARE(dlg->Cards().first().callNumber, QStringLiteral("Czas. 12"));
        dlg->m_callNumbers->setChecked(false);
        dlg->BuildCards();
        QCOMPARE(dlg->Cards().first().callNumber, QString());
    }

    void closeWritesTheSettingsAndRestoresTheDescription()
    {
        auto dlg = Dialog();
        dlg->m_annotations->setChecked(false);
        dlg->m_subjects->setChecked(false);
        dlg->m_left->setText("33");
        dlg->m_perforated->setChecked(true);
        dlg->m_inventoryGroup->CheckBox()->click();
        dlg->BuildCards();
        QVERIFY(!m_opis->cardAnnotation);
        dlg->m_close->click();
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QVERIFY(m_opis->cardAnnotation && m_opis->cardSubjects);
        QCOMPARE(m_opis->cardWidth, 49);
        QVERIFY(m_opis->cardLines.join("\n").contains("Epopeja narodowa"));
        VeyApp().Profile().sync();
        QSettings ini(m_home.filePath(QStringLiteral("VEYLumetra.ini")), QSettings::IniFormat);
        QCOMPARE(ini.value("Druk/ML").toString(), QStringLiteral("33"));
        QCOMPARE(ini.value("Druk/DA").toString(), QStringLiteral("0"));
        QCOMPARE(ini.value("Druk/DP").toString(), QStringLiteral("0"));
        QCOMPARE(ini.value("Druk/PP").toString(), QStringLiteral("1"));
        QCOMPARE(ini.value("Druk/DN").toString(), QStringLiteral("1"));
        QCOMPARE(ini.value("Druk/OR").toString(), QStringLiteral("0"));

        // The next dialog starts from them, with the call numbers read at once.
        auto again = Dialog();
        QCOMPARE(again->m_left->text(), QStringLiteral("33"));
        QVERIFY(!again->m_annotations->isChecked());
        QVERIFY(again->m_perSheet->isEnabled());
        QCOMPARE(again->m_callNumberCombo->count(), 3);
        QCOMPARE(again->Cards().first().bottomLine.trimmed().left(2), QStringLiteral("41"));
    }

    // The entry point of the catalogue windows: each description loaded and shown in turn.
    void entryPointByIds()
    {
        TestMessageBoxes boxes;
        int shown = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&shown] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CCardPrintDlg*>(w); d && d->isVisible()) {
                    ++shown;
                    d->OnClose();
                }
        });
        closer.start(50);
        CCardPrintDlg::PrintCards(nullptr, QList<int>{m_opisId, -1}, Main());
        QCOMPARE(shown, 1);
    }
};

QTEST_MAIN(TestCardPrint)
#include "tst_card_print.moc"
