// Card protocols without a card service: ATR classes, BER lengths, the ID card's data object,
// the fields as getData gives them, the error texts, and the handling of one inserted card over
// a scripted card channel (the reader commands that the virtual reader cannot answer).
#include "veysc/CardData.h"
#include "veysc/CardInsertHandler.h"
#include "veysc/CardProtocol.h"
#include "veysc/ScardErrorText.h"
#include "veysc/StudentCardRecord.h"

#include <QFile>
#include <QtTest>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

using namespace veysc;

namespace {

// Spaces are only for reading: "9B FF" gives two bytes.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The pointer is into the array's own storage, so the array has to outlive its use and stay
// unchanged.
const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// A missing file ends the run, so that it cannot pass for empty card data in the rows that expect
// parsing to fail.
QByteArray Fixture(const QString& name)
{
    QFile file(QStringLiteral(VEYSC_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A field as getData gives it.
QByteArray Field(const CardData& data, int field)
{
    // With no buffer and length 0 the first call only reports the size needed; the second copies
    // into a buffer of exactly that size. An empty field gives an empty array.
    unsigned long length = 0;
    data.CopyField(nullptr, &length, field);
    QByteArray text(static_cast<int>(length), '\0');
    data.CopyField(text.data(), &length, field);
    return text;
}

// The ID card reads at most 510 bytes of its file.
bool ParseFixture(CardData& data, const QString& name)
{
    // 510 bytes are two reads of 255, the FF at the end of both READ BINARY commands in the last
    // test. The cut copy has a name because Bytes points into it during the parse.
    const QByteArray file = Fixture(name).left(510);
    return data.ParseIdCard(Bytes(file), static_cast<std::size_t>(file.size()), 254);
}

// One call of the handler's report callback, kept so that a test can compare kind, code and step
// together.
struct Report {
    int kind;
    long code;
    int step;
    bool operator==(const Report& other) const
    {
        return kind == other.kind && code == other.code && step == other.step;
    }
};

// Used by QCOMPARE to print the element in which two report lists differ; the code is shown in
// hex.
char* toString(const Report& report)
{
    return QTest::toString(QStringLiteral("(kind %1, code 0x%2, step %3)")
                               .arg(QString::number(report.kind), QString::number(static_cast<qulonglong>(report.code), 16), QString::number(report.step)));
}

// Comparing the whole list with one entry also shows that the handler reported nothing else.
QList<Report> One(int kind, long code, int step)
{
    return {Report{kind, code, step}};
}

// A card channel that answers from a script and records what was asked of it.
class ScriptedChannel : public CardChannel {
public:
    // Set to an error before Handle to let Connect fail with that code.
    LONG connectResult = SCARD_S_SUCCESS;
    std::map<QByteArray, QByteArray> answers;          // command APDU -> answer
    std::map<QByteArray, std::tuple<LONG, QByteArray>> controls;   // control input -> (result, output)
    QList<QByteArray> sent;
    QList<QByteArray> controlled;
    QList<DWORD> disconnects;
    bool connected = false;

    // The reader name is ignored. Only a successful result counts as connected, which decides
    // whether Disconnect records anything.
    LONG Connect(const char*) override
    {
        connected = connectResult == SCARD_S_SUCCESS;
        return connectResult;
    }
    LONG Transmit(const BYTE* command, DWORD commandLength, BYTE* answer, DWORD* answerLength) override
    {
        const QByteArray apdu(reinterpret_cast<const char*>(command), static_cast<int>(commandLength));
        // Recorded before the lookup, so commands without a scripted answer are counted too.
        sent << apdu;
        const auto it = answers.find(apdu);
        // 6D 00 is the ISO 7816 status for an instruction that is not supported. A command
        // scripted with an empty answer is a different case: it succeeds with zero bytes.
        const QByteArray reply = it != answers.end() ? it->second : Hex("6D00");
        // As with SCardTransmit, answerLength holds the buffer's capacity on entry and the
        // answer's size on return.
        if (static_cast<DWORD>(reply.size()) > *answerLength)
            return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(answer, reply.constData(), static_cast<std::size_t>(reply.size()));
        *answerLength = static_cast<DWORD>(reply.size());
        return SCARD_S_SUCCESS;
    }
    LONG Control(DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outSize, DWORD* outLength) override
    {
        // Another control code is rejected before recording, so controlled lists only inputs sent
        // with kReaderControlCode.
        if (code != kReaderControlCode)
            return SCARD_E_INVALID_PARAMETER;
        const QByteArray input(reinterpret_cast<const char*>(in), static_cast<int>(inLength));
        controlled << input;
        const auto it = controls.find(input);
        if (it == controls.end())
            return SCARD_E_UNSUPPORTED_FEATURE;
        const auto& [result, output] = it->second;
        // A scripted failure leaves the output and its length untouched, so any bytes in the
        // script beside it are not seen by the handler.
        if (result != SCARD_S_SUCCESS)
            return result;
        // A longer scripted output is cut to the caller's buffer.
        const DWORD n = std::min<DWORD>(outSize, static_cast<DWORD>(output.size()));
        std::memcpy(out, output.constData(), n);
        *outLength = n;
        return SCARD_S_SUCCESS;
    }
    void Disconnect(DWORD disposition) override
    {
        // A Disconnect after a failed Connect, or a second one in a row, leaves no entry, so the
        // list has at most one disposition for each successful Connect.
        if (connected)
            disconnects << disposition;
        connected = false;
    }
};

// A handler with everything it works on. The members are built in order, so channel, data and
// reports exist before the handler that is given them. The callback captures this, so a rig is
// used where it was created and not copied.
struct HandlerRig {
    ScriptedChannel channel;
    CardData data;
    QList<Report> reports;
    CardInsertHandler handler{channel, data, [this](int kind, LONG code, int step) { reports << Report{kind, code, step}; }};
    SCARD_READERSTATE reader{};
    // Passed to each Handle call, which counts the card resets in it; a test can also preset it.
    int resets = 0;

    explicit HandlerRig(const QByteArray& atr)
    {
        // The states describe a card that has just been put into an empty reader.
        reader.szReader = "Reader 0";
        reader.dwCurrentState = SCARD_STATE_EMPTY;
        reader.dwEventState = SCARD_STATE_PRESENT;
        reader.cbAtr = static_cast<DWORD>(atr.size());
        // rgbAtr is a fixed array and the size is not checked here, so the given ATR has to fit
        // it. The longest one in these tests has 23 bytes.
        std::memcpy(reader.rgbAtr, atr.constData(), static_cast<std::size_t>(atr.size()));
    }
    // The same reader and counter go in each time, so the refused mark and the reset count carry
    // over from one call to the next.
    void Handle(int cardType) { handler.Handle(cardType, reader, resets); }
};

// Class 2 ATR: of these bytes 8F 80 01 decide the class, as the shorter rows of classifyAtr_data
// show. The handler asks such a card for its UID with FF CA 00 00 00.
const QByteArray kGetDataAtr = Hex("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");
// Class 1 ATR: byte 13 is the UID's length, the UID follows.
const QByteArray kUidAtr = Hex("3B F7 91 00 FF 91 81 71 FE 40 00 41 00 04 A1 B2 C3 D4");

}  // namespace


// Qt Test runs each slot ending in _data before the slot of the same name, to supply its rows. The
// tests share no card state: those that need it build their own CardData or HandlerRig.
class TestVeyscProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classifyAtr_data();
    void classifyAtr();
    void cardTypeAccepts();
    void decodeBerLength_data();
    void decodeBerLength();
    void parseDataObject_data();
    void parseDataObject();
    void hugeLengthStopsAtEndOfData();
    void fieldBufferRule();
    void uidBufferRule();
    void errorTexts_data();
    void errorTexts();
    void uidFromAtr_data();
    void uidFromAtr();
    void readerResetUntilUidInAtr();
    void readerControlFails_data();
    void readerControlFails();
    void refusedCardIsMarked();
    void connectFails();
    void shortAnswersAreBadStatus_data();
    void shortAnswersAreBadStatus();
    void idCardShortFirstReadIgnoresSecond();
};

void TestVeyscProtocol::classifyAtr_data()
{
    QTest::addColumn<QByteArray>("atr");
    QTest::addColumn<int>("atrClass");
    QTest::newRow("get data, full ATR") << kGetDataAtr << 2;
    QTest::newRow("get data, 4 bytes") << Hex("3B 8F 80 01") << 2;
    // Only the high half of byte 1 counts here: 81 and 8F give class 2, and 9F in the next row
    // does not.
    QTest::newRow("get data, high half 8 only") << Hex("3B 81 80 01") << 2;
    QTest::newRow("9F is not 8x") << Hex("3B 9F 80 01 00") << 0;
    QTest::newRow("byte 3 not 01") << Hex("3B 8F 80 02 00") << 0;
    QTest::newRow("UID in ATR") << kUidAtr << 1;
    // Bytes 0 to 11 are enough for class 1, even though the UID's length would only follow at byte
    // 13. One byte less, as in the 11-byte row, gives class 0.
    QTest::newRow("UID in ATR, 12 bytes") << Hex("3B F7 91 00 FF 91 81 71 FE 40 00 41") << 1;
    // For class 1 the high half of byte 1 has to be F: F0 and F7 are taken, E7 below is not.
    QTest::newRow("UID in ATR, byte 1 F0") << Hex("3B F0 91 00 FF 91 81 71 FE 40 00 41 00") << 1;
    QTest::newRow("UID in ATR pattern, 11 bytes") << Hex("3B F7 91 00 FF 91 81 71 FE 40 00") << 0;
    QTest::newRow("UID in ATR pattern, last byte differs") << Hex("3B F7 91 00 FF 91 81 71 FE 40 00 42") << 0;
    QTest::newRow("byte 1 E7") << Hex("3B E7 91 00 FF 91 81 71 FE 40 00 41") << 0;
    QTest::newRow("3 bytes") << Hex("3B 8F 80") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    // Class 0 covers whatever fits neither pattern. An ID card is expected in this class, so the
    // ID card tests use this ATR.
    QTest::newRow("contact card") << Hex("3B 02 14 50") << 0;
}

void TestVeyscProtocol::classifyAtr()
{
    QFETCH(QByteArray, atr);
    QFETCH(int, atrClass);
    QCOMPARE(ClassifyAtr(Bytes(atr), static_cast<DWORD>(atr.size())), atrClass);
}

void TestVeyscProtocol::cardTypeAccepts()
{
    // rows: card type; columns: ATR class 0, 1, 2
    const bool table[4][3] = {{false, true, true}, {true, false, false}, {false, false, false}, {false, false, false}};
    // Type 0 takes the two contactless classes and type 1 only class 0. The values 2 and -1 stand
    // for unknown types, which accept nothing.
    const int types[4] = {0, 1, 2, -1};
    // The loops have no row names, so the message names the failing pair.
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 3; ++c)
            QVERIFY2(CardTypeAccepts(types[t], c) == table[t][c], qPrintable(QStringLiteral("type %1 class %2").arg(QString::number(types[t]), QString::number(c))));
}

void TestVeyscProtocol::decodeBerLength_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("count");
    QTest::addColumn<qulonglong>("length");
    // position is that of the tag, and the length field starts one byte later. count is the number
    // of bytes the length field takes, with 0 for a failure.
    QTest::newRow("short form") << Hex("04 05 01 02 03 04 05") << 0 << 254 << 1 << 5ull;
    QTest::newRow("short form 7F") << Hex("04 7F") << 0 << 254 << 1 << 127ull;
    QTest::newRow("81 80") << Hex("04 81 80") << 0 << 254 << 2 << 128ull;
    // 82 announces two length octets, 01 00 is 256, and the field takes 1 + 2 = 3 bytes.
    QTest::newRow("82 01 00") << Hex("04 82 01 00") << 0 << 254 << 3 << 256ull;
    // The tag 30 is at position 2, and 01 2C is 1 * 256 + 44 = 300.
    QTest::newRow("not at 0") << Hex("00 00 30 82 01 2C 00") << 2 << 254 << 3 << 300ull;
    // In BER, 80 is the indefinite form, which gives no length; it counts as a failure.
    QTest::newRow("80: no length octets") << Hex("04 80 00") << 0 << 254 << 0 << 0ull;
    // Here p is 0 and n is 2, so p + n equals the limit and fails; with the limit at 3 in the next
    // row the same bytes decode.
    QTest::newRow("p + n at the limit") << Hex("04 82 01 00") << 0 << 2 << 0 << 0ull;
    QTest::newRow("p + n below the limit") << Hex("04 82 01 00") << 0 << 3 << 3 << 256ull;
    // 83 announces three octets but only two are left.
    QTest::newRow("octets beyond the data") << Hex("04 83 01 00") << 0 << 254 << 0 << 0ull;
    QTest::newRow("no length byte") << Hex("04") << 0 << 254 << 0 << 0ull;
    QTest::newRow("tag beyond the data") << Hex("04 01") << 2 << 254 << 0 << 0ull;
    // The five octets make 2^32, which has to come out as the largest 32-bit value and not wrap to
    // 0. All 1 + 5 = 6 bytes of the field still count.
    QTest::newRow("more than 32 bits") << Hex("04 85 01 00 00 00 00 00") << 0 << 254 << 6 << 0xFFFFFFFFull;
}

