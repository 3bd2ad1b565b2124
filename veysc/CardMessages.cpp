/*
 * Turns event kinds into fixed message ids and delivers messages by calling the sink stored for a
 * thread id. The call runs on the posting thread with the mutex held, so a SetSink from another
 * thread waits until the sink has returned.
 */
#include "CardMessages.h"

#include "CardProtocol.h"

namespace veysc {

namespace {

constexpr const char* kNames[kCardEventCount + 1] = {
    nullptr,
    "MSG_CARD_INSERTED",
    "MSG_CARD_REMOVED",
    "MSG_READER_DETECTED",
    "MSG_READER_UNDETECTED",
    "MSG_SERVICE_ACTIVE",
    "MSG_SERVICE_INACTIVE",
    "MSG_UNKNOWN_CARD",
    "MSG_ERROR",
};

}  // namespace

const char* CardMessages::Name(int kind)
{
    return kind >= 1 && kind <= kCardEventCount ? kNames[kind] : nullptr;
}

// Kind 8 gives VEYSC_MSG_BASE + 8; kind 0 or 9 has no name and gives 0.
unsigned int CardMessages::Id(int kind)
{
    // The names are fixed, so the id of a name is fixed as well.
    return Name(kind) != nullptr ? VEYSC_MSG_BASE + static_cast<unsigned int>(kind) : 0;
}

bool CardMessages::SetSink(unsigned long threadId, VeyscMessageSink sink, void* context)
{
    if (threadId == 0)
        return false;
    std::lock_guard lock(m_mutex);
    if (sink == nullptr)
        m_sinks.erase(threadId);
    else
        m_sinks[threadId] = Sink{sink, context};
    return true;
}

bool CardMessages::PostThreadMessage(unsigned long threadId, unsigned int message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sinks.find(threadId);
    if (it == m_sinks.end())
        return false;
    // Copied because the sink may call SetSink, which can erase or overwrite this entry during the
    // call.
    const Sink sink = it->second;
    sink.function(message, wParam, lParam, sink.context);
    return true;
}

}  // namespace veysc
