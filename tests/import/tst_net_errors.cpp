// What the librarian reads when a transfer from the descriptions server fails: a Polish sentence for each
// kind of failure, with the network library's own text kept below as the detail; and a real refused
// connection on 127.0.0.1 told that way by the server listing.
#include "import/FtpImportLists.h"
#include "import/NetErrors.h"

#include <QTcpServer>
#include <QtTest>

#include <curl/curl.h>

class TestNetErrors : public QObject {
    Q_OBJECT
private slots:
    void sentences_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("sentence");
        // A name that does not resolve: with no network link at all the internet is missing, with one the
        // name is likely mistyped.
        QTest::newRow("no such server name, no network") << int(CURLE_COULDNT_RESOLVE_HOST + 1000)
                                             << "Nie można określić nazwy serwera lub adresu\r\n(prawdopodobnie brak połączenia z internetem)";
        QTest::newRow("no such server name") << int(CURLE_COULDNT_RESOLVE_HOST)
                                             << "Nie można określić nazwy serwera lub adresu\r\n(prawdopodobnie nazwa serwera "
                                                "jest błędna: sprawdź ją w ustawieniach konta serwera)";
        QTest::newRow("nobody on the port") << int(CURLE_COULDNT_CONNECT)
                                            << "Serwer odmówił połączenia: sprawdź adres i port serwera (serwer może też być wyłączony).";
        QTest::newRow("no answer in time") << int(CURLE_OPERATION_TIMEDOUT)
                                           << "Limit czasu operacji został przekroczony\r\n(prawdopodobnie brak połączenia z internetem\r\nlub problemy na łączach)";
        QTest::newRow("login refused") << int(CURLE_LOGIN_DENIED)
                                       << "Zabroniono żądania logowania\r\n(serwer opisów może być niedostępny)";
        QTest::newRow("folder refused") << int(CURLE_REMOTE_ACCESS_DENIED)
                                        << "Serwer odmówił dostępu do katalogu lub pliku: sprawdź uprawnienia konta serwera.";
        QTest::newRow("certificate") << int(CURLE_PEER_FAILED_VERIFICATION)
                                     << "Certyfikat serwera nie został potwierdzony: połączenie szyfrowane (TLS) nie jest bezpieczne i zostało przerwane.";
        QTest::newRow("TLS handshake") << int(CURLE_SSL_CONNECT_ERROR)
                                       << "Nie udało się nawiązać szyfrowanego połączenia (TLS) z serwerem.";
        QTest::newRow("link reset") << int(CURLE_RECV_ERROR)
                                    << "Połączenie z serwerem zostało przerwane: problemy na łączach lub serwer zakończył połączenie.";
        QTest::newRow("data connection") << int(CURLE_FTP_PORT_FAILED)
                                         << "Nie udało się otworzyć połączenia danych z serwerem FTP: spróbuj zmienić tryb połączenia (pasywny lub aktywny) w ustawieniach konta serwera.";
        QTest::newRow("any other") << int(CURLE_BAD_CONTENT_ENCODING) << "Błąd połączenia z serwerem (kod 61).";
    }
    void sentences()
    {
        QFETCH(int, code);
        QFETCH(QString, sentence);
        const bool network = code < 1000; // 1000 added: a computer with no network link
        code %= 1000;
        const auto saved = NetErrors::NetworkPresent();
        NetErrors::NetworkPresent() = [network] { return network; };
        const QString detail = QStringLiteral("Recv failure: Connection reset by peer");
        const QString told = FtpImport::ErrorWithHint(code, detail);
        NetErrors::NetworkPresent() = saved;
        QCOMPARE(told, sentence + QStringLiteral("\r\nSzczegóły: ") + detail);
    }

    // A closed port: the listing's error tells a wrong server or port, the library's text below it.
    void refusedConnectionListed()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        FtpAccount account;
        account.server = QStringLiteral("127.0.0.1:%1").arg(port);
        account.timeoutSeconds = 5;
        const FtpImport::Listing listing = FtpImport::ListServer(account);
        QVERIFY(listing.failed);
        QCOMPARE(listing.errors.size(), 1);
        const QStringList lines = listing.errors.first().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("Serwer odmówił połączenia: sprawdź adres i port serwera (serwer może też być wyłączony)."));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("Szczegóły: ")) && lines.value(1).contains(QString::number(port)),
                 qPrintable(listing.errors.first()));
    }
};

QTEST_GUILESS_MAIN(TestNetErrors)
#include "tst_net_errors.moc"
