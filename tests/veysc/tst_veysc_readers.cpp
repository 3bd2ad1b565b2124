// The card worker of libveysc.so over a scripted card service: this program defines the PC/SC
// functions the library calls, so the library loaded here (dlopen) talks to readers and cards the
// test plugs and unplugs at will. It covers what pcscd with virtual readers cannot produce: a
// reader unplugged and plugged again, and a service that never returns from a wait.
#include "VeyscHost.h"

#include <QElapsedTimer>
#include <QtTest>

#include <winscard.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace veysc_test;

namespace {

constexpr long kNoSmartcard = 0x8010000CL;
constexpr long kNoReaders = 0x8010002EL;

// A contactless card that answers GET DATA with its UID.
const QByteArray kContactlessAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");

struct ScriptedReader {
    std::string name;
    bool attached = true;
    bool card = false;
    QByteArray uid;
};

// The readers and cards the test sets up, and what the library asked of the service.
class ScriptedService {
public:
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_readers.clear();
        m_stuck = false;
        m_cancelPending = false;
        m_waiting = 0;
        m_listings = 0;
        m_released.clear();
        m_lastContext = 0;
    }

    void Plug(const std::string& name, bool attached, bool card, const QByteArray& uid = {})
    {
        {
            std::lock_guard lock(m_mutex);
            auto it = Find(name);
            if (it == m_readers.end())
                it = m_readers.insert(m_readers.end(), ScriptedReader{name, true, false, {}});
            it->attached = attached;
            it->card = card;
            it->uid = uid;
        }
        m_changed.notify_all();
    }

    // While stuck, a wait does not return, not even for a cancel.
    void SetStuck(bool stuck)
    {
        {
            std::lock_guard lock(m_mutex);
            m_stuck = stuck;
        }
        m_changed.notify_all();
    }

    bool WaitUntilWaiting(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_waiting > 0; });
    }
    bool Waiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting > 0;
    }
    bool WaitUntilReleased(SCARDCONTEXT context, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return std::find(m_released.begin(), m_released.end(), context) != m_released.end();
        });
    }
    SCARDCONTEXT LastContext()
    {
        std::lock_guard lock(m_mutex);
        return m_lastContext;
    }
    int Listings()
    {
        std::lock_guard lock(m_mutex);
        return m_listings;
    }

    LONG EstablishContext(SCARDCONTEXT* context)
    {
        std::lock_guard lock(m_mutex);
        *context = m_lastContext = ++m_nextContext;
        return SCARD_S_SUCCESS;
    }

    LONG ReleaseContext(SCARDCONTEXT context)
    {
        {
            std::lock_guard lock(m_mutex);
            m_released.push_back(context);
        }
        m_changed.notify_all();
        return SCARD_S_SUCCESS;
    }

    LONG Cancel()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelPending = true;
        }
        m_changed.notify_all();
        return SCARD_S_SUCCESS;
    }

    LONG ListReaders(char* names, DWORD* length)
    {
        std::lock_guard lock(m_mutex);
        ++m_listings;
        std::string list;
        for (const ScriptedReader& reader : m_readers)
            if (reader.attached)
                list += reader.name + '\0';
        if (list.empty()) {
            *length = 0;
            return SCARD_E_NO_READERS_AVAILABLE;
        }
        list += '\0';
        const DWORD size = static_cast<DWORD>(list.size());
        if (names == nullptr) {
            *length = size;
            return SCARD_S_SUCCESS;
        }
        if (*length < size) {
            *length = size;
            return SCARD_E_INSUFFICIENT_BUFFER;
        }
        std::memcpy(names, list.data(), size);
        *length = size;
        return SCARD_S_SUCCESS;
    }

    // As pcsc-lite answers: a reader that is gone is SCARD_STATE_UNKNOWN, with
    // SCARD_STATE_CHANGED when the caller did not know it yet.
    LONG GetStatusChange(DWORD timeout, SCARD_READERSTATE* states, DWORD count)
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
        LONG rc = SCARD_E_TIMEOUT;
        while (true) {
            if (m_stuck) {
                m_changed.wait(lock, [this] { return !m_stuck; });
                rc = SCARD_E_CANCELLED;
                break;
            }
            if (m_cancelPending) {
                m_cancelPending = false;
                rc = SCARD_E_CANCELLED;
                break;
            }
            if (Evaluate(states, count)) {
                rc = SCARD_S_SUCCESS;
                break;
            }
            if (timeout == INFINITE)
                m_changed.wait(lock);
            else if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && !m_stuck && !m_cancelPending)
                break;
        }
        --m_waiting;
        return rc;
    }

    LONG Connect(const char* name, SCARDHANDLE* card, DWORD* protocol)
    {
        std::lock_guard lock(m_mutex);
        const auto it = Find(name);
        if (it == m_readers.end() || !it->attached)
            return SCARD_E_UNKNOWN_READER;
        if (!it->card)
            return SCARD_E_NO_SMARTCARD;
        *card = 0x100 + static_cast<SCARDHANDLE>(it - m_readers.begin());
        *protocol = SCARD_PROTOCOL_T1;
        return SCARD_S_SUCCESS;
    }

    LONG Transmit(SCARDHANDLE card, const BYTE* command, DWORD commandLength, BYTE* answer, DWORD* answerLength)
    {
        std::lock_guard lock(m_mutex);
        const std::size_t index = static_cast<std::size_t>(card - 0x100);
        if (index >= m_readers.size() || !m_readers[index].attached || !m_readers[index].card)
            return SCARD_W_REMOVED_CARD;
        const QByteArray apdu(reinterpret_cast<const char*>(command), static_cast<int>(commandLength));
        const QByteArray reply = apdu == QByteArray::fromHex("FFCA000000") ? m_readers[index].uid + QByteArray::fromHex("9000")
                                                                           : QByteArray::fromHex("6D00");
        if (static_cast<DWORD>(reply.size()) > *answerLength)
            return SCARD_E_INSUFFICIENT_BUFFER;
        std::memcpy(answer, reply.constData(), static_cast<std::size_t>(reply.size()));
        *answerLength = static_cast<DWORD>(reply.size());
        return SCARD_S_SUCCESS;
    }

