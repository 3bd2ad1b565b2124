// The card worker of libveysc.so against a real pcscd with vpcd virtual readers and virtual
// cards of our own (vcard.py). The program runs itself through pcscd-fixture.sh, which gives it
// a network namespace of its own; each test loads the library afresh (dlopen), so that every
// test meets the state the library has when it is loaded.
#include "VeyscHost.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace veysc_test;

namespace {

constexpr long kInternalError = 0x80100001L;
constexpr long kNoSmartcard = 0x8010000CL;
constexpr long kUnknownCardCode = 0x8010000DL;
constexpr long kCommError = 0x80100013L;
constexpr long kNoService = 0x8010001DL;
constexpr long kNoReaders = 0x8010002EL;

const QByteArray kContactlessAtr = "3B8F8001804F0CA000000306030001000000006A";
const QByteArray kUidInAtrAtr = "3BF79100FF918171FE4000410004A1B2C3D4";
const QByteArray kIdCardAtr = "3B021450";

// The first port of the vpcd readers of the running pcscd, as the fixture chose it.
int VpcdPort()
{
    QFile file(qEnvironmentVariable("VEYSC_FIXTURE_WORK") + QStringLiteral("/vpcd-port"));
    if (file.open(QIODevice::ReadOnly))
        return file.readAll().trimmed().toInt();
    return qEnvironmentVariableIntValue("VEYSC_VPCD_PORT");
}

// A virtual card in a vpcd reader; present from Insert to Remove.
class VirtualCard {
public:
    VirtualCard(int reader, const QByteArray& atr, const QStringList& replies = {}, const QString& dataFile = {})
        : m_reader(reader), m_atr(atr), m_replies(replies), m_dataFile(dataFile)
    {
    }
    ~VirtualCard() { Remove(); }

    bool Insert()
    {
        QStringList args{QStringLiteral(VEYSC_VCARD), "--port", QString::number(VpcdPort() + m_reader), "--atr",
                         QString::fromLatin1(m_atr), "--log", m_dir.filePath("apdu.log")};
        for (const QString& reply : m_replies)
            args << "--reply" << reply;
        if (!m_dataFile.isEmpty())
            args << "--data-file" << QStringLiteral(VEYSC_TEST_DATA "/") + m_dataFile;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3", args);
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                return false;
        return m_process.readLine().startsWith("vcard: connected");
    }

    void Remove()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool Present() const { return m_process.state() != QProcess::NotRunning; }

    // The command APDUs the card received, as upper-case hex.
    QStringList Commands() const
    {
        QFile log(m_dir.filePath("apdu.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    int m_reader;
    QByteArray m_atr;
    QStringList m_replies;
    QString m_dataFile;
    QTemporaryDir m_dir;
    QProcess m_process;
};

// The pupil's ID card: its SELECT commands answered with success (the master file with 61 10),
// READ BINARY from the data file; the command at failing (0..4) answers 6A 82 instead.
QStringList IdCardReplies(int failing = -1)
{
    const char* commands[] = {"00A40000023F00", "00A4040007D6160000300101", "00A40000020002", "00B00000FF",
                              "00B000FFFF"};
    const char* answers[] = {"6110", "9000", "9000", nullptr, nullptr};
    QStringList replies;
    for (int i = 0; i < 5; ++i) {
        if (i == failing)
            replies << QStringLiteral("%1=6A82").arg(QLatin1String(commands[i]));
        else if (answers[i] != nullptr)
            replies << QStringLiteral("%1=%2").arg(QLatin1String(commands[i]), QLatin1String(answers[i]));
    }
    return replies;
}

const QStringList kIdCardCommands{"00A40000023F00", "00A4040007D6160000300101", "00A40000020002", "00B00000FF",
                                  "00B000FFFF"};

bool Fixture(const QStringList& args)
{
    QProcess fixture;
    fixture.setProcessChannelMode(QProcess::ForwardedChannels);
    fixture.start(qEnvironmentVariable("VEYSC_FIXTURE"), args);
    return fixture.waitForFinished(30000) && fixture.exitStatus() == QProcess::NormalExit && fixture.exitCode() == 0;
}

}  // namespace

class TestVeyscWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void serviceAbsentThenStarted();
    void contactlessCardInsertedAndRemoved_data();
    void contactlessCardInsertedAndRemoved();
    void cardPresentWhenWorkerStarts();
    void getDataRefusedKeepsUid_data();
    void getDataRefusedKeepsUid();
    void idCardRead_data();
    void idCardRead();
    void idCardDataObjectDamaged_data();
    void idCardDataObjectDamaged();
    void idCardCommandFails_data();
    void idCardCommandFails();
    void cardRefusedByCardType_data();
    void cardRefusedByCardType();
    void uidInAtrCardOnReaderWithoutControl();
    void postingSwitch();
    void unregisteredKindAndOtherDestination();
    void stopEndsWaitingWorker();
    void pcscdRestarted();
    void noReader();
};

void TestVeyscWorker::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("VEYSC_FIXTURE"), "run through pcscd-fixture.sh");
}