void TestVeyscProtocol::decodeBerLength()
{
    QFETCH(QByteArray, data);
    QFETCH(int, position);
    QFETCH(int, limit);
    QFETCH(int, count);
    QFETCH(qulonglong, length);
    std::uint64_t decoded = 0;
    const std::size_t n = DecodeBerLength(Bytes(data), static_cast<std::size_t>(data.size()), static_cast<std::size_t>(position),
                                          static_cast<std::size_t>(limit), &decoded);
    QCOMPARE(static_cast<int>(n), count);
    // After a failure the decoded value has no meaning, so only the count is checked.
    if (count != 0)
        QCOMPARE(static_cast<qulonglong>(decoded), length);
}

void TestVeyscProtocol::parseDataObject_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("parsed");
    // The index in each list is the field number, so a row needs nine entries, 0 to 8.
    QTest::addColumn<QList<QByteArray>>("fields");

    const QByteArray school = QByteArrayLiteral("Szkoła Podstawowa nr 12 im. Marii Skłodowskiej-Curie w Łodzi");
    // Field 6 is a single character and has length 1 even when it is zero, so the expected value
    // is one zero byte and not an empty array.
    const QByteArray zero("\0", 1);
    // What a record gives when nothing was stored: the number field still reads as "0".
    const QList<QByteArray> empty{"0", "", "", "", "", "", zero, "", ""};

    QTest::newRow("valid, read in two parts")
        << "idcard-valid.bin" << true
        << QList<QByteArray>{"1", "A1234567", school, "Kowalska Nowak", "Anna Maria", "12345/2024", "S", "05210112345",
                             "20240901000000Z"};
    // The first given name comes out as 24 bytes, the most one name takes, and the second still
    // follows after a space. The parts of a name are joined with one space.
    QTest::newRow("three surnames, first name fills its field")
        << "idcard-three-names.bin" << true
        << QList<QByteArray>{"200", "A1234567", school, "Kowalska Nowak", "Maksymilianaleksandrowic Jan", "12345/2024",
                             "S", "7", "20240901000000Z"};
    // The cuts are in bytes, not characters. One "Zespół Szkół " takes 17 bytes in UTF-8, so eight
    // make 136 and the last 8 fall away at 128. Two given names of 24 bytes and a space make 49.
    QTest::newRow("long values are cut")
        << "idcard-long-values.bin" << true
        << QList<QByteArray>{"7", "ABCDEFGHIJKLMNOP", QByteArray("Zespół Szkół Zespół Szkół Zespół Szkół Zespół Szkół "
                                                                  "Zespół Szkół Zespół Szkół Zespół Szkół Zespół Szkół ").left(128),
                             QByteArray(28, 'X'), QByteArray(24, 'Y') + ' ' + QByteArray(24, 'Z'), "0123456789ABCDEF", "T",
                             "01234567890", "20240901123456.12345"};
    // A false result does not mean an empty record: fields 0 to 4 were stored before the fault and
    // remain readable.
    QTest::newRow("damaged: fields before the fault stay")
        << "idcard-damaged.bin" << false
        << QList<QByteArray>{"1", "A1234567", school, "Kowalska Nowak", "Anna Maria", "", zero, "", ""};
    // This row and the next fail before any field is stored, so the whole record is still in its
    // empty state.
    QTest::newRow("OCTET STRING beyond byte 254") << "idcard-beyond-limit.bin" << false << empty;
    QTest::newRow("other content identifier") << "idcard-other-oid.bin" << false << empty;
    // The school name keeps the bytes that were there before the data ended, although the parse
    // reports failure.
    QTest::newRow("file ends inside a value")
        << "idcard-truncated.bin" << false << QList<QByteArray>{"1", "A1234567", "Szkoła Po", "", "", "", zero, "", ""};
}