private:
    std::vector<ScriptedReader>::iterator Find(const std::string& name)
    {
        return std::find_if(m_readers.begin(), m_readers.end(), [&](const ScriptedReader& r) { return r.name == name; });
    }

    bool Evaluate(SCARD_READERSTATE* states, DWORD count)
    {
        bool changed = false;
        for (DWORD i = 0; i < count; ++i) {
            SCARD_READERSTATE& state = states[i];
            const DWORD current = state.dwCurrentState;
            const auto it = Find(state.szReader);
            DWORD event = 0;
            if (it == m_readers.end() || !it->attached) {
                event = SCARD_STATE_UNKNOWN;
                state.cbAtr = 0;
                if ((current & SCARD_STATE_UNKNOWN) == 0)
                    event |= SCARD_STATE_CHANGED;
            } else {
                event = it->card ? SCARD_STATE_PRESENT : SCARD_STATE_EMPTY;
                state.cbAtr = it->card ? static_cast<DWORD>(kContactlessAtr.size()) : 0;
                std::memcpy(state.rgbAtr, kContactlessAtr.constData(), state.cbAtr);
                const DWORD cardBits = SCARD_STATE_PRESENT | SCARD_STATE_EMPTY;
                if (current == SCARD_STATE_UNAWARE || (current & SCARD_STATE_UNKNOWN) != 0 ||
                    (current & cardBits) != (event & cardBits))
                    event |= SCARD_STATE_CHANGED;
            }
            state.dwEventState = event;
            changed = changed || (event & SCARD_STATE_CHANGED) != 0;
        }
        return changed;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ScriptedReader> m_readers;
    bool m_stuck = false;
    bool m_cancelPending = false;
    int m_waiting = 0;
    int m_listings = 0;
    SCARDCONTEXT m_nextContext = 0x5000;
    SCARDCONTEXT m_lastContext = 0;
    std::vector<SCARDCONTEXT> m_released;
};

ScriptedService g_service;

const std::string kReader0 = "Scripted Reader 00 00";
const std::string kReader1 = "Scripted Reader 01 00";

}  // namespace

// The card service as libveysc.so sees it: this program's definitions come before those of
// libpcsclite in the symbol lookup (the program exports them).
extern "C" {

LONG SCardEstablishContext(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT context)
{
    return g_service.EstablishContext(context);
}

LONG SCardReleaseContext(SCARDCONTEXT context)
{
    return g_service.ReleaseContext(context);
}

LONG SCardCancel(SCARDCONTEXT)
{
    return g_service.Cancel();
}

LONG SCardListReaders(SCARDCONTEXT, LPCSTR, LPSTR names, LPDWORD length)
{
    return g_service.ListReaders(names, length);
}

LONG SCardGetStatusChange(SCARDCONTEXT, DWORD timeout, SCARD_READERSTATE* states, DWORD count)
{
    return g_service.GetStatusChange(timeout, states, count);
}

LONG SCardConnect(SCARDCONTEXT, LPCSTR reader, DWORD, DWORD, LPSCARDHANDLE card, LPDWORD protocol)
{
    return g_service.Connect(reader, card, protocol);
}

LONG SCardDisconnect(SCARDHANDLE, DWORD)
{
    return SCARD_S_SUCCESS;
}

LONG SCardTransmit(SCARDHANDLE card, const SCARD_IO_REQUEST*, LPCBYTE command, DWORD commandLength, SCARD_IO_REQUEST*,
                   LPBYTE answer, LPDWORD answerLength)
{
    return g_service.Transmit(card, command, commandLength, answer, answerLength);
}

LONG SCardControl(SCARDHANDLE, DWORD, LPCVOID, DWORD, LPVOID, DWORD, LPDWORD bytesReturned)
{
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    return SCARD_E_UNSUPPORTED_FEATURE;
}

}  // extern "C"

class TestVeyscReaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void readerUnpluggedWithCard_data();
    void readerUnpluggedWithCard();
    void oneOfTwoReadersUnpluggedAndBack();
    // Last: the library stays in memory afterwards.
    void stopLetsGoWorkerStuckInServiceThenUnload();
};

