// The export dialog over a real main database: which choices and buttons are enabled, the file choice
// with its overwrite question, and one export run from the dialog to its end.

#include "db/AppContext.h"
#include "import/CBibExportDlg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// Drives the bibliographic export dialog through its own buttons against a fresh main database.
// The connection opened on the application object in initTestCase serves both tests, which share
// one seeded keyword and no statements. The first test checks how the choices enable and disable
// controls and how an existing target file is handled. The second runs an export and compares the
// file byte for byte, so it relies on the seeded row staying as it is.
class TestBibExportDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb::Fresh> m_db;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        // Emptying ZESTAW is what later gives the "Brak zestawień" entry, and the single SLOWA_KL
        // row is why the export counts exactly 1.
        QVERIFY(m_db->exec(QStringLiteral("DELETE FROM WYST_ZST; DELETE FROM ZESTAW; DELETE FROM SLOWA_KL; "
                                          "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST, SKL_DANE) VALUES "
                                          "(1, 1, '', 'Poezja', E'001  avey2000\\r\\n150  aPoezja\\r\\n')")));
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
    }
    void cleanupTestCase()
    {
        // The connection was opened with this database's connection string, so it is closed before
        // the database object goes.
        VeyApp().m_mainConnection.Close();
        m_db.reset();
    }

    void choicesKeepTheControlsConsistent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plik.txt"));
        CBibExportDlg dlg;
        // Stands in for the file picker. The file does not exist yet, so the first choice raises
        // no overwrite question.
        dlg.chooseFile = [&] { return path; };
        QVERIFY(dlg.KindButton(0)->isChecked());
        QVERIFY(!dlg.ScopeButton(0)->isEnabled());
        QVERIFY(!dlg.KindBox(0)->isEnabled());
        QVERIFY(dlg.noStatements);
        QCOMPARE(dlg.Statements()->currentText(), QStringLiteral("Brak zestawień"));
        QVERIFY(!dlg.ExportButton()->isEnabled());

        dlg.CreateButton()->click();
        QCOMPARE(dlg.PathEdit()->text(), path);
        QVERIFY(dlg.ExportButton()->isEnabled());

        dlg.KindButton(1)->click();
        QVERIFY(dlg.ScopeButton(0)->isEnabled() && dlg.KindBox(0)->isEnabled());
        QVERIFY(dlg.ExportButton()->isEnabled());
        dlg.KindBox(0)->click(); // no kind left
        QVERIFY(!dlg.ExportButton()->isEnabled());
        dlg.KindBox(6)->click(); // cartographic documents alone
        QVERIFY(dlg.ExportButton()->isEnabled());
        // The path is still set and kind 6 still ticked, yet export is disabled: this scope needs
        // a statement and there is none.
        dlg.ScopeButton(1)->click();
        QVERIFY(!dlg.KindBox(6)->isEnabled());
        QVERIFY(!dlg.Statements()->isEnabled());
        QVERIFY(!dlg.ExportButton()->isEnabled());

        // An existing file: No (the default button, Enter) clears the path, Yes empties the file.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        TestMessageBoxes boxes;
        dlg.CreateButton()->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Plik ") + path +
                                            QStringLiteral(" już istnieje.\r\nCzy chcesz usunąć całą jego zawartość?")});
        QCOMPARE(Vey::DefaultAnswer(boxes.shown().constFirst().flags), int(Vey::IDNO));
        QVERIFY(dlg.path.isEmpty());
        QCOMPARE(QFileInfo(path).size(), qint64(3));
        // With no answer queued the first question fell to No and "old" kept its 3 bytes; the
        // queued Yes cuts the file to 0.
        boxes.queueAnswer(Vey::IDYES);
        dlg.CreateButton()->click();
        QCOMPARE(dlg.path, path);
        QCOMPARE(QFileInfo(path).size(), qint64(0));
    }

    void exportRunsToItsEnd()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hasla.txt"));
        CBibExportDlg dlg;
        // Fixed here because it ends up as $b in the expected 997 line.
        dlg.Engine().databaseVersionText = QStringLiteral("2.27");
        dlg.chooseFile = [&] { return path; };
        dlg.CreateButton()->click();
        dlg.ExportButton()->click();
        QCOMPARE(dlg.CancelButton()->text(), QStringLiteral("&Anuluj"));
        QVERIFY(!dlg.CreateButton()->isEnabled());
        // The run continues while this wait processes events; the button's return to "&Zamknij"
        // marks the end.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.CancelButton()->text(), QStringLiteral("&Zamknij"), 10000);
        QCOMPARE(dlg.Count()->text(), QStringLiteral("1"));
        // The path is cleared after a run, so another export needs a new file choice.
        QVERIFY(dlg.path.isEmpty());
        QVERIFY(!dlg.ExportButton()->isEnabled());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The stored 001 value is replaced on export, while field 150 keeps its text.
        QCOMPARE(f.readAll(), QByteArray("\r\n001  $avvey-1\r\n150  $aPoezja\r\n997  $a16.00.8 $b2.27\r\n"));
    }
};

QTEST_MAIN(TestBibExportDialog)
#include "tst_bib_export_dialog.moc"