void TestVeyscProtocol::parseDataObject()
{
    QFETCH(QString, file);
    QFETCH(bool, parsed);
    QFETCH(QList<QByteArray>, fields);

    CardData data;
    QCOMPARE(ParseFixture(data, file), parsed);
    for (int field = 0; field < kStudentCardFields; ++field) {
        // The copied text and FieldLength are checked separately, so the two have to agree on the
        // size.
        QCOMPARE(Field(data, field), fields[field]);
        QCOMPARE(data.FieldLength(field), static_cast<unsigned long>(fields[field].size()));
    }
    // Fields are numbered 0 to 8; a number outside that range has length 0.
    QCOMPARE(data.FieldLength(9), 0ul);
    QCOMPARE(data.FieldLength(-1), 0ul);
}

void TestVeyscProtocol::hugeLengthStopsAtEndOfData()
{
    // The whole file is passed on, without the cut to 510 bytes that ParseFixture makes.
    const QByteArray file = Fixture("idcard-huge-length.bin");
    CardData data;
    QVERIFY(!data.ParseIdCard(Bytes(file), static_cast<std::size_t>(file.size()), 254));
    QCOMPARE(Field(data, 0), QByteArray("1"));
    QCOMPARE(data.FieldLength(2), 128ul);   // the field is full; nothing beyond it was taken
    QCOMPARE(data.FieldLength(5), 0ul);

    // The same parse over a copy that ends where the school name's content ends: the copy
    // stays inside the data.
    const int start = file.indexOf(QByteArray("Szkoła"));
    // "Szkoła" has a two-byte letter after "Szko", so five bytes end in the middle of it. The copy
    // has to stop at that byte without regard to characters.
    const QByteArray head = file.left(start + 5);
    // The same CardData is parsed into again. Field 2 held 128 bytes before and must now hold
    // exactly these five, so nothing of the earlier value may remain.
    QVERIFY(!data.ParseIdCard(Bytes(head), static_cast<std::size_t>(head.size()), 254));
    QCOMPARE(Field(data, 2), head.mid(start));
}

