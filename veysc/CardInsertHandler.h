// What happens with one inserted card: connect, sort by the ATR, accept or refuse, read the UID or
// the ID card's data object, report, disconnect.
#pragma once

#include "CardChannel.h"
#include "CardData.h"

#include <functional>

namespace veysc {

class CardInsertHandler {
public:
    // Reports one event: kind (CardEvent), code (wParam) and step code (lParam).
    using Report = std::function<void(int kind, LONG code, int step)>;

    CardInsertHandler(CardChannel& channel, CardData& data, Report report);

    // Handles the card that came into the reader. resetCount counts the resets asked of this
    // reader for this card (UID in the ATR); the caller clears it when the card goes. After a
    // reset the reader's current and event states are SCARD_STATE_UNAWARE, so that the next wait
    // reports the card again.
    void Handle(int cardType, SCARD_READERSTATE& reader, int& resetCount);

    // The refused mark kept in a reader state's user-data word.
    static bool IsRefused(const SCARD_READERSTATE& reader);
    static void SetRefused(SCARD_READERSTATE& reader, bool refused);

private:
    void ReadUidByGetData();
    // Returns true when the reader was asked to put the UID into the ATR and the card must be reset.
    bool ReadUidFromAtr(const BYTE* atr, DWORD atrLength, int& resetCount);
    void ReadIdCard();

    CardChannel& m_channel;
    CardData& m_data;
    Report m_report;
};

}  // namespace veysc