void TestVeyscWorker::init()
{
    QVERIFY(Fixture({"start", "vpcd"}));
}

void TestVeyscWorker::cleanupTestCase()
{
    Fixture({"stop"});
}

void TestVeyscWorker::serviceAbsentThenStarted()
{
    QVERIFY(Fixture({"stop"}));
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    EXPECT_MESSAGE(lib, VEYSC_SERVICE_INACTIVE, kNoService, 1, 3000);

    QVERIFY(Fixture({"start", "vpcd"}));
    EXPECT_MESSAGE(lib, VEYSC_SERVICE_ACTIVE, 0, 3, 8000);

    // The readers found at the first listing are not announced: the next message is the card's.
    VirtualCard card(0, kContactlessAtr, {"FFCA000000=A1B2C3D49000"});
    QVERIFY(card.Insert());
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 5000);
    QCOMPARE(lib.Uid(), QByteArray::fromHex("A1B2C3D4"));
}

void TestVeyscWorker::contactlessCardInsertedAndRemoved_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<QByteArray>("uid");
    QTest::newRow("4-byte UID, first reader") << 0 << QByteArray::fromHex("A1B2C3D4");
    QTest::newRow("7-byte UID, second reader") << 1 << QByteArray::fromHex("04112233445566");
}

void TestVeyscWorker::contactlessCardInsertedAndRemoved()
{
    QFETCH(int, reader);
    QFETCH(QByteArray, uid);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    EXPECT_NO_MESSAGE(lib, 500);

    VirtualCard card(reader, kContactlessAtr, {"FFCA000000=" + uid.toHex().toUpper() + "9000"});
    QVERIFY(card.Insert());
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);
    QCOMPARE(card.Commands(), QStringList{"FFCA000000"});

    QCOMPARE(lib.getUidLen(), static_cast<unsigned long>(uid.size()));
    QCOMPARE(lib.Uid(), uid);
    unsigned char buffer[16];
    unsigned long length = static_cast<unsigned long>(uid.size()) - 1;
    QCOMPARE(lib.getUid(buffer, &length), 0x80100008L);
    QCOMPARE(length, static_cast<unsigned long>(uid.size()));
    QCOMPARE(lib.getLastErrorCode(), 0L);
    char text[64];
    length = sizeof text;
    QCOMPARE(lib.getLastErrorInfo(text, &length), 0L);
    QCOMPARE(QByteArray(text), QByteArray("Operation completed successfully."));

    card.Remove();
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
    EXPECT_NO_MESSAGE(lib, 500);
    QCOMPARE(lib.Uid(), uid);   // the UID stays until the next one is read
}

void TestVeyscWorker::cardPresentWhenWorkerStarts()
{
    VirtualCard card(1, kContactlessAtr, {"FFCA000000=0102030490 00"});
    QVERIFY(card.Insert());
    QTest::qWait(500);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);
    QCOMPARE(lib.Uid(), QByteArray::fromHex("01020304"));
}