void TestVeyscProtocol::fieldBufferRule()
{
    CardData data;
    QVERIFY(ParseFixture(data, "idcard-valid.bin"));

    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    unsigned long length = 10;   // "05210112345" needs 11
    // On a buffer that is too small, length receives the size needed and the buffer is left alone.
    QCOMPARE(data.CopyField(buffer, &length, 7), long(SCARD_E_INSUFFICIENT_BUFFER));
    QCOMPARE(length, 11ul);
    QCOMPARE(buffer[0], '#');

    length = 11;
    QCOMPARE(data.CopyField(buffer, &length, 7), long(SCARD_S_SUCCESS));
    QCOMPARE(length, 11ul);
    QCOMPARE(QByteArray(buffer, 12), QByteArray("05210112345#"));   // no terminating zero

    length = 100;
    // A null buffer gives the same result even with a length that would be enough, which is how a
    // caller can ask for the size.
    QCOMPARE(data.CopyField(nullptr, &length, 7), long(SCARD_E_INSUFFICIENT_BUFFER));
    QCOMPARE(length, 11ul);

    length = 5;
    // A field number that does not exist is not an error: the call succeeds with length 0.
    QCOMPARE(data.CopyField(buffer, &length, 12), long(SCARD_S_SUCCESS));
    QCOMPARE(length, 0ul);
    QCOMPARE(data.CopyField(buffer, nullptr, 7), long(SCARD_E_INVALID_PARAMETER));
}

