// The card-reader thread against a real card service: pcscd with a virtual reader, a virtual
// contactless card inserted; the readers list opens the loan card of the card's reader.
#include "CircFixture.h"
#include "circulation/CCardLibrary.h"
#include "circulation/CCzyt.h"
#include "ui/CVEYEdit.h"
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

    // The reader's thread started with the desk's messages going to `mainWindow`, its worker running and
    // given time to see the readers; null (and the test failed) when it could not start.
    CVEYRFIDThread* StartedFor(QObject& mainWindow)
    {
        CVEYRFIDThread* thread = CVEYRFIDThread::StartOrResume();
        if (!thread)
            return nullptr;
        thread->SetTarget(&mainWindow, [](int message, quintptr wParam, qintptr lParam, const CardRead& card) {
            CCardMessageHub::Instance().Dispatch(message, wParam, lParam, card);
        });
        if (!QTest::qWaitFor([thread] { return thread->WorkerStarted() || !thread->LastError().isEmpty(); }, 10000) ||
            !thread->LastError().isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("the reader's thread did not start: ") + thread->LastError()), __FILE__, __LINE__);
            return nullptr;
        }
        QTest::qWait(1500);
        return thread;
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

    // A card presented while a pupil's loan card is open is not read (the open card stays the only one),
    // and the librarian is told so; the card of the pupil whose loan card is open is passed over, as
    // nothing is left to do for it.
    void cardWhileALoanCardIsOpen()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "1A");
        const int ewa = f.reader("Kowal", "Ewa", "2A");
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KODRFID='\\x0a1b2c3d'::bytea WHERE ID=%1").arg(jan)));
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KODRFID='\\x0a1b2c3e'::bytea WHERE ID=%1").arg(ewa)));
        const QByteArray janCard = "insert 3B8F8001804F0CA000000306030001000000006A FFCA000000=0A1B2C3D9000";
        const QByteArray ewaCard = "insert 3B8F8001804F0CA000000306030001000000006A FFCA000000=0A1B2C3E9000";
        QList<int> loanCards;
        QStringList toldForEwa, toldForJan;
        CLstCzyt::s_runLoanCard = [&](QWidget*, int reader, CUDS*, const QString&, int) {
            loanCards.append(reader);
            if (loanCards.size() > 1)
                return;
            // Jan's loan card open: Ewa's card presented, then Jan's own again.
            boxes.clear();
            if (!Command("remove", "removed") || !Command(ewaCard, "inserted"))
                return;
            QTest::qWait(2500);
            toldForEwa = boxes.texts();
            boxes.clear();
            if (!Command("remove", "removed") || !Command(janCard, "inserted"))
                return;
            QTest::qWait(2500);
            toldForJan = boxes.texts();
        };
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        QObject mainWindow;
        CVEYRFIDThread* thread = StartedFor(mainWindow);
        QVERIFY(thread);
        QVERIFY(Command(janCard, "inserted"));
        QTRY_COMPARE_WITH_TIMEOUT(loanCards, QList<int>{jan}, 10000);
        QTest::qWait(500);
        QCOMPARE(loanCards, QList<int>{jan});
        QCOMPARE(toldForEwa, QStringList{QStringLiteral("Karta nie została odczytana: otwarta jest karta wypożyczeń innego "
                                                        "czytelnika. Zamknij ją i przyłóż kartę ponownie.")});
        QCOMPARE(toldForJan, QStringList());
        thread->quit();
        QVERIFY(thread->wait(10000));
        delete thread;
        CLstCzyt::s_runLoanCard = nullptr;
    }

    // A card presented while the readers list asks whether a scanned copy is returned: the question stays
    // the one open, the card is not read (no loan card of its pupil over the question) and the librarian is
    // told; the question answered, the copy's borrower's card follows as it does after every return.
    void cardUnderAReturnQuestion()
    {
        const int jan = f.reader("Nowak", "Jan", "1A");
        const int ewa = f.reader("Kowal", "Ewa", "2A");
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KODRFID='\\x0a1b2c3e'::bytea WHERE ID=%1").arg(ewa)));
        const int copy = f.copy("Pan Tadeusz", 7, "K0007");
        {
            TestMessageBoxes quiet;
            CCzyt lending;
            QVERIFY(lending.Wypoz("K0007", jan));
        }
        QList<int> loanCards;
        CLstCzyt::s_runLoanCard = [&](QWidget*, int reader, CUDS*, const QString&, int) { loanCards.append(reader); };
        CLstCzyt list;
        list.resize(800, 500);
        list.show();
        QObject mainWindow;
        CVEYRFIDThread* thread = StartedFor(mainWindow);
        QVERIFY(thread);
        QStringList told, underQuestion;
        QList<int> cardsUnderQuestion;
        bool presented = false;
        const auto previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            told << r.text;
            if (r.text.startsWith(QStringLiteral("Czy z konta czytelnika")) && !presented) {
                presented = true;
                // Ewa presents her card while the question waits.
                const int before = int(told.size());
                if (Command("insert 3B8F8001804F0CA000000306030001000000006A FFCA000000=0A1B2C3E9000", "inserted"))
                    QTest::qWait(2500);
                underQuestion = told.mid(before);
                cardsUnderQuestion = loanCards;
                return int(Vey::IDYES);
            }
            return Vey::DefaultAnswer(r.flags);
        });
        auto restore = qScopeGuard([&] { Vey::SetMessageBoxHandler(previous); });
        list.m_barcode->setText("K0007");
        list.OnBarcodeEnter();
        QVERIFY(presented);
        QCOMPARE(cardsUnderQuestion, QList<int>());
        QCOMPARE(underQuestion, QStringList{CLstCzyt::kCardWhileCodeRuns});
        QCOMPARE(loanCards, QList<int>{jan});
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(copy)), 0);
        thread->quit();
        QVERIFY(thread->wait(10000));
        delete thread;
        CLstCzyt::s_runLoanCard = nullptr;
    }
};

QTEST_MAIN(TestCardReader)
#include "tst_cardreader.moc"