void TestVeyscWorker::getDataRefusedKeepsUid_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("6A 81") << "6A81";
    QTest::newRow("one byte") << "90";
    QTest::newRow("90 00 not at the end") << "9000AB";
}

void TestVeyscWorker::getDataRefusedKeepsUid()
{
    QFETCH(QString, answer);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    {
        VirtualCard good(0, kContactlessAtr, {"FFCA000000=112233449000"});
        QVERIFY(good.Insert());
        EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);
    }
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);

    VirtualCard bad(0, kContactlessAtr, {"FFCA000000=" + answer});
    QVERIFY(bad.Insert());
    EXPECT_MESSAGE(lib, VEYSC_UNKNOWN_CARD, kUnknownCardCode, 19, 3000);
    QCOMPARE(lib.getLastErrorCode(), kUnknownCardCode);
    QCOMPARE(lib.Uid(), QByteArray::fromHex("11223344"));

    // An accepted card whose reading failed is reported when it goes.
    bad.Remove();
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
}

void TestVeyscWorker::idCardRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QByteArray>>("fields");
    const QByteArray school = QByteArrayLiteral("Szkoła Podstawowa nr 12 im. Marii Skłodowskiej-Curie w Łodzi");
    QTest::newRow("valid")
        << "idcard-valid.bin"
        << QList<QByteArray>{"1", "A1234567", school, "Kowalska Nowak", "Anna Maria", "12345/2024", "S", "05210112345",
                             "20240901000000Z"};
    QTest::newRow("three surnames")
        << "idcard-three-names.bin"
        << QList<QByteArray>{"200", "A1234567", school, "Kowalska Nowak", "Maksymilianaleksandrowic Jan", "12345/2024",
                             "S", "7", "20240901000000Z"};
}

void TestVeyscWorker::idCardRead()
{
    QFETCH(QString, file);
    QFETCH(QList<QByteArray>, fields);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(1);

    VirtualCard card(0, kIdCardAtr, IdCardReplies(), file);
    QVERIFY(card.Insert());
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 37, 3000);
    QCOMPARE(card.Commands(), kIdCardCommands);
    for (int field = 0; field < 9; ++field)
        QCOMPARE(lib.Field(field), fields[field]);
    QCOMPARE(lib.getUidLen(), 0UL);   // an ID card does not change the UID

    card.Remove();
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
}

void TestVeyscWorker::idCardDataObjectDamaged_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("field3");
    QTest::newRow("wrong tag of field 5: fields before it stay") << "idcard-damaged.bin" << QByteArray("Kowalska Nowak");
    QTest::newRow("OCTET STRING beyond byte 254") << "idcard-beyond-limit.bin" << QByteArray();
    QTest::newRow("file ends inside a value") << "idcard-truncated.bin" << QByteArray();
    QTest::newRow("length of 4 GB") << "idcard-huge-length.bin" << QByteArray();
}

void TestVeyscWorker::idCardDataObjectDamaged()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, field3);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(1);

    VirtualCard card(0, kIdCardAtr, IdCardReplies(), file);
    QVERIFY(card.Insert());
    EXPECT_MESSAGE(lib, VEYSC_UNKNOWN_CARD, kInternalError, 36, 3000);
    QCOMPARE(lib.Field(3), field3);
    QCOMPARE(lib.getDataLen(5), 0UL);
    char text[128];
    unsigned long length = sizeof text;
    QCOMPARE(lib.getLastErrorInfo(text, &length), 0L);
    QCOMPARE(QByteArray(text), QByteArray("An internal consistency check failed."));

    card.Remove();
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
}

void TestVeyscWorker::idCardCommandFails_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<int>("step");
    QTest::newRow("SELECT master file") << 0 << 27;
    QTest::newRow("SELECT application") << 1 << 29;
    QTest::newRow("SELECT elementary file") << 2 << 31;
    QTest::newRow("READ BINARY 0") << 3 << 33;
    QTest::newRow("READ BINARY 255") << 4 << 35;
}