void TestVeyscProtocol::uidBufferRule()
{
    CardData data;
    unsigned char buffer[8];
    unsigned long length = sizeof buffer;
    // Without a UID there is nothing to copy, so this succeeds and sets length to 0.
    QCOMPARE(data.CopyUid(buffer, &length), long(SCARD_S_SUCCESS));
    QCOMPARE(length, 0ul);

    const QByteArray uid = Hex("04 A1 B2 C3 D4 E5 F6");
    data.SetUid(Bytes(uid), static_cast<std::size_t>(uid.size()));
    QCOMPARE(data.UidLength(), 7ul);
    length = 6;
    // The fill value makes any byte written by the failing call visible.
    std::memset(buffer, 0xEE, sizeof buffer);
    QCOMPARE(data.CopyUid(buffer, &length), long(SCARD_E_INSUFFICIENT_BUFFER));
    QCOMPARE(length, 7ul);
    QCOMPARE(buffer[0], 0xEE);
    length = 7;
    QCOMPARE(data.CopyUid(buffer, &length), long(SCARD_S_SUCCESS));
    // The eighth byte keeps its fill value: exactly the 7 bytes of the UID are written, with no
    // terminator.
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), 8), uid + char(0xEE));
    length = 7;
    QCOMPARE(data.CopyUid(nullptr, &length), long(SCARD_E_INSUFFICIENT_BUFFER));
    QCOMPARE(length, 7ul);
    data.ClearUid();
    QCOMPARE(data.UidLength(), 0ul);
}

