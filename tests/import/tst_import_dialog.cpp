// The import dialog over a real description bank: its controls before, during and after an import, the
// file choice, the question on cancel (answered No, then Yes), the file left by the descriptions server,
// and the format dialog.

#include "db/AppContext.h"
#include "import/CImportDlg.h"
#include "import/CImportFormatDlg.h"
#include "import/ImportCodePage.h"
#include "import/FtpImportLists.h"
#include "import/ImportPending.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

// Drives the dialogs against one temporary bank database and one temporary directory, both shared
// by all the slots. The application's bank connection is pointed at that database before the first
// slot, and rows stay there from slot to slot, so the files use distinct record numbers and the
// queries pick rows by them. A test hands the dialog a path through chooseFile or the pending
// entry, then waits in the event loop while the import runs, and compares the controls with the
// rows saved. Qt Test runs the slots in the order of their declaration.
class TestImportDialog : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb::Fresh> m_bank;
    QTemporaryDir m_dir;

    // A file name.txt of records numbered number-0, number-1... (number: the name when not given).
    QString Write(const QString& name, int records, const QString& number = QString())
    {
        QString bytes;
        // Write("okno", 3) gives the numbers okno-0, okno-1 and okno-2; the two-argument arg()
        // fills both places in one pass, so a "%" in the name is not expanded again.
        for (int i = 0; i < records; ++i)
            bytes += QString("001  $a%1-%2\n245  $aTytuł %2 opisu importowanego w oknie dialogowym\n650  $aHasło %2\n")
                         .arg(number.isEmpty() ? name : number, QString::number(i));
        const QString path = m_dir.filePath(name + ".txt");
        // The file is closed, and its buffer written out, when f goes out of scope, before the
        // caller hands the path to a dialog.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(ImportCodePage::EncodeCp1250(bytes));
        return path;
    }
    int I(const QString& sql) { return m_bank->scalar(sql).toInt(); }
    static void WaitIdle(CImportDlg& dlg)
    {
        // The comma operator calls Refresh before each check, so the wait doesn't depend on the
        // dialog's timer. The button's text is checked as well as Busy, because it reads "&Anuluj"
        // during an import.
        QTRY_VERIFY_WITH_TIMEOUT((dlg.Refresh(), !dlg.Busy() && dlg.CloseButton()->text() == "&Zamknij"), 30000);
    }

