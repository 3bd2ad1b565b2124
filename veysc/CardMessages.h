// The card messages and the thread-message layer: registered message ids by name, and the sinks
// through which messages posted to a thread id reach the host (see veysc.h).
#pragma once

#include "veysc.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace veysc {

class CardMessages {
public:
    // The message name of a kind 1..8, or null.
    static const char* Name(int kind);
    // The registered id of a kind 1..8 (the same for every caller in the process), or 0.
    static unsigned int Id(int kind);

    // Sends the messages posted to threadId to sink; a null sink removes it. When this returns,
    // a removed sink is not running and will not be called again.
    bool SetSink(unsigned long threadId, VeyscMessageSink sink, void* context);

    // Hands the message to the sink of threadId, in the caller's order. False when the thread
    // id has no sink.
    bool PostThreadMessage(unsigned long threadId, unsigned int message, uintptr_t wParam, intptr_t lParam);

private:
    struct Sink {
        VeyscMessageSink function;
        void* context;
    };
    std::recursive_mutex m_mutex;   // a sink may call back into the library
    std::map<unsigned long, Sink> m_sinks;
};

}  // namespace veysc
