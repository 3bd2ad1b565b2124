// An ISO 2709 file through the main window's import command: the reading module, the record converter
// and the import engine that the import installs into the shell's hooks, into a real description bank.

#include "app/admin/CIso2709Import.h"
#include "app/frame/ImportWiring.h"
#include "app/frame/MainFrameServices.h"
#include "db/AppContext.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const char* const kMarcXml =
    "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n"
    "<record><leader>00000nam a2200000 a 4500</leader><controlfield tag=\"001\">r1</controlfield>\n"
    "<controlfield tag=\"008\">991231s1834    pl            000 0 pol d</controlfield>\n"
    "<datafield tag=\"020\" ind1=\" \" ind2=\" \"><subfield code=\"a\">9788307033426</subfield></datafield>\n"
    "<datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">Mickiewicz, Adam</subfield></datafield>\n"
    "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Pan Tadeusz /</subfield><subfield code=\"c\">Adam Mickiewicz.</subfield></datafield>\n"
    "<datafield tag=\"264\" ind1=\" \" ind2=\"1\"><subfield code=\"a\">Paryż :</subfield><subfield code=\"b\">Jełowicki,</subfield><subfield code=\"c\">1834.</subfield></datafield>\n"
    "<datafield tag=\"650\" ind1=\" \" ind2=\"4\"><subfield code=\"a\">Szlachta</subfield><subfield code=\"z\">Litwa</subfield></datafield>\n"
    "</record>\n"
    "<record><leader>00000njm a2200000 a 4500</leader>\n"
    "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Mazurki – źdźbło</subfield></datafield>\n"
    "</record>\n"
    "<record><leader>00000nem a2200000 a 4500</leader>\n"
    "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Mapa</subfield></datafield>\n"
    "</record>\n"
    "</collection>\n";

} // namespace

class TestImportIso2709 : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<TestDb::Fresh> m_bank;

private slots:
    void initTestCase()
    {
        QFile xml(m_dir.filePath("r.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(kMarcXml);
        xml.close();
        QProcess dump;
        dump.start("yaz-marcdump", {"-i", "marcxml", "-o", "marc", xml.fileName()});
        QVERIFY(dump.waitForFinished(30000));
        m_file = m_dir.filePath("r.mrc");
        QFile out(m_file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(dump.readAllStandardOutput());
        out.close();
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
        QVERIFY(m_bank->ok());
        VeyApp().m_bankConnection.SetDSN(m_bank->connectionString());
        QVERIFY(VeyApp().m_bankConnection.Open());
        InstallImportServices();
    }
    void cleanupTestCase()
    {
        VeyApp().m_bankConnection.Close();
        m_bank.reset();
    }

    void commandSavesIntoTheBank()
    {
        QVERIFY(FrameServices().importDescriptions);
        TestMessageBoxes boxes;
        // The module's file dialog is answered with the test file.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // The dialog leaves a name field that has the focus as the user typed it: the focus goes
                // first, whether or not the window has been activated by now.
                if (QWidget* focused = dialog->focusWidget())
                    focused->clearFocus();
                dialog->selectFile(m_file);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        answer.start(50);
        RunIso2709Import(nullptr, VEYIMP_PATH);
        answer.stop();
        QCOMPARE(boxes.texts(), QStringList{"Zapisano opisy do banku: 2 z 3.\nNie zapisano rekordów nr: 3."});
        const QString row = m_bank->scalar("SELECT OPIS_TYP || '|' || OPIS_TYTUL || '|' || OPIS_AUTOR || '|' || OPIS_MWYD || '|' || "
                                           "OPIS_WYDAWCA || '|' || OPIS_RWYD || '|' || OPIS_DATA_MOD FROM OPIS WHERE OPIS_TYP = 11");
        QCOMPARE(row, QString("11|Pan Tadeusz|Mickiewicz, Adam|Paryż|Jełowicki|1834|1999-12-31"));
        QCOMPARE(m_bank->scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_TYP = 21"), QString("Mazurki – źdźbło"));
        QCOMPARE(m_bank->scalar("SELECT KIS_TEKST FROM KAT_ISBN"), QString("9788307033426"));
        QCOMPARE(m_bank->scalar("SELECT SKL_TEKST FROM SLOWA_KL"), QString("Szlachta - Litwa"));
        const QString statement = m_bank->scalar("SELECT ZST_ID FROM ZESTAW WHERE ZST_NAZWA LIKE 'ISO-2709 - %'");
        QVERIFY(statement.toInt() > 0);
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = " + statement), QString("2"));
        // Each record got an identifier of its own as its number.
        QCOMPARE(m_bank->scalar("SELECT count(DISTINCT OPIS_NUMER) FROM OPIS WHERE length(OPIS_NUMER) = 36"), QString("2"));
    }
};

QTEST_MAIN(TestImportIso2709)
#include "tst_import_iso2709.moc"
