// The exports of the smart-card library. The library's state lives in one CardWorker, created
// when the library is loaded and ended when it is unloaded.
#include "veysc.h"

#include "CardWorker.h"
#include "ScardErrorText.h"

#include <cstring>
#include <memory>
#include <type_traits>

static_assert(std::is_same_v<DWORD, unsigned long>, "veysc.h writes DWORD as unsigned long");
static_assert(std::is_same_v<LONG, long>, "veysc.h writes LONG as long");

namespace {

// The library's state, created at load and ended at unload. The worker thread shares it, so that
// a worker let go by the stop still finds it after the unload.
class Library {
public:
    Library() : m_worker(veysc::CardWorker::Create()) {}
    ~Library() { m_worker->Stop(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    veysc::CardWorker* operator->() const { return m_worker.get(); }

private:
    std::shared_ptr<veysc::CardWorker> m_worker;
};

Library g_library;

}  // namespace

extern "C" {

VEYSC_API unsigned int setCardMsgId(int kind)
{
    return g_library->RegisterMessage(kind);
}

VEYSC_API void setDestinationTid(unsigned long threadId)
{
    g_library->SetDestination(threadId);
}

VEYSC_API void enableMsgPosting(int enable)
{
    g_library->EnablePosting(enable);
}

VEYSC_API void startSmartCardWorker(void)
{
    g_library->Start();
}

VEYSC_API void stopSmartCardWorker(void)
{
    g_library->Stop();
}

VEYSC_API void setCardType(int type)
{
    g_library->SetCardType(type);
}

VEYSC_API unsigned long getUidLen(void)
{
    return g_library->Data().UidLength();
}

VEYSC_API long getUid(unsigned char* buffer, unsigned long* length)
{
    return g_library->Data().CopyUid(buffer, length);
}

VEYSC_API unsigned long getDataLen(int field)
{
    return g_library->Data().FieldLength(field);
}

VEYSC_API long getData(char* buffer, unsigned long* length, int field)
{
    return g_library->Data().CopyField(buffer, length, field);
}

VEYSC_API long getErrorInfo(char* buffer, unsigned long* length, long code)
{
    if (length == nullptr)
        return SCARD_E_INVALID_PARAMETER;
    const char* text = veysc::ScardErrorText(code);
    const unsigned long textLength = static_cast<unsigned long>(std::strlen(text));
    if (buffer == nullptr || *length <= textLength) {
        *length = textLength;
        return SCARD_E_INSUFFICIENT_BUFFER;
    }
    std::memcpy(buffer, text, textLength + 1);
    *length = textLength;
    return SCARD_S_SUCCESS;
}

VEYSC_API long getLastErrorCode(void)
{
    return g_library->LastError();
}

VEYSC_API long getLastErrorInfo(char* buffer, unsigned long* length)
{
    return getErrorInfo(buffer, length, g_library->LastError());
}

VEYSC_API int setThreadMessageSink(unsigned long threadId, VeyscMessageSink sink, void* context)
{
    return g_library->Messages().SetSink(threadId, sink, context) ? 1 : 0;
}

}  // extern "C"