void TestVeyscWorker::idCardCommandFails()
{
    QFETCH(int, failing);
    QFETCH(int, step);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(1);

    VirtualCard card(1, kIdCardAtr, IdCardReplies(failing), "idcard-valid.bin");
    QVERIFY(card.Insert());
    EXPECT_MESSAGE(lib, VEYSC_UNKNOWN_CARD, kInternalError, step, 3000);
    QCOMPARE(card.Commands(), kIdCardCommands.mid(0, failing + 1));
    card.Remove();
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
}

void TestVeyscWorker::cardRefusedByCardType_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QByteArray>("atr");
    QTest::newRow("contactless card, ID cards wanted") << 1 << kContactlessAtr;
    QTest::newRow("UID-in-ATR card, ID cards wanted") << 1 << kUidInAtrAtr;
    QTest::newRow("ID card, contactless cards wanted") << 0 << kIdCardAtr;
    QTest::newRow("any card, card type 5") << 5 << kContactlessAtr;
}

void TestVeyscWorker::cardRefusedByCardType()
{
    QFETCH(int, cardType);
    QFETCH(QByteArray, atr);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(cardType);

    {
        VirtualCard refused(0, atr, {"FFCA000000=112233449000"});
        QVERIFY(refused.Insert());
        EXPECT_MESSAGE(lib, VEYSC_ERROR, kNoSmartcard, 17, 3000);
        QCOMPARE(refused.Commands(), QStringList());
    }
    // Its removal is not reported.
    EXPECT_NO_MESSAGE(lib, 1500);

    // A change of the card type holds for the next card, in the same reader.
    lib.setCardType(0);
    VirtualCard accepted(0, kContactlessAtr, {"FFCA000000=556677889000"});
    QVERIFY(accepted.Insert());
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);
    accepted.Remove();
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
}

void TestVeyscWorker::uidInAtrCardOnReaderWithoutControl()
{
    // The virtual reader answers no control command: the query fails and the card is reported
    // as an error; it was accepted, so its removal is reported.
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    VirtualCard card(0, kUidInAtrAtr);
    QVERIFY(card.Insert());
    Message m;
    QVERIFY(lib.Next(&m, 3000));
    QCOMPARE(m.id, VEYSC_MSG_BASE + VEYSC_ERROR);
    QCOMPARE(m.lParam, intptr_t(22));
    QVERIFY(m.wParam != 0);
    QCOMPARE(lib.getLastErrorCode(), static_cast<long>(m.wParam));
    QCOMPARE(card.Commands(), QStringList());
    QCOMPARE(lib.getUidLen(), 0UL);
    card.Remove();
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
}

void TestVeyscWorker::postingSwitch()
{
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    lib.enableMsgPosting(2);
    VirtualCard card(0, kContactlessAtr, {"FFCA000000=CAFEBABE9000"});
    QVERIFY(card.Insert());
    EXPECT_NO_MESSAGE(lib, 1500);
    QCOMPARE(lib.Uid(), QByteArray::fromHex("CAFEBABE"));   // the card was read all the same

    lib.enableMsgPosting(1);   // read when the worker next posts
    card.Remove();
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
}

void TestVeyscWorker::unregisteredKindAndOtherDestination()
{
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0, false);   // only MSG_CARD_INSERTED registered

    VirtualCard first(0, kContactlessAtr, {"FFCA000000=0A0B0C0D9000"});
    QVERIFY(first.Insert());
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);
    first.Remove();
    EXPECT_NO_MESSAGE(lib, 1500);

    // A destination without a sink: the post is lost, not queued for later.
    lib.setDestinationTid(lib.threadId + 1);
    VirtualCard second(1, kContactlessAtr, {"FFCA000000=1A1B1C1D9000"});
    QVERIFY(second.Insert());
    EXPECT_NO_MESSAGE(lib, 1500);
    QCOMPARE(lib.Uid(), QByteArray::fromHex("1A1B1C1D"));
    lib.setDestinationTid(lib.threadId);
    EXPECT_NO_MESSAGE(lib, 500);
}

