#include "CardWorker.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace veysc {

namespace {

// Delays of the worker after failures.
constexpr int kStartPollMs = 1000;
constexpr int kServiceRetryMs = 5000;
constexpr int kWaitRetryMs = 1000;
// How long Stop waits for the worker to end before it lets it go.
constexpr auto kEndTimeout = std::chrono::seconds(10);
constexpr auto kCancelInterval = std::chrono::milliseconds(100);

bool ServiceGone(LONG rc)
{
    return rc == SCARD_E_NO_SERVICE || rc == SCARD_E_SERVICE_STOPPED;
}

bool ReadersGone(LONG rc)
{
    return rc == SCARD_E_NO_READERS_AVAILABLE || rc == SCARD_E_READER_UNAVAILABLE;
}

// The most reader names remembered as gone.
constexpr std::size_t kMaxMissing = 2 * CardWorker::kMaxReaders;

// Keeps this library mapped until the process ends: a worker that was let go runs its code
// when the card service returns, also after the host has unloaded the library.
void KeepLibraryLoaded()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);   // the handle is kept for good
}

}  // namespace

CardWorker::CardWorker()
    : m_handler(m_channel, m_data, [this](int kind, LONG code, int step) { Post(kind, code, step); })
{
    for (auto& id : m_messageIds)
        id = 0;
    std::memset(m_readers, 0, sizeof m_readers);
    std::memset(m_resets, 0, sizeof m_resets);
}

std::shared_ptr<CardWorker> CardWorker::Create()
{
    std::shared_ptr<CardWorker> worker(new CardWorker());
    worker->m_workerExists = true;
    try {
        worker->m_thread = std::thread([self = worker] { self->Run(); });
    } catch (...) {
        worker->m_workerExists = false;
    }
    return worker;
}

CardWorker::~CardWorker()
{
    Stop();
}

unsigned int CardWorker::RegisterMessage(int kind)
{
    const unsigned int id = CardMessages::Id(kind);
    if (id != 0)
        m_messageIds[kind] = id;
    return id;
}

void CardWorker::Start()
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_run = 1;
    }
    m_wake.notify_all();
}

void CardWorker::Stop()
{
    std::lock_guard stopLock(m_stopMutex);
    m_workerExists = false;
    {
        std::lock_guard lock(m_wakeMutex);
        m_run = 0;
        m_ending = true;
    }
    m_wake.notify_all();

    if (m_thread.joinable()) {
        // Called from a message sink on the worker itself: it ends when the sink returns.
        if (m_thread.get_id() == std::this_thread::get_id())
            return;
        // Break a wait inside the service; repeat, as the worker may just be entering one.
        const auto deadline = std::chrono::steady_clock::now() + kEndTimeout;
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            CancelWait();
            std::unique_lock lock(m_doneMutex);
            done = m_doneSignal.wait_for(lock, kCancelInterval, [this] { return m_done; });
        }
        if (done) {
            m_thread.join();
        } else {
            // Stuck in the service: never touched again by this side. The thread holds the state;
            // the code must stay as well.
            KeepLibraryLoaded();
            m_thread.detach();
        }
    }
    m_data.ClearUid();
}

void CardWorker::Run()
{
    {
        std::unique_lock lock(m_wakeMutex);
        while (m_run == 0 && !m_ending)
            m_wake.wait_for(lock, std::chrono::milliseconds(kStartPollMs));
    }
    if (Ending()) {
        Finish(false);
        return;
    }

    State state = State::Establish;
    while (!Ending()) {
        switch (state) {
        case State::Establish: state = Establish(); break;
        case State::List: state = List(); break;
        case State::Wait: state = Wait(); break;
        }
    }
    Finish(true);
}

void CardWorker::Finish(bool leftLoop)
{
    m_channel.Disconnect(SCARD_LEAVE_CARD);
    ReleaseContext();
    m_data.ClearUid();
    if (leftLoop)
        m_lastError = -1;
    {
        std::lock_guard lock(m_doneMutex);
        m_done = true;
    }
    m_doneSignal.notify_all();
}