void TestVeyscProtocol::errorTexts_data()
{
    QTest::addColumn<qlonglong>("code");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << 0ll << 0 << "Operation completed successfully.";
    // From here to 8010002F the slot equals the low byte of the code, so 0x2F is slot 47.
    QTest::newRow("80100001") << 0x80100001ll << 1 << "An internal consistency check failed.";
    QTest::newRow("80100006") << 0x80100006ll << 6 << "Not enough memory available to complete this command.";
    QTest::newRow("80100008") << 0x80100008ll << 8 << "The data buffer to receive returned data is too small for the returned data.";
    QTest::newRow("8010000C") << 0x8010000Cll << 12 << "The operation requires a Smart Card, but no Smart Card is currently in the device.";
    QTest::newRow("8010000D") << 0x8010000Dll << 13 << "The specified smart card name is not recognized.";
    QTest::newRow("80100013") << 0x80100013ll << 19 << "An internal communications error has been detected.";
    QTest::newRow("80100017") << 0x80100017ll << 23 << "The specified reader is not currently available for use.";
    QTest::newRow("8010001D") << 0x8010001Dll << 29 << "The Smart card resource manager is not running.";
    QTest::newRow("8010001E") << 0x8010001Ell << 30 << "The Smart card resource manager has shut down.";
    QTest::newRow("8010002E") << 0x8010002Ell << 46 << "Cannot find a smart card reader.";
    QTest::newRow("8010002F") << 0x8010002Fll << 47 << "A communications error with the smart card has been detected.  Retry the operation.";
    // The second range continues without a gap in the slots: 0x65 is 48, and 0x6E is 48 + 9 = 57.
    QTest::newRow("80100065") << 0x80100065ll << 48 << "The reader cannot communicate with the smart card, due to ATR configuration conflicts.";
    QTest::newRow("8010006E") << 0x8010006Ell << 57 << "The action was cancelled by the user.";
    // Slot 58 is shared by every code in these rows that has no text: both ends of the gap between
    // the ranges, the code after the last one, 80100000 and -1.
    QTest::newRow("80100030 not in the table") << 0x80100030ll << 58 << "Unknown error.";
    QTest::newRow("80100064 between the ranges") << 0x80100064ll << 58 << "Unknown error.";
    QTest::newRow("8010006F") << 0x8010006Fll << 58 << "Unknown error.";
    QTest::newRow("80100000") << 0x80100000ll << 58 << "Unknown error.";
    QTest::newRow("-1") << -1ll << 58 << "Unknown error.";
    // Where long has 64 bits, a code that passed through a signed 32-bit type arrives as a
    // negative number. It has to find the same slot as the positive form.
    QTest::newRow("sign-extended 80100008") << static_cast<qlonglong>(static_cast<int32_t>(0x80100008u)) << 8
                                             << "The data buffer to receive returned data is too small for the returned data.";
}

void TestVeyscProtocol::errorTexts()
{
    QFETCH(qlonglong, code);
    QFETCH(int, slot);
    QFETCH(QString, text);
    QCOMPARE(ScardErrorSlot(static_cast<long>(code)), slot);
    QCOMPARE(QString::fromLatin1(ScardErrorText(static_cast<long>(code))), text);
}

void TestVeyscProtocol::uidFromAtr_data()
{
    QTest::addColumn<QByteArray>("atr");
    QTest::addColumn<QByteArray>("uid");
    // Byte 13 of kUidAtr is 04, so the UID is bytes 14 to 17. The row after this one shows that
    // bytes behind the announced length are left out.
    QTest::newRow("4-byte UID") << kUidAtr << Hex("A1 B2 C3 D4");
    QTest::newRow("7-byte UID, more bytes follow") << Hex("3B F7 91 00 FF 91 81 71 FE 40 00 41 00 07 01 02 03 04 05 06 07 99 98")
                                                    << Hex("01 02 03 04 05 06 07");
    // 0A announces ten bytes but only three follow, so the UID is those three.
    QTest::newRow("length beyond the ATR: cut") << Hex("3B F7 91 00 FF 91 81 71 FE 40 00 41 00 0A 01 02 03") << Hex("01 02 03");
    // With no length byte the UID is empty, yet the card is still reported as inserted.
    QTest::newRow("ATR ends at byte 11") << Hex("3B F7 91 00 FF 91 81 71 FE 40 00 41") << QByteArray();
}

void TestVeyscProtocol::uidFromAtr()
{
    QFETCH(QByteArray, atr);
    QFETCH(QByteArray, uid);
    HandlerRig rig(atr);
    // 9B FF asks the reader for its setting. The answer 01 means that the UID is in the ATR, so
    // the handler reads it from there and sends the card no command.
    rig.channel.controls[Hex("9B FF")] = {SCARD_S_SUCCESS, Hex("01")};
    rig.Handle(kContactlessCards);

    QCOMPARE(rig.reports, One(kCardInserted, SCARD_S_SUCCESS, 25));
    unsigned char buffer[64];
    unsigned long length = sizeof buffer;
    QCOMPARE(rig.data.CopyUid(buffer, &length), long(SCARD_S_SUCCESS));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), static_cast<int>(length)), uid);
    QCOMPARE(rig.channel.sent.size(), 0);
    QCOMPARE(rig.channel.disconnects, QList<DWORD>{DWORD(SCARD_LEAVE_CARD)});
    QVERIFY(!CardInsertHandler::IsRefused(rig.reader));
}

