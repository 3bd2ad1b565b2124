// The exports of libveysc.so bound by import, without a card service: message ids, buffer rules,
// the state at load and stopping a worker that never started.
#include "veysc/veysc.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cstring>

namespace {

constexpr long kInsufficientBuffer = 0x80100008L;
constexpr long kInvalidParameter = 0x80100004L;

}  // namespace

class TestVeyscExports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stateAtLoad();
    void messageIds();
    void errorInfoBufferRule();
    void uidAndDataBufferRules();
    void sinkNeedsThreadId();
    void stopBeforeStart();
};

void TestVeyscExports::stateAtLoad()
{
    QCOMPARE(getLastErrorCode(), 0L);
    QCOMPARE(getUidLen(), 0UL);
    // The record is all zeros: field 0 is the number 0, field 6 one zero character.
    QCOMPARE(getDataLen(0), 1UL);
    for (int field : {1, 2, 3, 4, 5, 7, 8})
        QCOMPARE(getDataLen(field), 0UL);
    QCOMPARE(getDataLen(6), 1UL);
    char buffer[4] = {'#', '#', '#', '#'};
    unsigned long length = sizeof buffer;
    QCOMPARE(getData(buffer, &length, 0), 0L);
    QCOMPARE(length, 1UL);
    QCOMPARE(QByteArray(buffer, 2), QByteArray("0#"));

    char text[64];
    length = sizeof text;
    QCOMPARE(getLastErrorInfo(text, &length), 0L);
    QCOMPARE(QByteArray(text), QByteArray("Operation completed successfully."));
    QCOMPARE(length, 33UL);
}

void TestVeyscExports::messageIds()
{
    const char* names[] = {"MSG_CARD_INSERTED", "MSG_CARD_REMOVED", "MSG_READER_DETECTED", "MSG_READER_UNDETECTED",
                           "MSG_SERVICE_ACTIVE", "MSG_SERVICE_INACTIVE", "MSG_UNKNOWN_CARD", "MSG_ERROR"};
    QSet<unsigned int> ids;
    for (int kind = 1; kind <= 8; ++kind) {
        const unsigned int id = setCardMsgId(kind);
        QVERIFY2(id != 0, names[kind - 1]);
        QCOMPARE(id, VEYSC_MSG_BASE + kind);
        QCOMPARE(setCardMsgId(kind), id);   // every module registering the name gets the same id
        ids.insert(id);
    }
    QCOMPARE(ids.size(), 8);
    for (int kind : {0, 9, -1, 1000})
        QCOMPARE(setCardMsgId(kind), 0U);
}

void TestVeyscExports::errorInfoBufferRule()
{
    const long unknown = 0x80100030L;
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);

    unsigned long length = 14;   // "Unknown error." has 14 characters and needs 15 bytes
    QCOMPARE(getErrorInfo(buffer, &length, unknown), kInsufficientBuffer);
    QCOMPARE(length, 14UL);
    QCOMPARE(buffer[0], '#');

    length = 15;
    QCOMPARE(getErrorInfo(buffer, &length, unknown), 0L);
    QCOMPARE(length, 14UL);
    QCOMPARE(QByteArray(buffer, 15), QByteArray("Unknown error.", 15));   // with its zero

    length = 100;
    QCOMPARE(getErrorInfo(nullptr, &length, 0x8010002EL), kInsufficientBuffer);
    QCOMPARE(length, 32UL);   // "Cannot find a smart card reader."
    QCOMPARE(getErrorInfo(buffer, nullptr, 0), kInvalidParameter);
}

void TestVeyscExports::uidAndDataBufferRules()
{
    unsigned char uid[4];
    unsigned long length = 0;
    QCOMPARE(getUid(uid, &length), 0L);   // no UID yet: nothing to copy
    QCOMPARE(length, 0UL);
    length = 4;
    QCOMPARE(getUid(nullptr, &length), kInsufficientBuffer);
    QCOMPARE(length, 0UL);
    QCOMPARE(getUid(uid, nullptr), kInvalidParameter);

    length = 0;
    QCOMPARE(getData(nullptr, &length, 6), kInsufficientBuffer);
    QCOMPARE(length, 1UL);
    QCOMPARE(getData(nullptr, nullptr, 6), kInvalidParameter);
}

void TestVeyscExports::sinkNeedsThreadId()
{
    QCOMPARE(setThreadMessageSink(0, [](unsigned int, uintptr_t, intptr_t, void*) {}, nullptr), 0);
    QCOMPARE(setThreadMessageSink(42, [](unsigned int, uintptr_t, intptr_t, void*) {}, nullptr), 1);
    QCOMPARE(setThreadMessageSink(42, nullptr, nullptr), 1);
}

void TestVeyscExports::stopBeforeStart()
{
    // The worker sleeps until started; stopping it then ends it at once, and it cannot be
    // started again while the library stays loaded.
    QElapsedTimer timer;
    timer.start();
    stopSmartCardWorker();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    startSmartCardWorker();
    stopSmartCardWorker();
    QCOMPARE(getUidLen(), 0UL);
    QCOMPARE(getLastErrorCode(), 0L);
}

QTEST_APPLESS_MAIN(TestVeyscExports)
#include "tst_veysc_exports.moc"
