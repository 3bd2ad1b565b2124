// The window of the import from the descriptions server against a real vsftpd and a real bank: the
// listing reaches the server list through the timer, files already imported or downloaded are hidden,
// a download offers the import and rebuilds the lists, an earlier downloaded file is handed to the
// import dialog, and the server settings keep the password protected in the INI file; the account dialog
// stores what the librarian types and tests the connection against the server.

#include "db/AppContext.h"
#include "db/VeySecret.h"
#include "import/CFtpAccountDlg.h"
#include "import/CInternetImportDlg.h"
#include "import/ImportPending.h"
#include "tests/import/FtpTestServer.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

namespace {

QStringList Items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

class TestFtpWindow : public QObject {
    Q_OBJECT

    FtpTestServer m_server;
    std::unique_ptr<TestDb::Fresh> m_bank;
    QTemporaryDir m_config;

    FtpImport::ServerSettings Settings() const
    {
        FtpImport::ServerSettings s;
        s.server = m_server.Address();
        s.user = QStringLiteral("anonymous");
        s.collectionsPage = QStringLiteral("http://127.0.0.1/zbiory.html");
        return s;
    }

private slots:
    void initTestCase()
    {
        m_server.Put(QStringLiteral("opisy/ciok0001.txt"), "first\r\n");
        m_server.Put(QStringLiteral("opisy/ciok0002.txt"), "second file\r\n");
        m_server.Put(QStringLiteral("opisy/ciok0003.txt"), "third file, longer\r\n");
        m_server.Put(QStringLiteral("hos/hos050623.txt"), "dictionary\r\n");
        m_server.Put(QStringLiteral("opisy/ciok0009.txt"), QByteArray(8 * 1024 * 1024, 'x'));
        QVERIFY2(m_server.Start(), "vsftpd did not start");
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
        QVERIFY(m_bank->ok());
        QVERIFY(m_bank->exec(QStringLiteral(
            "INSERT INTO FTP_LIST (FTP_SIZE, FTP_NAME, FTP_DATA, FTP_RODZAJ) VALUES (7, 'ciok0001.txt', '2026-12-01', 0)")));
        VeyApp().SetProfilePath(m_config.filePath(QStringLiteral("VEYLumetra.ini")));
        VeySecret::SetKeyFilePath(m_config.filePath(QStringLiteral("key")));
    }
    void cleanupTestCase() { m_bank.reset(); }

    void declinedConnectionClosesAtOnce()
    {
        QTemporaryDir local;
        CInternetImportDlg dlg(nullptr, &m_bank->connection(), local.path(), Settings());
        dlg.chooseMode = [] { return 0; };
        QVERIFY(!dlg.Open());
        QVERIFY(!dlg.ListingRunning());
    }

    void listingDownloadAndImportOffer()
    {
        QTemporaryDir local;
        QFile here(local.filePath(QStringLiteral("ciok0002.txt")));
        QVERIFY(here.open(QIODevice::WriteOnly));
        here.write("second file\r\n");
        here.close();

        TestMessageBoxes boxes;
        CInternetImportDlg dlg(nullptr, &m_bank->connection(), local.path(), Settings());
        dlg.chooseMode = [] { return 1; };
        QVERIFY(dlg.Open());
        // The local list shows the file downloaded earlier.
        QCOMPARE(Items(dlg.LocalList()), QStringList{"ciok0002.txt"});
        QTRY_COMPARE_WITH_TIMEOUT(dlg.Status()->text(), QStringLiteral("Lista plików załadowana."), 10000);
        // ciok0001 is imported (name and size in FTP_LIST), ciok0002 is here: only the new file is shown.
        QCOMPARE(Items(dlg.ServerList()), QStringList({"ciok0003.txt", "ciok0009.txt"}));
        QCOMPARE(dlg.SizeLabel()->text(), QStringLiteral("Rozmiar pliku: 20 bajtów"));
        QVERIFY(dlg.HideImported()->isEnabled() && dlg.HideDownloaded()->isEnabled());
        dlg.HideImported()->click();
        QCOMPARE(Items(dlg.ServerList()), QStringList({"ciok0001.txt", "ciok0003.txt", "ciok0009.txt"}));
        dlg.HideDownloaded()->click();
        QCOMPARE(Items(dlg.ServerList()), QStringList({"ciok0001.txt", "ciok0002.txt", "ciok0003.txt", "ciok0009.txt"}));
        dlg.HideImported()->click();
        dlg.HideDownloaded()->click();
        QCOMPARE(dlg.DictionaryDate()->text(), QString());

        // Downloading the new file; the import offered afterwards is declined, and the lists are rebuilt.
        QVERIFY(dlg.OkButton()->isEnabled());
        QCOMPARE(dlg.OkButton()->text(), QStringLiteral("&Pobierz"));
        boxes.queueAnswer(Vey::IDNO);
        dlg.OkButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.anyContains(QStringLiteral("Czy chcesz zaimportować pobrane opisy?")), 10000);
        QCOMPARE(dlg.Status()->text(), QStringLiteral("Pobieranie zakończone."));
        QVERIFY(!dlg.ImportChosen());
        QCOMPARE(ImportPending().descriptionsFile, local.filePath(QStringLiteral("ciok0003.txt")));
        QCOMPARE(Items(dlg.ServerList()), QStringList{"ciok0009.txt"});
        QCOMPARE(Items(dlg.LocalList()), QStringList({"ciok0002.txt", "ciok0003.txt"}));
        QCOMPARE(dlg.CancelButton()->text(), QStringLiteral("&Zamknij"));