CardWorker::State CardWorker::Establish()
{
    m_keepStates = false;   // a new context lists its readers afresh
    ReleaseContext();
    LONG rc = EstablishContext();
    if (rc == SCARD_S_SUCCESS)
        return State::List;

    if (ServiceGone(rc)) {
        Post(kServiceInactive, rc, 1);
        while (rc == SCARD_E_NO_SERVICE) {
            if (!Pause(kServiceRetryMs))
                return State::Establish;
            rc = EstablishContext();
        }
        if (rc == SCARD_S_SUCCESS) {
            Post(kServiceActive, SCARD_S_SUCCESS, 3);
            return State::List;
        }
        Post(kCardError, rc, 2);
        Pause(kServiceRetryMs);
        return State::Establish;
    }

    Post(kCardError, rc, 4);
    Pause(kServiceRetryMs);
    return State::Establish;
}

CardWorker::State CardWorker::List()
{
    DWORD size = 0;
    LONG rc = SCardListReaders(m_context, nullptr, nullptr, &size);
    if (ReadersGone(rc)) {
        Post(kReaderUndetected, rc, 5);
        while (rc == SCARD_E_NO_READERS_AVAILABLE) {
            if (!Pause(kServiceRetryMs))
                return State::List;
            size = 0;
            rc = SCardListReaders(m_context, nullptr, nullptr, &size);
        }
        if (rc != SCARD_S_SUCCESS) {
            Post(kCardError, rc, 6);
            Pause(kServiceRetryMs);
            return State::List;
        }
        Post(kReaderDetected, SCARD_S_SUCCESS, 7);
    } else if (ServiceGone(rc)) {
        Post(kCardError, rc, 8);
        Pause(kServiceRetryMs);
        return State::Establish;
    } else if (rc != SCARD_S_SUCCESS) {
        Post(kCardError, rc, 9);
        Pause(kServiceRetryMs);
        return State::List;
    }

    // The states point into the name list: keep what the next list takes over, then forget them
    // before the list changes.
    std::vector<KeptReader> kept;
    if (m_keepStates) {
        try {
            kept = KeepReaders();
        } catch (const std::bad_alloc&) {
            kept.clear();   // the readers are then reported afresh
        }
    }
    m_readerCount = 0;
    try {
        m_names.assign(static_cast<std::size_t>(size) + 2, '\0');   // room for the list and two zeros
    } catch (const std::bad_alloc&) {
        Post(kCardError, SCARD_E_NO_MEMORY, 10);
        Pause(kServiceRetryMs);
        return State::List;
    }
    DWORD length = size;
    rc = SCardListReaders(m_context, nullptr, m_names.data(), &length);
    if (rc != SCARD_S_SUCCESS) {
        Post(kCardError, rc, 11);
        Pause(kServiceRetryMs);
        return State::List;
    }
    if (length > size)
        length = size;

    // A double-zero-terminated list; the first ten names are watched.
    std::memset(m_readers, 0, sizeof m_readers);
    std::memset(m_resets, 0, sizeof m_resets);
    std::size_t pos = 0;
    while (pos + 1 < length && m_names[pos] != '\0' && m_readerCount < kMaxReaders) {
        SCARD_READERSTATE& reader = m_readers[m_readerCount++];
        reader.szReader = &m_names[pos];
        reader.dwCurrentState = SCARD_STATE_UNAWARE;
        CardInsertHandler::SetRefused(reader, false);
        const auto same = std::find_if(kept.begin(), kept.end(),
                                       [&](const KeptReader& k) { return k.name == reader.szReader; });
        if (same != kept.end()) {
            reader = same->state;
            reader.szReader = &m_names[pos];
            m_resets[m_readerCount - 1] = same->resets;
        }
        ForgetMissing(reader.szReader);
        pos += std::strlen(&m_names[pos]) + 1;
    }
    if (length <= 2 || m_readerCount == 0) {
        Post(kReaderUndetected, SCARD_E_NO_READERS_AVAILABLE, 12);
        Pause(kServiceRetryMs);
        return State::List;
    }
    m_keepStates = false;
    return State::Wait;
}

std::vector<CardWorker::KeptReader> CardWorker::KeepReaders() const
{
    std::vector<KeptReader> kept;
    kept.reserve(m_readerCount);
    for (DWORD i = 0; i < m_readerCount; ++i)
        kept.push_back(KeptReader{m_readers[i].szReader, m_readers[i], m_resets[i]});
    return kept;
}

void CardWorker::RememberMissing(const char* name)
{
    if (std::find(m_missing.begin(), m_missing.end(), name) != m_missing.end())
        return;
    if (m_missing.size() >= kMaxMissing)
        m_missing.erase(m_missing.begin());
    try {
        m_missing.emplace_back(name);
    } catch (const std::bad_alloc&) {
        // Not watched for its return; it is found at the next listing for another cause.
    }
}

