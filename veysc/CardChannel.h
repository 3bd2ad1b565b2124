// The connection to one inserted card, as the card protocols use it. The worker's channel goes
// through PC/SC; tests put a channel of their own in its place.
#pragma once

#include <winscard.h>

namespace veysc {

class CardChannel {
public:
    virtual ~CardChannel() = default;

    // Connects to the card in the reader, shared, allowing T=0 and T=1.
    virtual LONG Connect(const char* reader) = 0;
    // Sends one command APDU; *answerLength holds the room of answer and receives the answer's length.
    virtual LONG Transmit(const BYTE* command, DWORD commandLength, BYTE* answer, DWORD* answerLength) = 0;
    // Sends a control command to the reader.
    virtual LONG Control(DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outSize,
                         DWORD* outLength) = 0;
    // Disconnects with the disposition (SCARD_LEAVE_CARD, SCARD_RESET_CARD); nothing without a card.
    virtual void Disconnect(DWORD disposition) = 0;
};

}  // namespace veysc