private slots:
    void initTestCase()
    {
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
        QVERIFY(m_bank->ok());
        VeyApp().m_bankConnection.SetDSN(m_bank->connectionString());
        QVERIFY(VeyApp().m_bankConnection.Open());
    }
    void cleanupTestCase()
    {
        // The connection is closed before the database object it points at is released.
        VeyApp().m_bankConnection.Close();
        m_bank.reset();
    }

    void controlsAndImport()
    {
        // Declared before the dialog, so it is destroyed after it and outlives any box the dialog
        // might still raise.
        TestMessageBoxes boxes;
        CImportDlg dlg;
        QVERIFY(dlg.KindButton(0)->isChecked());
        QVERIFY(dlg.StatementBox()->isChecked() && dlg.StatementBox()->isEnabled());
        // The path field holds a prompt at first, and that text doesn't count as a file to import.
        QVERIFY(!dlg.ImportButton()->isEnabled());
        QCOMPARE(dlg.PathEdit()->text(), QString("Wpisz ścieżkę i nazwę pliku"));
        dlg.KindButton(1)->click();
        QVERIFY(!dlg.StatementBox()->isEnabled());
        dlg.KindButton(0)->click();
        QVERIFY(dlg.StatementBox()->isEnabled());

        // An empty path stands for a file choice given up: it clears the prompt and leaves the
        // import disabled.
        dlg.chooseFile = [] { return QString(); };
        dlg.OnBrowse();
        QVERIFY(dlg.PathEdit()->text().isEmpty());
        QVERIFY(!dlg.ImportButton()->isEnabled());
        const QString path = Write("okno", 3);
        dlg.chooseFile = [path] { return path; };
        dlg.OnBrowse();
        QVERIFY(dlg.ImportButton()->isEnabled());

        dlg.ImportButton()->click();
        QCOMPARE(dlg.CloseButton()->text(), QString("&Anuluj"));
        QVERIFY(!dlg.BrowseButton()->isEnabled() && !dlg.ImportButton()->isEnabled() && !dlg.KindButton(2)->isEnabled());
        QVERIFY(dlg.PathEdit()->isReadOnly());
        WaitIdle(dlg);
        QCOMPARE(dlg.Label()->text(), QString("Ilość dołączonych opisów:"));
        QCOMPARE(dlg.Counter()->text(), QString("3"));
        QVERIFY(dlg.CloseButton()->isEnabled() && dlg.BrowseButton()->isEnabled() && !dlg.PathEdit()->isReadOnly());
        QVERIFY(!dlg.ImportButton()->isEnabled());
        QCOMPARE(I("SELECT count(*) FROM OPIS WHERE OPIS_NUMER LIKE 'okno-%'"), 3);
        // This counts the whole table, one row for each record's 650 field, so no earlier slot may
        // add rows to it.
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), 3);
        QCOMPARE(boxes.count(), 0);
    }

    // The page the file is read in: recognised unless the user chooses one, which holds for the import
    // and goes back to the choice only with the dialog's controls.
    void pageChosenForTheFile()
    {
        TestMessageBoxes boxes;
        const QString path = m_dir.filePath("strona.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Byte B9 is "š" in ISO-8859-2 but "ą" in Windows 1250, so the title shows which page was
        // used. The literal is split because "e" would otherwise be read as another hex digit.
        f.write("001  $astrona-1\n245  $aHa\xB9" "ek\n"); // "Hašek" in ISO-8859-2
        // Closed here because f lives until the end of the slot, and buffered bytes might not
        // reach the import.
        f.close();
        CImportDlg dlg;
        QCOMPARE(dlg.PageBox()->currentText(), QString("rozpoznaj z pliku"));
        dlg.PageBox()->setCurrentIndex(dlg.PageBox()->findData(int(ImportCodePage::Iso88592)));
        dlg.chooseFile = [path] { return path; };
        dlg.OnBrowse();
        dlg.ImportButton()->click();
        QVERIFY(!dlg.PageBox()->isEnabled());
        WaitIdle(dlg);
        QVERIFY(dlg.PageBox()->isEnabled());
        QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = 'strona-1'"), QString("Hašek"));
        QCOMPARE(dlg.SecondCounter()->text(), QString("ISO-8859-2"));
        QCOMPARE(boxes.count(), 0);
    }

    void cancelAnsweredNoThenYes()
    {
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDNO);
        boxes.queueAnswer(Vey::IDYES);
        CImportDlg dlg;
        // Enough records to keep the import running through both questions.
        const QString path = Write("duzy", 3000);
        dlg.chooseFile = [path] { return path; };
        dlg.OnBrowse();
        dlg.OnImport();
        dlg.reject();
        // The question may come after reject() returns, so the test waits for the box count.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 20000);
        QCOMPARE(boxes.texts().first(), QString("Czy przerwać import?       "));
        QVERIFY(dlg.Busy());
        dlg.reject();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 2, 20000);
        WaitIdle(dlg);
        QCOMPARE(dlg.Progress().stopped.load(), 1);
        QVERIFY(dlg.isVisible() || !dlg.result());
        // Records saved before the stop may stay; only a full 3000 would mean that the cancel had
        // no effect.
        const int saved = I("SELECT count(*) FROM OPIS WHERE OPIS_NUMER LIKE 'duzy-%'");
        QVERIFY2(saved < 3000, qPrintable(QString::number(saved)));
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // The file the descriptions server's window hands over is imported at once and noted under its whole
    // name, also a name longer than 50 characters: the window then sees it as imported (it is not offered
    // again among the files not imported).
    void pendingFileStartsAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::newRow("short name") << QStringLiteral("serwer") << QStringLiteral("serwer");
        // The separate number keeps the record numbers short (dlugi-0, dlugi-1) while the file
        // name has 71 characters with its extension.
        QTest::newRow("name longer than 50 characters") << QStringLiteral("ciok_opisy_ksiazek_dla_szkol_podstawowych_i_srednich_czesc_pierwsza")
                                               << QStringLiteral("dlugi");
    }
    void pendingFileStartsAtOnce()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        TestMessageBoxes boxes;
        const QString path = Write(name, 2, number);
        const QString fileName = QFileInfo(path).fileName();
        FtpImport::Lists lists(&VeyApp().m_bankConnection, m_dir.path());
        const QList<FtpEntry> here{{fileName, QFileInfo(path).size()}};
        QVERIFY(!lists.WasImported(fileName, -1));
        // Set before the dialog exists; the dialog empties it when it takes the file over.
        ImportPending().descriptionsFile = path;
        CImportDlg dlg;
        dlg.Timer().setInterval(50);
        dlg.show();
        QTRY_VERIFY(ImportPending().descriptionsFile.isEmpty());
        // Unlike WaitIdle, this doesn't call Refresh: the dialog has to reach its closing screen
        // by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.Busy() && dlg.CloseButton()->text() == "&Zamknij", 30000);
        QCOMPARE(dlg.PathEdit()->text(), path);
        QCOMPARE(I(QStringLiteral("SELECT count(*) FROM OPIS WHERE OPIS_NUMER LIKE '%1-%'").arg(number)), 2);
        // Joining the names found checks two things at once: a shortened name or a second row
        // would both differ from fileName.
        QCOMPARE(m_bank->scalar("SELECT string_agg(FTP_NAME, '|') FROM FTP_LIST WHERE FTP_NAME LIKE '" + name + "%'"), fileName);
        QVERIFY(lists.WasImported(fileName, -1));
        QCOMPARE(lists.NotImported(here).size(), 0);
        dlg.reject();
    }

    void formatDialog()
    {
        CImportFormatDlg dlg;
        QVERIFY(!dlg.YesButton()->isEnabled());
        // No format is chosen beforehand: -1 means none, and the Yes button stays disabled until
        // one is picked.
        QCOMPARE(dlg.Choice(), -1);
        dlg.FormatButton(2)->click();
        QVERIFY(dlg.YesButton()->isEnabled());
        QCOMPARE(dlg.Choice(), 2);
        QVERIFY(dlg.Text().startsWith("Program nie rozpoznał formatu importowanych danych. Określ format danych źródłowych:"));
    }
};

QTEST_MAIN(TestImportDialog)
#include "tst_import_dialog.moc"