void CardWorker::ForgetMissing(const char* name)
{
    m_missing.erase(std::remove(m_missing.begin(), m_missing.end(), name), m_missing.end());
}

CardWorker::State CardWorker::Wait()
{
    // While a reader that went away is not back, the list is read again every few seconds: the
    // service tells nothing about a reader that comes while the others are watched.
    const DWORD timeout = m_missing.empty() ? INFINITE : static_cast<DWORD>(kServiceRetryMs);
    const LONG rc = SCardGetStatusChange(m_context, timeout, m_readers, m_readerCount);
    if (Ending())
        return State::Wait;
    if (rc == SCARD_E_TIMEOUT && timeout != INFINITE) {
        m_keepStates = true;
        return State::List;
    }
    if (ReadersGone(rc)) {
        Post(kCardError, rc, 13);
        Pause(kWaitRetryMs);
        return State::List;
    }
    if (ServiceGone(rc)) {
        Post(kCardError, rc, 14);
        Pause(kWaitRetryMs);
        return State::Establish;
    }
    if (rc != SCARD_S_SUCCESS) {
        Post(kCardError, rc, 15);
        Pause(kWaitRetryMs);
        return State::Wait;
    }

    bool readerGone = false;
    for (DWORD i = 0; i < m_readerCount && !Ending(); ++i) {
        SCARD_READERSTATE& reader = m_readers[i];
        const DWORD current = reader.dwCurrentState;
        const DWORD event = reader.dwEventState;
        if ((event & SCARD_STATE_UNKNOWN) != 0) {
            // The reader went away (unplugged), with its card if it held one.
            if ((current & SCARD_STATE_UNKNOWN) == 0) {
                if ((current & SCARD_STATE_PRESENT) != 0) {
                    m_lastError = SCARD_S_SUCCESS;
                    if (!CardInsertHandler::IsRefused(reader))
                        Post(kCardRemoved, SCARD_S_SUCCESS, 38);
                }
                CardInsertHandler::SetRefused(reader, false);
                m_resets[i] = 0;
                RememberMissing(reader.szReader);
                readerGone = true;
            }
        } else if ((current == SCARD_STATE_UNAWARE || (current & (SCARD_STATE_EMPTY | SCARD_STATE_UNKNOWN)) != 0) &&
                   (event & SCARD_STATE_PRESENT) != 0) {
            // A card put in, or found in a reader that is back.
            m_handler.Handle(m_cardType, reader, m_resets[i]);
        } else if ((current & SCARD_STATE_PRESENT) != 0 && (event & SCARD_STATE_EMPTY) != 0) {
            m_resets[i] = 0;
            m_lastError = SCARD_S_SUCCESS;
            if (!CardInsertHandler::IsRefused(reader))
                Post(kCardRemoved, SCARD_S_SUCCESS, 38);
        }
    }
    for (DWORD i = 0; i < m_readerCount; ++i)
        m_readers[i].dwCurrentState = m_readers[i].dwEventState;
    if (readerGone) {
        m_keepStates = true;
        return State::List;
    }
    return State::Wait;
}

void CardWorker::Post(int kind, LONG code, int step)
{
    m_lastError = code;
    const unsigned int id = kind >= 1 && kind <= kCardEventCount ? m_messageIds[kind].load() : 0;
    const unsigned long destination = m_destination;
    if (destination == 0 || id == 0 || !m_workerExists || m_posting != 1)
        return;
    m_messages.PostThreadMessage(destination, id, static_cast<uintptr_t>(code), static_cast<intptr_t>(step));
}

bool CardWorker::Pause(int milliseconds)
{
    std::unique_lock lock(m_wakeMutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_ending.load(); });
}

LONG CardWorker::EstablishContext()
{
    SCARDCONTEXT context = kNoContext;
    const LONG rc = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (rc == SCARD_S_SUCCESS) {
        std::lock_guard lock(m_contextMutex);
        m_context = context;
        m_channel.SetContext(context);
    }
    return rc;
}

void CardWorker::ReleaseContext()
{
    m_channel.Disconnect(SCARD_LEAVE_CARD);
    std::lock_guard lock(m_contextMutex);
    if (m_context == kNoContext)
        return;
    SCardReleaseContext(m_context);
    m_context = kNoContext;
    m_channel.SetContext(kNoContext);
}

void CardWorker::CancelWait()
{
    std::lock_guard lock(m_contextMutex);
    if (m_context != kNoContext)
        SCardCancel(m_context);
}

}  // namespace veysc
