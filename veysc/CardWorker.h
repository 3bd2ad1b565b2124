// The library's state and its worker thread: establishes the PC/SC context, lists the readers,
// waits for card events and reports every event as a card message to the destination thread.
//
// The state lives in one heap block shared by its owner and the worker thread, so that a worker
// that Stop had to let go (blocked inside the card service) never touches freed memory.
#pragma once

#include "CardData.h"
#include "CardInsertHandler.h"
#include "CardMessages.h"
#include "CardProtocol.h"
#include "PcscCardChannel.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veysc {

class CardWorker {
public:
    // The state gets its initial values and the worker thread is created; it sleeps until Start.
    // The thread holds the state as well: it lives until both the owner and the thread let go.
    static std::shared_ptr<CardWorker> Create();
    // Ends the worker as Stop does.
    ~CardWorker();

    CardWorker(const CardWorker&) = delete;
    CardWorker& operator=(const CardWorker&) = delete;

    unsigned int RegisterMessage(int kind);
    void SetDestination(unsigned long threadId) { m_destination = threadId; }
    void EnablePosting(int value) { m_posting = value; }
    void SetCardType(int type) { m_cardType = type; }
    void Start();
    // Ends the worker for good: no message is posted once this has begun; the worker leaves a
    // connected card as it is, releases the context and frees the UID. A worker still blocked in
    // the card service after 10 seconds is let go; the library then stays in memory for the
    // rest of the process, so that the worker can still return into its code.
    void Stop();

    long LastError() const { return m_lastError; }
    CardData& Data() { return m_data; }
    CardMessages& Messages() { return m_messages; }

    static constexpr int kMaxReaders = 10;
    static constexpr SCARDCONTEXT kNoContext = -1;

private:
    enum class State { Establish, List, Wait };

    CardWorker();

    void Run();
    State Establish();
    State List();
    State Wait();
    void Finish(bool leftLoop);

    // Posting gate: sets the last error, then posts when a destination is set, the kind is
    // registered, the worker exists and posting is switched on (exactly 1).
    void Post(int kind, LONG code, int step);
    // Sleeps; false when the worker is ending.
    bool Pause(int milliseconds);
    bool Ending() const { return m_ending; }
    LONG EstablishContext();
    void ReleaseContext();
    void CancelWait();

    // A watched reader's state as the next listing takes it over, by name.
    struct KeptReader {
        std::string name;
        SCARD_READERSTATE state;
        int resets;
    };
    std::vector<KeptReader> KeepReaders() const;
    void RememberMissing(const char* name);
    void ForgetMissing(const char* name);

    CardData m_data;
    CardMessages m_messages;

    std::atomic<int> m_run{0};
    std::atomic<int> m_posting{1};
    std::atomic<unsigned long> m_destination{0};
    std::atomic<unsigned int> m_messageIds[kCardEventCount + 1];
    std::atomic<int> m_cardType{kContactlessCards};
    std::atomic<long> m_lastError{0};
    std::atomic<bool> m_workerExists{false};
    std::atomic<bool> m_ending{false};

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;

    std::mutex m_contextMutex;   // guards the context against a cancel from another thread
    SCARDCONTEXT m_context = kNoContext;
    PcscCardChannel m_channel;
    CardInsertHandler m_handler;

    // Used by the worker thread only.
    std::vector<char> m_names;
    SCARD_READERSTATE m_readers[kMaxReaders];
    int m_resets[kMaxReaders];
    DWORD m_readerCount = 0;
    // The next listing takes over the states of the readers that stay, so that their cards are
    // not reported again (set when the list is read again after a reader went away).
    bool m_keepStates = false;
    // Readers that went away and are not listed again; while there are any, the wait ends every
    // few seconds to read the list again.
    std::vector<std::string> m_missing;

    std::mutex m_stopMutex;      // one Stop at a time
    std::mutex m_doneMutex;
    std::condition_variable m_doneSignal;
    bool m_done = false;
    std::thread m_thread;
};

}  // namespace veysc
