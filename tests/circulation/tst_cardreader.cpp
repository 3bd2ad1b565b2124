// The card-reader thread against a real card service: pcscd with a virtual reader, a virtual
// contactless card inserted; the readers list opens the loan card of the card's reader.
#include "CircFixture.h"
#include "circulation/CCardLibrary.h"
#include "circulation/CLstCzyt.h"
#include "circulation/CVEYRFIDThread.h"
#include "tests/support/TestMessageBoxes.h"

#include <QProcess>

class TestCardReader : public QObject {
    Q_OBJECT
    CircFixture f;
    QProcess peer;

    bool Command(const QByteArray& line, const QByteArray& answer)
    {
        peer.write(line + "\n");
        while (!peer.canReadLine())
            if (!peer.waitForReadyRead(10000))
                return false;
        return peer.readLine().trimmed() == answer;
    }

private slots:
    void init()
    {
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start("bash", {CARD_PEER_SCRIPT, VEYSC_FIXTURE_SCRIPT, VEYSC_VCARD});
        QVERIFY(peer.waitForStarted(5000));
        while (!peer.canReadLine() && peer.state() == QProcess::Running)
            peer.waitForReadyRead(20000);
        const QByteArray first = peer.readLine().trimmed();
        if (first.startsWith("skip")) {
            peer.waitForFinished(5000);
            QSKIP(first.constData());
        }
        QCOMPARE(first, QByteArray("ready"));
        QVERIFY(f.setUp());
        f.settings.m_bSockets = 1;
        f.settings.m_nCardReader = 1;
        CCardLibrary::s_path = VEYSC_LIBRARY;
    }
    void cleanup()
    {
        if (peer.state() == QProcess::Running) {
            peer.write("quit\n");
            peer.closeWriteChannel();
            if (!peer.waitForFinished(15000))
                peer.kill();
        }
        if (f.db)
            f.tearDown();
    }

    void cardOpensTheReadersLoanCard()
    {
        TestMessageBoxes boxes;
        const int first = f.reader("Nowak", "Jan", "1A");
        const int second = f.reader("Nowak", "Jan", "2A");
        Q_UNUSED(first);
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KODRFID='\\x0a1b2c3d'::bytea WHERE ID=%1").arg(second)));
        QList<int> loanCards;
        CLstCzyt::s_runLoanCard = [&loanCards](QWidget*, int reader, CUDS*, const QString&, int) { loanCards.append(reader); };
        CLstCzyt list;
        list.resize(800, 500);
        list.show();

        // The thread starts before there is a main window: what it receives meanwhile is kept.
        CVEYRFIDThread* thread = CVEYRFIDThread::StartOrResume();
        QVERIFY(thread);
        QTRY_VERIFY_WITH_TIMEOUT(thread->WorkerStarted() || !thread->LastError().isEmpty(), 10000);
        QVERIFY2(thread->LastError().isEmpty(), qPrintable(thread->LastError()));
        QTest::qWait(1500);
        QVERIFY(Command("insert 3B8F8001804F0CA000000306030001000000006A FFCA000000=0A1B2C3D9000", "inserted"));
        QTest::qWait(2500);
        QVERIFY(loanCards.isEmpty());
        QObject mainWindow;
        thread->SetTarget(&mainWindow, [](int message, quintptr wParam, qintptr lParam, const CardRead& card) {
            CCardMessageHub::Instance().Dispatch(message, wParam, lParam, card);
        });
        QTRY_COMPARE_WITH_TIMEOUT(loanCards, QList<int>{second}, 10000);
        QCOMPARE(list.GetCurrentReaderId(), second);
        QCOMPARE(f.count("SELECT COUNT(*) FROM uPROG"), 0);

        // Switched off, a card is not acted on; switched on again, it follows.
        CVEYRFIDThread::SuspendCurrent();
        QVERIFY(Command("remove", "removed"));
        QVERIFY(Command("insert 3B8F8001804F0CA000000306030001000000006A FFCA000000=0A1B2C3D9000", "inserted"));
        QTest::qWait(2000);
        QCOMPARE(loanCards.size(), 1);
        QCOMPARE(CVEYRFIDThread::StartOrResume(), thread);
        QTRY_COMPARE_WITH_TIMEOUT(loanCards, (QList<int>{second, second}), 10000);

        thread->quit();
        QVERIFY(thread->wait(10000));
        delete thread;
        CLstCzyt::s_runLoanCard = nullptr;
    }
};

QTEST_MAIN(TestCardReader)
#include "tst_cardreader.moc"