void TestVeyscReaders::init()
{
    g_service.Reset();
}

void TestVeyscReaders::readerUnpluggedWithCard_data()
{
    QTest::addColumn<int>("cardType");
    QTest::addColumn<QList<Message>>("whenPutIn");
    QTest::addColumn<QList<Message>>("whenUnplugged");
    const Message inserted = Expected(VEYSC_CARD_INSERTED, 0, 21);
    const Message refused = Expected(VEYSC_ERROR, kNoSmartcard, 17);
    const Message removed = Expected(VEYSC_CARD_REMOVED, 0, 38);
    const Message noReader = Expected(VEYSC_READER_UNDETECTED, kNoReaders, 5);
    QTest::newRow("accepted card") << 0 << QList<Message>{inserted} << QList<Message>{removed, noReader};
    QTest::newRow("refused card") << 1 << QList<Message>{refused} << QList<Message>{noReader};
}

void TestVeyscReaders::readerUnpluggedWithCard()
{
    QFETCH(int, cardType);
    QFETCH(QList<Message>, whenPutIn);
    QFETCH(QList<Message>, whenUnplugged);
    g_service.Plug(kReader0, true, false);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(cardType);
    QVERIFY(g_service.WaitUntilWaiting(3000));

    g_service.Plug(kReader0, true, true, QByteArray::fromHex("A1B2C3D4"));
    QCOMPARE(lib.UntilQuiet(500), whenPutIn);

    // Unplugged with the card in it: an accepted card is reported gone, and the list is read
    // again, which now has no reader.
    g_service.Plug(kReader0, false, true, QByteArray::fromHex("A1B2C3D4"));
    QCOMPARE(lib.UntilQuiet(1000), whenUnplugged);

    // Plugged in again with a card already in it: the reader is announced and its card handled.
    g_service.Plug(kReader0, true, true, QByteArray::fromHex("0A0B0C0D"));
    EXPECT_MESSAGE(lib, VEYSC_READER_DETECTED, 0, 7, 7000);
    QCOMPARE(lib.UntilQuiet(500), whenPutIn);
    if (cardType == 0)
        QCOMPARE(lib.Uid(), QByteArray::fromHex("0A0B0C0D"));
}

void TestVeyscReaders::oneOfTwoReadersUnpluggedAndBack()
{
    g_service.Plug(kReader0, true, true, QByteArray::fromHex("11111111"));
    g_service.Plug(kReader1, true, true, QByteArray::fromHex("22222222"));
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 3000);
    QCOMPARE(lib.Uid(), QByteArray::fromHex("22222222"));
    const int listings = g_service.Listings();

    // The second reader goes with its card: its card is reported gone, the list is read again,
    // and the card that stays in the first reader is not reported a second time.
    g_service.Plug(kReader1, false, true, QByteArray::fromHex("22222222"));
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
    EXPECT_NO_MESSAGE(lib, 1000);
    QVERIFY(g_service.Listings() > listings);

    // It comes back, holding another card, while the worker watches the first reader.
    g_service.Plug(kReader1, true, true, QByteArray::fromHex("33333333"));
    EXPECT_MESSAGE(lib, VEYSC_CARD_INSERTED, 0, 21, 7000);
    QCOMPARE(lib.Uid(), QByteArray::fromHex("33333333"));
    EXPECT_NO_MESSAGE(lib, 500);

    // Both readers are watched as before.
    g_service.Plug(kReader0, true, false);
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
    g_service.Plug(kReader1, true, false);
    EXPECT_MESSAGE(lib, VEYSC_CARD_REMOVED, 0, 38, 3000);
    EXPECT_NO_MESSAGE(lib, 6000);   // no reader missing any more: nothing is reported again
}

void TestVeyscReaders::stopLetsGoWorkerStuckInServiceThenUnload()
{
    g_service.Plug(kReader0, true, false);
    g_service.SetStuck(true);
    Veysc lib;
    QVERIFY(lib.Load());
    lib.Begin(0);
    QVERIFY(g_service.WaitUntilWaiting(3000));
    const SCARDCONTEXT context = g_service.LastContext();

    // The wait ignores the cancel: the stop gives up after its time-out and lets the worker go.
    QElapsedTimer timer;
    timer.start();
    lib.stopSmartCardWorker();
    QVERIFY2(timer.elapsed() >= 9000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(g_service.Waiting());

    // Unloading leaves the library in memory while its worker may still come back into it;
    // loading it again gives the same, stopped, library.
    QVERIFY(!lib.Close());
    Veysc again;
    QVERIFY(again.Load());
    again.startSmartCardWorker();
    QVERIFY(g_service.Waiting());

    // The service returns: the worker ends by itself, with its own state intact.
    g_service.SetStuck(false);
    QVERIFY(g_service.WaitUntilReleased(context, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(again.getLastErrorCode(), -1L, 3000);
    QVERIFY(!g_service.Waiting());
    QCOMPARE(again.getUidLen(), 0UL);
    QVERIFY(!again.Close());
}

QTEST_GUILESS_MAIN(TestVeyscReaders)
#include "tst_veysc_readers.moc"
