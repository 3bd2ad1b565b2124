/*
 * Sorts cards by the leading bytes of their ATR and judges answers by their last two bytes,
 * keeping no state.
 */
#include "CardProtocol.h"

namespace veysc {

int ClassifyAtr(const BYTE* atr, DWORD length)
{
    if (atr == nullptr)
        return kContactCard;
    // The low half of atr[1] is masked out, so 3B 8F 80 01 and 3B 81 80 01 both match.
    if (length >= 4 && atr[0] == 0x3B && (atr[1] & 0xF0) == 0x80 && atr[2] == 0x80 && atr[3] == 0x01)
        return kGetDataCard;
    if (length >= 12 && atr[0] == 0x3B && (atr[1] & 0xF0) == 0xF0) {
        static const BYTE tail[10] = {0x91, 0x00, 0xFF, 0x91, 0x81, 0x71, 0xFE, 0x40, 0x00, 0x41};
        bool same = true;
        for (int i = 0; i < 10 && same; ++i)
            same = atr[2 + i] == tail[i];
        if (same)
            return kUidInAtr;
    }
    return kContactCard;
}

bool CardTypeAccepts(int cardType, int atrClass)
{
    if (cardType == kContactlessCards)
        return atrClass == kUidInAtr || atrClass == kGetDataCard;
    if (cardType == kIdCards)
        return atrClass == kContactCard;
    return false;
}

bool EndsWith9000(const BYTE* answer, DWORD length)
{
    // The length test comes first because length is unsigned: 1 - 2 would wrap to a huge index.
    return length >= 2 && answer[length - 2] == 0x90 && answer[length - 1] == 0x00;
}

bool IsGoodIdCardAnswer(const BYTE* answer, DWORD length)
{
    return EndsWith9000(answer, length) || (length >= 2 && answer[length - 2] == 0x61);
}

}  // namespace veysc