void TestVeyscWorker::stopEndsWaitingWorker()
{
    VirtualCard card(0, kContactlessAtr, {"FFCA000000=DEADBEEF9000"});
    {
        Veysc lib;
        QVERIFY(lib.Load());
        lib.Begin(0);
        QVERIFY(card.Insert());
        EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);

        // The worker waits inside the service without a time-out; stopping ends it at once.
        QTest::qWait(300);
        QElapsedTimer timer;
        timer.start();
        lib.stopSmartCardWorker();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(lib.getUidLen(), 0UL);
        QCOMPARE(lib.getLastErrorCode(), -1L);

        // It does not come back.
        lib.startSmartCardWorker();
        card.Remove();
        VirtualCard other(1, kContactlessAtr, {"FFCA000000=010203049000"});
        QVERIFY(other.Insert());
        EXPECT_NO_MESSAGE(lib, 1500);
    }
    QTest::qWait(500);   // let the service see the last card go

    // Loaded anew: a fresh state, and the service is still usable.
    Veysc lib;
    QVERIFY(lib.Load());
    QCOMPARE(lib.getLastErrorCode(), 0L);
    lib.Begin(0);
    VirtualCard again(0, kContactlessAtr, {"FFCA000000=DEADBEEF9000"});
    QVERIFY(again.Insert());
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);
    QCOMPARE(lib.Uid(), QByteArray::fromHex("DEADBEEF"));
}

void TestVeyscWorker::pcscdRestarted()
{
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    VirtualCard card(0, kContactlessAtr, {"FFCA000000=A0A1A2A39000"});
    QVERIFY(card.Insert());
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);

    // The service goes away under the waiting worker: the wait fails with a communication
    // error, the next one finds no service, and the worker sets up its context again.
    QVERIFY(Fixture({"stop"}));
    QVERIFY(Fixture({"start", "vpcd"}));
    QList<Message> seen;
    Message m;
    while (lib.Next(&m, 5000)) {
        seen << m;
        if (m.Is(VEYSC_ERROR, kNoService, 14))
            break;
    }
    QStringList described;
    for (const Message& message : seen)
        described << Describe(message);
    QVERIFY2(seen.size() >= 2 && seen.last().Is(VEYSC_ERROR, kNoService, 14) &&
                 seen[seen.size() - 2].Is(VEYSC_ERROR, kCommError, 15),
             qPrintable(described.join(", ")));

    // The card went with the old service; a card put in now is read through the new context.
    QTRY_VERIFY_WITH_TIMEOUT(!card.Present(), 5000);
    VirtualCard next(0, kContactlessAtr, {"FFCA000000=B0B1B2B39000"});
    QVERIFY(next.Insert());
    while (lib.Next(&m, 12000) && !m.Is(VEYSC_CARD_INSERTED, 0, 21))
        QVERIFY2(m.Is(VEYSC_SERVICE_INACTIVE, kNoService, 1) || m.Is(VEYSC_SERVICE_ACTIVE, 0, 3),
                 qPrintable("unexpected " + Describe(m)));
    QCOMPARE(m, Expected(VEYSC_CARD_INSERTED, 0, 21));
    QCOMPARE(lib.Uid(), QByteArray::fromHex("B0B1B2B3"));
}

void TestVeyscWorker::noReader()
{
    QVERIFY(Fixture({"start", "none"}));
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    EXPECT_MESSAGE(lib, VEYSC_READER_UNDETECTED, kNoReaders, 5, 3000);
    EXPECT_NO_MESSAGE(lib, 1000);   // the worker asks again every 5 seconds, silently
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("VEYSC_FIXTURE")) {
        // Run again inside the fixture: a private pcscd with virtual readers in a network
        // namespace of its own, stopped on every exit path.
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            perror("readlink /proc/self/exe");
            return 1;
        }
        self[n] = '\0';
        std::vector<char*> args{const_cast<char*>(VEYSC_FIXTURE_SCRIPT), const_cast<char*>("run"), self};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(VEYSC_FIXTURE_SCRIPT, args.data());
        perror("execv " VEYSC_FIXTURE_SCRIPT);
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestVeyscWorker test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_veysc_worker.moc"
