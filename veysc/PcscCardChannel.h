// The card channel over PC/SC: one connected card of the worker's context.
#pragma once

#include "CardChannel.h"

namespace veysc {

class PcscCardChannel : public CardChannel {
public:
    static constexpr SCARDHANDLE kNoCard = -1;

    void SetContext(SCARDCONTEXT context) { m_context = context; }

    LONG Connect(const char* reader) override;
    LONG Transmit(const BYTE* command, DWORD commandLength, BYTE* answer, DWORD* answerLength) override;
    LONG Control(DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outSize, DWORD* outLength) override;
    void Disconnect(DWORD disposition) override;

private:
    SCARDCONTEXT m_context = -1;
    SCARDHANDLE m_card = kNoCard;
    const SCARD_IO_REQUEST* m_pci = SCARD_PCI_T1;
};

}  // namespace veysc