        // The dictionary kind shows its date and marks it new.
        dlg.KindCombo()->setCurrentIndex(1);
        dlg.OnKind(1);
        QCOMPARE(dlg.DictionaryDate()->text(), QStringLiteral("2005-06-23"));
        QVERIFY(!dlg.NewDictionaryMark()->isHidden());
        QVERIFY(dlg.OkButton()->isEnabled());
        dlg.OnKind(0);

        // An earlier downloaded file goes to the import dialog.
        dlg.SourceButton(1)->click();
        QCOMPARE(dlg.OkButton()->text(), QStringLiteral("&Importuj"));
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        dlg.OkButton()->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Czy chcesz zaimportować pobrane opisy?       ")});
        QVERIFY(dlg.ImportChosen());
        QCOMPARE(ImportPending().descriptionsFile, local.filePath(QStringLiteral("ciok0002.txt")));
    }

    // The dictionary: downloaded and offered; fetched again it is already here, and declining the offer
    // drops the pending file.
    void dictionaryDownloadIsOffered()
    {
        QTemporaryDir local;
        for (int round = 0; round < 2; ++round) {
            TestMessageBoxes boxes;
            CInternetImportDlg dlg(nullptr, &m_bank->connection(), local.path(), Settings());
            dlg.chooseMode = [] { return 1; };
            QVERIFY(dlg.Open());
            QTRY_COMPARE_WITH_TIMEOUT(dlg.Status()->text(), QStringLiteral("Lista plików załadowana."), 10000);
            dlg.OnKind(1);
            QCOMPARE(dlg.NewDictionaryMark()->isHidden(), round == 1);
            boxes.queueAnswer(round == 0 ? Vey::IDYES : Vey::IDNO);
            dlg.OkButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(boxes.count() == 1, 10000);
            if (round == 0) {
                QCOMPARE(boxes.texts().first(), QStringLiteral("Czy chcesz zaimportować pobrany słownik?       "));
                QVERIFY(dlg.ImportChosen());
                QCOMPARE(ImportPending().dictionaryFile, local.filePath(QStringLiteral("hos050623.txt")));
            } else {
                QCOMPARE(boxes.texts().first(), QStringLiteral("Ta wersja słownika znajduje się już na dysku lokalnym.\r\n"
                                                               "Czy chcesz zaimportować słownik?"));
                QVERIFY(!dlg.ImportChosen());
                QVERIFY(ImportPending().dictionaryFile.isEmpty());
            }
        }
    }

