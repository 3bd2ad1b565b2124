// The host side of libveysc.so for the tests: one load of the library (dlopen, every export bound)
// with a message sink for the test's thread that queues what the worker posts.
#pragma once

#include "veysc/veysc.h"

#include <QtTest>

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace veysc_test {

inline const char* KindName(unsigned int id)
{
    static const char* names[] = {"?", "MSG_CARD_INSERTED", "MSG_CARD_REMOVED", "MSG_READER_DETECTED",
                                  "MSG_READER_UNDETECTED", "MSG_SERVICE_ACTIVE", "MSG_SERVICE_INACTIVE",
                                  "MSG_UNKNOWN_CARD", "MSG_ERROR"};
    // The subtraction is unsigned, so an id below VEYSC_MSG_BASE wraps to a huge kind and gets
    // "?", as do the base itself and kinds above 8.
    const unsigned int kind = id - VEYSC_MSG_BASE;
    return kind >= 1 && kind <= 8 ? names[kind] : names[0];
}

struct Message {
    unsigned int id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;

    // The code is compared in the form it has as wParam. Where long has 64 bits, a sign-extended
    // error code therefore does not match the same code written as 0x8010....
    bool Is(int kind, long code, int step) const
    {
        return id == VEYSC_MSG_BASE + kind && wParam == static_cast<uintptr_t>(code) && lParam == step;
    }
    bool operator==(const Message& other) const
    {
        return id == other.id && wParam == other.wParam && lParam == other.lParam;
    }
};

inline Message Expected(int kind, long code, int step)
{
    return Message{VEYSC_MSG_BASE + kind, static_cast<uintptr_t>(code), step};
}

// For kind 8, code 0x8010002E and step 4 this gives "MSG_ERROR (0x8010002e, step 4)".
inline QString Describe(const Message& m)
{
    return QStringLiteral("%1 (0x%2, step %3)")
        .arg(QLatin1String(KindName(m.id)),
             QString::number(static_cast<qulonglong>(m.wParam), 16),
             QString::number(static_cast<qlonglong>(m.lParam)));
}

// QCOMPARE finds this overload through the namespace of Message. Qt Test frees the result with
// delete[], which is why it comes from qstrdup.
inline char* toString(const Message& m)
{
    return qstrdup(qPrintable(Describe(m)));
}

// One load of libveysc.so and the host side of its messages: a sink registered for this
// thread's id that queues what the worker posts.
class Veysc {
public:
    // The pointer types come from the declarations in veysc.h, so a changed signature there
    // reaches the tests at compile time. The pointers are null until Load binds them.
    decltype(&::setCardMsgId) setCardMsgId = nullptr;
    decltype(&::setDestinationTid) setDestinationTid = nullptr;
    decltype(&::enableMsgPosting) enableMsgPosting = nullptr;
    decltype(&::startSmartCardWorker) startSmartCardWorker = nullptr;
    decltype(&::stopSmartCardWorker) stopSmartCardWorker = nullptr;
    decltype(&::setCardType) setCardType = nullptr;
    decltype(&::getUidLen) getUidLen = nullptr;
    decltype(&::getUid) getUid = nullptr;
    decltype(&::getDataLen) getDataLen = nullptr;
    decltype(&::getData) getData = nullptr;
    decltype(&::getErrorInfo) getErrorInfo = nullptr;
    decltype(&::getLastErrorCode) getLastErrorCode = nullptr;
    decltype(&::getLastErrorInfo) getLastErrorInfo = nullptr;
    decltype(&::setThreadMessageSink) setThreadMessageSink = nullptr;

    // Taken once at construction, so that Begin and Close name the same id when they register and
    // remove the sink.
    const unsigned long threadId = static_cast<unsigned long>(gettid());

    // Runs while the queue and its mutex still exist; members are destroyed only after this body.
    ~Veysc() { Unload(); }

    bool Load()
    {
        // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps
        // the library's symbols out of the global scope, so the tests reach them through dlsym.
        m_handle = dlopen(VEYSC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) {
            qWarning("dlopen: %s", dlerror());
            return false;
        }
        // The chain stops at the first missing export, which Bind has then named in its warning.
        return Bind(setCardMsgId, "setCardMsgId") && Bind(setDestinationTid, "setDestinationTid") &&
               Bind(enableMsgPosting, "enableMsgPosting") && Bind(startSmartCardWorker, "startSmartCardWorker") &&
               Bind(stopSmartCardWorker, "stopSmartCardWorker") && Bind(setCardType, "setCardType") &&
               Bind(getUidLen, "getUidLen") && Bind(getUid, "getUid") && Bind(getDataLen, "getDataLen") &&
               Bind(getData, "getData") && Bind(getErrorInfo, "getErrorInfo") &&
               Bind(getLastErrorCode, "getLastErrorCode") && Bind(getLastErrorInfo, "getLastErrorInfo") &&
               Bind(setThreadMessageSink, "setThreadMessageSink");
    }

    // Ends the worker and unloads the library; a later Load gets a fresh state.
    void Unload()
    {
        // A library that stays in memory would carry its state into the next Load, so the run ends
        // here.
        if (m_handle != nullptr && !Close())
            qFatal("libveysc.so stayed loaded after dlclose");
    }

    // Removes the sink and closes this load of the library; false when the library stayed in
    // memory all the same.
    bool Close()
    {
        if (m_handle == nullptr)
            return true;
        // The registered context is this object, and the call goes through a pointer into the
        // library, so it has to come before dlclose.
        setThreadMessageSink(threadId, nullptr, nullptr);
        dlclose(m_handle);
        m_handle = nullptr;
        // RTLD_NOLOAD loads nothing: it gives a handle only if the library is still in memory, so
        // null is the good result.
        void* again = dlopen(VEYSC_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (again == nullptr)
            return true;
        // The successful probe took a reference of its own, which is given back here.
        dlclose(again);
        return false;
    }

    // The host's calling order: ids, sink, posting, destination, start, card type.
    void Begin(int cardType, bool registerAllKinds = true)
    {
        for (int kind = 1; kind <= 8; ++kind)
            if (registerAllKinds || kind == VEYSC_CARD_INSERTED)
                setCardMsgId(kind);
        // The sink is in place before posting is enabled and the worker started, so the first
        // message already has a queue to go to.
        setThreadMessageSink(threadId, &Veysc::Sink, this);
        enableMsgPosting(1);
        setDestinationTid(threadId);
        startSmartCardWorker();
        setCardType(cardType);
    }

    // Gives the oldest queued message. On a timeout it returns false and leaves *message as it
    // was.
    bool Next(Message* message, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before waiting, so a message that is already queued returns at
        // once, and a spurious wakeup does not end the wait.
        if (!m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
            return false;
        *message = m_queue.front();
        m_queue.pop_front();
        return true;
    }

    // The messages that arrive until none has come for quietMs.
    QList<Message> UntilQuiet(int quietMs)
    {
        QList<Message> messages;
        Message m;
        // quietMs starts again after each message, so the whole call can take much longer than
        // quietMs.
        while (Next(&m, quietMs))
            messages << m;
        return messages;
    }

    // A failure comes back as text, so that a comparison in a test prints it.
    QByteArray Uid()
    {
        unsigned long length = getUidLen();
        QByteArray uid(static_cast<int>(length), '\0');
        if (getUid(reinterpret_cast<unsigned char*>(uid.data()), &length) != 0)
            return "(getUid failed)";
        // The second call sets length again, and it can be shorter than the size first asked for.
        return uid.left(static_cast<int>(length));
    }

    QByteArray Field(int field)
    {
        unsigned long length = getDataLen(field);
        QByteArray text(static_cast<int>(length), '\0');
        if (getData(text.data(), &length, field) != 0)
            return "(getData failed)";
        return text;
    }

private:
    template <typename F>
    bool Bind(F& function, const char* name)
    {
        function = reinterpret_cast<F>(dlsym(m_handle, name));
        if (function == nullptr)
            qWarning("missing export %s", name);
        return function != nullptr;
    }

    // Static, because the library takes a plain function pointer; the object comes back through
    // context.
    static void Sink(unsigned int id, uintptr_t wParam, intptr_t lParam, void* context)
    {
        auto* self = static_cast<Veysc*>(context);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_queue.push_back(Message{id, wParam, lParam});
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex.
        self->m_arrived.notify_all();
    }

    void* m_handle = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    // Neither Close nor Load empties the queue: messages not yet taken are still there after a
    // reload.
    std::deque<Message> m_queue;
};

}  // namespace veysc_test

// Checks the very next message, so a series of these also checks the order. On failure the Qt
// macros return from the enclosing function, so a helper that uses this ends only itself.
#define EXPECT_MESSAGE(lib, kind, code, step, timeoutMs)                                                   \
    do {                                                                                                   \
        Message expectMessage_;                                                                           \
        QVERIFY2((lib).Next(&expectMessage_, (timeoutMs)),                                                 \
                 qPrintable("no message, expected " + Describe(Expected((kind), (code), (step)))));        \
        QCOMPARE(expectMessage_, Expected((kind), (code), (step)));                                        \
    } while (false)

// A passing check takes the full ms. A message that does arrive is taken off the queue.
#define EXPECT_NO_MESSAGE(lib, ms)                                                                         \
    do {                                                                                                   \
        Message unexpected_;                                                                              \
        QVERIFY2(!(lib).Next(&unexpected_, (ms)), qPrintable("unexpected " + Describe(unexpected_)));     \
    } while (false)