void TestVeyscProtocol::readerResetUntilUidInAtr()
{
    HandlerRig rig(kUidAtr);
    // The answer 00 means that the UID is not in the ATR yet; the handler then sends 9B 01 to
    // switch the reader.
    rig.channel.controls[Hex("9B FF")] = {SCARD_S_SUCCESS, Hex("00")};
    rig.channel.controls[Hex("9B 01")] = {SCARD_S_SUCCESS, Hex("00")};

    // Each pass switches the reader and resets the card, silently, so that the next wait
    // reports the card again.
    for (int pass = 1; pass <= kMaxAtrUidResets; ++pass) {
        // The pass before left both states at SCARD_STATE_UNAWARE, so the insertion is set up
        // again.
        rig.reader.dwCurrentState = SCARD_STATE_EMPTY;
        rig.reader.dwEventState = SCARD_STATE_PRESENT;
        rig.Handle(kContactlessCards);
        QCOMPARE(rig.reports.size(), 0);
        QCOMPARE(rig.resets, pass);
        QCOMPARE(rig.channel.disconnects.last(), DWORD(SCARD_RESET_CARD));
        // With an unaware current state, SCardGetStatusChange returns at once with the reader's
        // real state, so a card that was never taken out is seen again.
        QCOMPARE(rig.reader.dwCurrentState, DWORD(SCARD_STATE_UNAWARE));
        QCOMPARE(rig.reader.dwEventState, DWORD(SCARD_STATE_UNAWARE));
    }
    QCOMPARE(rig.channel.controlled.count(Hex("9B 01")), kMaxAtrUidResets);

    // A reader that never puts the UID into the ATR is given up: one error, the card stays.
    rig.Handle(kContactlessCards);
    QCOMPARE(rig.reports, One(kCardError, SCARD_E_READER_UNSUPPORTED, 23));
    QCOMPARE(rig.channel.disconnects.last(), DWORD(SCARD_LEAVE_CARD));
    // The count has not moved: giving up sends no further 9B 01.
    QCOMPARE(rig.channel.controlled.count(Hex("9B 01")), kMaxAtrUidResets);
    QCOMPARE(rig.data.UidLength(), 0ul);

    // When the reader does answer 1 after a reset, the UID is read and the count starts anew.
    rig.reports.clear();
    // Preset to a value other than 0, so that setting it back can be seen below.
    rig.resets = 1;
    rig.channel.controls[Hex("9B FF")] = {SCARD_S_SUCCESS, Hex("01")};
    rig.Handle(kContactlessCards);
    QCOMPARE(rig.reports, One(kCardInserted, SCARD_S_SUCCESS, 25));
    QCOMPARE(rig.resets, 0);
}

void TestVeyscProtocol::readerControlFails_data()
{
    QTest::addColumn<bool>("queryFails");
    QTest::addColumn<int>("step");
    QTest::newRow("query 9B FF fails") << true << 22;
    QTest::newRow("setting 9B 01 fails") << false << 23;
}

void TestVeyscProtocol::readerControlFails()
{
    QFETCH(bool, queryFails);
    QFETCH(int, step);
    HandlerRig rig(kUidAtr);
    rig.channel.controls[Hex("9B FF")] = {queryFails ? LONG(SCARD_E_NOT_TRANSACTED) : LONG(SCARD_S_SUCCESS), Hex("00")};
    // Scripted to fail in both rows, but when the query fails the handler stops at step 22 and
    // does not get this far.
    rig.channel.controls[Hex("9B 01")] = {SCARD_E_NOT_TRANSACTED, QByteArray()};
    rig.Handle(kContactlessCards);
    QCOMPARE(rig.reports, One(kCardError, SCARD_E_NOT_TRANSACTED, step));
    QCOMPARE(rig.channel.disconnects, QList<DWORD>{DWORD(SCARD_LEAVE_CARD)});
    // A switch that failed does not count as a reset.
    QCOMPARE(rig.resets, 0);
}

void TestVeyscProtocol::refusedCardIsMarked()
{
    HandlerRig rig(kUidAtr);
    // kUidAtr is class 1 and the ID card type takes only class 0, so the card is refused at step
    // 17, before any reader control.
    rig.Handle(kIdCards);
    QCOMPARE(rig.reports, One(kCardError, SCARD_E_NO_SMARTCARD, 17));
    // The mark is kept in the reader state itself, which is why the second half of the test goes
    // on with the same rig.
    QVERIFY(CardInsertHandler::IsRefused(rig.reader));
    QCOMPARE(rig.channel.controlled.size(), 0);
    QCOMPARE(rig.channel.disconnects, QList<DWORD>{DWORD(SCARD_LEAVE_CARD)});

    // The next accepted card clears the mark.
    rig.reports.clear();
    rig.channel.controls[Hex("9B FF")] = {SCARD_S_SUCCESS, Hex("01")};
    rig.Handle(kContactlessCards);
    QVERIFY(!CardInsertHandler::IsRefused(rig.reader));
}

void TestVeyscProtocol::connectFails()
{
    HandlerRig rig(kGetDataAtr);
    rig.channel.connectResult = SCARD_W_UNRESPONSIVE_CARD;
    rig.Handle(kContactlessCards);
    QCOMPARE(rig.reports, One(kCardError, SCARD_W_UNRESPONSIVE_CARD, 16));
    // After a failed connect no command may go to the card.
    QCOMPARE(rig.channel.sent.size(), 0);
}