    // Cancel while downloading only asks the worker; closing the window then ends the worker, answers
    // its question itself and leaves no partial file.
    void closingWhileDownloading()
    {
        QTemporaryDir local;
        TestMessageBoxes boxes;
        {
            CInternetImportDlg dlg(nullptr, &m_bank->connection(), local.path(), Settings());
            dlg.chooseMode = [] { return 1; };
            QVERIFY(dlg.Open());
            QTRY_COMPARE_WITH_TIMEOUT(dlg.Status()->text(), QStringLiteral("Lista plików załadowana."), 10000);
            dlg.ServerList()->setCurrentIndex(dlg.ServerList()->findText(QStringLiteral("ciok0009.txt")));
            dlg.OkButton()->click();
            QVERIFY(dlg.Downloader().Running());
            dlg.reject();
        }
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!QFile::exists(local.filePath(QStringLiteral("ciok0009.txt"))));
    }

    void failedListingLeavesTheServerListOff()
    {
        QTemporaryDir local;
        TestMessageBoxes boxes;
        FtpImport::ServerSettings s = Settings();
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        s.server = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        CInternetImportDlg dlg(nullptr, &m_bank->connection(), local.path(), s);
        dlg.chooseMode = [] { return 2; };
        QVERIFY(dlg.Open());
        QTRY_COMPARE_WITH_TIMEOUT(dlg.Status()->text(), QStringLiteral("Pobieranie listy nie powiodło się."), 10000);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!dlg.ServerList()->isEnabled());
        QVERIFY(!dlg.KindCombo()->isEnabled());
        QVERIFY(dlg.SourceButton(1)->isEnabled());
        QVERIFY(!dlg.OkButton()->isEnabled());
    }

    // The account's password never stays in clear in the INI file.
    void passwordIsKeptProtected()
    {
        FtpImport::ServerSettings s = Settings();
        s.password = QStringLiteral("tajne-hasło");
        QVERIFY(FtpImport::WriteServerSettings(s));
        VeyApp().Profile().sync();
        QFile ini(m_config.filePath(QStringLiteral("VEYLumetra.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        ini.close();
        QVERIFY(!text.contains("tajne"));
        QCOMPARE(FtpImport::ReadServerSettings().password, s.password);

        // A password typed in clear is written back protected on the first reading.
        VeyApp().WriteProfileString(QStringLiteral("FTP"), QStringLiteral("Haslo"), QStringLiteral("jawne"));
        QCOMPARE(FtpImport::ReadServerSettings().password, QStringLiteral("jawne"));
        QVERIFY(VeySecret::IsProtected(VeyApp().GetProfileString(QStringLiteral("FTP"), QStringLiteral("Haslo"))));
    }

    // The account dialog: what is typed is stored (the password protected only) and read back the next
    // time; "Test połączenia" lists the server with the values typed, a wrong port says it failed.
    void accountDialogStoresAndTestsTheAccount()
    {
        QString host;
        int port = 0;
        FtpImport::SplitServer(m_server.Address(), host, port);
        {
            CFtpAccountDlg dlg;
            dlg.m_server->setText(host);
            dlg.m_port->setValue(port);
            dlg.m_user->setText(QStringLiteral("anonymous"));
            dlg.m_password->setText(QStringLiteral("sekret-konta"));
            TestMessageBoxes boxes;
            const FtpImport::ConnectionTest test = dlg.OnTest();
            QVERIFY2(test.ok, qPrintable(test.text));
            QCOMPARE(boxes.count(), 1);
            QVERIFY2(boxes.anyContains(QStringLiteral("Pliki opisów na serwerze: 4.")), qPrintable(boxes.texts().join('|')));
            dlg.accept();
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        VeyApp().Profile().sync();
        QFile ini(m_config.filePath(QStringLiteral("VEYLumetra.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains("sekret-konta"));
        const FtpImport::ServerSettings stored = FtpImport::ReadServerSettings();
        QCOMPARE(stored.server, m_server.Address());
        QCOMPARE(stored.user, QStringLiteral("anonymous"));
        QCOMPARE(stored.password, QStringLiteral("sekret-konta"));

        CFtpAccountDlg again;
        QCOMPARE(again.m_server->text(), host);
        QCOMPARE(again.m_port->value(), port);
        QCOMPARE(again.m_password->text(), QStringLiteral("sekret-konta"));
        QCOMPARE(again.m_password->echoMode(), QLineEdit::Password);
        again.m_port->setValue(port == 1 ? 2 : 1);
        TestMessageBoxes boxes;
        QVERIFY(!again.OnTest().ok);
        QVERIFY(boxes.anyContains(QStringLiteral("Nie udało się połączyć z serwerem.")));
        // Why, in Polish; the transfer library's own English words only as the detail of the last line.
        const QStringList lines = boxes.texts().value(0).split(QStringLiteral("\r\n"));
        QVERIFY2(lines.size() >= 3 && lines.value(1).startsWith(QStringLiteral("Serwer odmówił połączenia")) &&
                     lines.last().startsWith(QStringLiteral("Szczegóły: ")),
                 qPrintable(boxes.texts().join('|')));
        for (int i = 0; i + 1 < lines.size(); ++i)
            QVERIFY2(!lines.at(i).contains(QStringLiteral("connect"), Qt::CaseInsensitive), qPrintable(lines.at(i)));
    }

    void serverAddressWithAndWithoutPort_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("joined");
        QTest::newRow("no port") << "ftp.example.pl" << "ftp.example.pl" << 21 << "ftp.example.pl";
        QTest::newRow("port") << " 10.1.2.3:2121 " << "10.1.2.3" << 2121 << "10.1.2.3:2121";
        QTest::newRow("port 21 left out") << "serwer:21" << "serwer" << 21 << "serwer";
        QTest::newRow("not a port") << "serwer:abc" << "serwer:abc" << 21 << "serwer:abc";
    }
    void serverAddressWithAndWithoutPort()
    {
        QFETCH(QString, server);
        QString host;
        int port = 0;
        FtpImport::SplitServer(server, host, port);
        QTEST(host, "host");
        QTEST(port, "port");
        QTEST(FtpImport::JoinServer(host, port), "joined");
    }
};

QTEST_MAIN(TestFtpWindow)
#include "tst_ftp_window.moc"
