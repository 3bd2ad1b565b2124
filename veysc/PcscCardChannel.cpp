/*
 * Holds at most one card connection at a time: Connect opens it and picks the protocol header that
 * Transmit then sends with each command, and Disconnect ends it. Transmit and Control pass the
 * stored handle on as it is, so they need a successful Connect first.
 */
#include "PcscCardChannel.h"

namespace veysc {

LONG PcscCardChannel::Connect(const char* reader)
{
    Disconnect(SCARD_LEAVE_CARD);
    SCARDHANDLE card = kNoCard;
    DWORD protocol = 0;
    const LONG rc = SCardConnect(m_context, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                 &card, &protocol);
    if (rc != SCARD_S_SUCCESS)
        return rc;
    // Stored only on success: after a failed connect the handle stays kNoCard and Disconnect does
    // nothing.
    m_card = card;
    m_pci = (protocol & SCARD_PROTOCOL_T0) != 0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    return rc;
}

LONG PcscCardChannel::Transmit(const BYTE* command, DWORD commandLength, BYTE* answer, DWORD* answerLength)
{
    return SCardTransmit(m_card, m_pci, command, commandLength, nullptr, answer, answerLength);
}

LONG PcscCardChannel::Control(DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outSize, DWORD* outLength)
{
    return SCardControl(m_card, code, in, inLength, out, outSize, outLength);
}

void PcscCardChannel::Disconnect(DWORD disposition)
{
    if (m_card == kNoCard)
        return;
    SCardDisconnect(m_card, disposition);
    m_card = kNoCard;
}

}  // namespace veysc