void TestVeyscProtocol::shortAnswersAreBadStatus_data()
{
    QTest::addColumn<QByteArray>("atr");
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("kind");
    // QFETCH needs exactly the column's type, so the rows cast their codes to long.
    QTest::addColumn<long>("code");
    QTest::addColumn<int>("step");
    const QByteArray getData = Hex("FF CA 00 00 00");
    const QByteArray selectMf = Hex("00 A4 00 00 02 3F 00");
    // The status word is the last two bytes of an answer. With fewer than two there is none, and
    // the handler has to treat that as a bad status.
    QTest::newRow("GET DATA: no answer") << kGetDataAtr << 0 << getData << QByteArray() << int(kUnknownCard) << long(SCARD_E_UNKNOWN_CARD) << 19;
    QTest::newRow("GET DATA: one byte") << kGetDataAtr << 0 << getData << Hex("90") << int(kUnknownCard) << long(SCARD_E_UNKNOWN_CARD) << 19;
    // The status is good but no UID comes before it, which ends in the same report as a bad
    // status.
    QTest::newRow("GET DATA: 90 00 only, no UID") << kGetDataAtr << 0 << getData << Hex("90 00") << int(kUnknownCard) << long(SCARD_E_UNKNOWN_CARD) << 19;
    QTest::newRow("SELECT: no answer") << Hex("3B 02 14 50") << 1 << selectMf << QByteArray() << int(kUnknownCard) << long(SCARD_F_INTERNAL_ERROR) << 27;
    // 61 with a second byte is a good status for SELECT, as the last test shows with 61 10; the
    // first byte alone must not be taken for it.
    QTest::newRow("SELECT: one byte 61") << Hex("3B 02 14 50") << 1 << selectMf << Hex("61") << int(kUnknownCard) << long(SCARD_F_INTERNAL_ERROR) << 27;
}

void TestVeyscProtocol::shortAnswersAreBadStatus()
{
    QFETCH(QByteArray, atr);
    QFETCH(int, cardType);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    QFETCH(int, kind);
    QFETCH(long, code);
    QFETCH(int, step);
    HandlerRig rig(atr);
    // An empty answer has to be scripted too, since a command missing from the map gets 6D 00.
    rig.channel.answers[command] = answer;
    rig.Handle(cardType);
    QCOMPARE(rig.reports, One(kind, code, step));
    QCOMPARE(rig.channel.disconnects, QList<DWORD>{DWORD(SCARD_LEAVE_CARD)});
}

void TestVeyscProtocol::idCardShortFirstReadIgnoresSecond()
{
    // The first READ BINARY gives less than 255 bytes: only those bytes are parsed, the second
    // answer is not joined to them (the valid object needs bytes of both).
    const QByteArray file = Fixture("idcard-valid.bin");
    HandlerRig rig(Hex("3B 02 14 50"));
    rig.channel.answers[Hex("00 A4 00 00 02 3F 00")] = Hex("61 10");
    rig.channel.answers[Hex("00 A4 04 00 07 D6 16 00 00 30 01 01")] = Hex("90 00");
    rig.channel.answers[Hex("00 A4 00 00 02 00 02")] = Hex("90 00");
    // Five bytes short of the 255 asked for, followed by a good status.
    rig.channel.answers[Hex("00 B0 00 00 FF")] = file.left(250) + Hex("90 00");
    // This answer goes on exactly where the first one stopped, so joining the two would give a
    // valid object. The failure at step 36 shows that they are not joined.
    rig.channel.answers[Hex("00 B0 00 FF FF")] = file.mid(250, 255) + Hex("90 00");
    rig.Handle(kIdCards);
    QCOMPARE(rig.reports, One(kUnknownCard, SCARD_F_INTERNAL_ERROR, 36));
    // Three SELECTs and two READ BINARYs: the second read is still sent, only its answer is left
    // out.
    QCOMPARE(rig.channel.sent.size(), 5);

    // The full first answer: the object parses across both answers.
    rig.reports.clear();
    rig.channel.answers[Hex("00 B0 00 00 FF")] = file.left(255) + Hex("90 00");
    // The command's offset 00 FF is 255, so the second part starts there.
    rig.channel.answers[Hex("00 B0 00 FF FF")] = file.mid(255, 255) + Hex("90 00");
    rig.Handle(kIdCards);
    QCOMPARE(rig.reports, One(kCardInserted, SCARD_S_SUCCESS, 37));
    // Field 8 is the last one, so the parse went through the object to its end.
    QCOMPARE(Field(rig.data, 8), QByteArray("20240901000000Z"));
}

// Creates no application object; these tests need no event loop.
QTEST_APPLESS_MAIN(TestVeyscProtocol)
#include "tst_veysc_protocol.moc"
