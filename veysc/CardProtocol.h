// ATR classes, card types and the answer status rules of the card protocols.
#pragma once

#include <winscard.h>
#include <reader.h>

namespace veysc {

// Event kinds of the card messages (the argument of setCardMsgId).
enum CardEvent {
    kCardInserted = 1,
    kCardRemoved = 2,
    kReaderDetected = 3,
    kReaderUndetected = 4,
    kServiceActive = 5,
    kServiceInactive = 6,
    kUnknownCard = 7,
    kCardError = 8,
};
constexpr int kCardEventCount = 8;

// ATR classes.
enum AtrClass {
    kContactCard = 0,   // the pupil's ID card
    kUidInAtr = 1,      // contactless card behind a reader that can put the UID into the ATR
    kGetDataCard = 2,   // contactless card behind a reader that answers GET DATA
};

// Card types set by setCardType.
enum CardType {
    kContactlessCards = 0,
    kIdCards = 1,
};

// The reader command that asks whether the UID is in the ATR (input 9B FF) and switches it there
// (input 9B 01). The code is the platform's SCARD_CTL_CODE(3500).
constexpr DWORD kReaderControlCode = SCARD_CTL_CODE(3500);

// How often a reader that never puts the UID into the ATR is reset for one inserted card.
constexpr int kMaxAtrUidResets = 3;

// Classifies a card by its ATR (see AtrClass).
int ClassifyAtr(const BYTE* atr, DWORD length);

// Whether a card type takes cards of an ATR class.
bool CardTypeAccepts(int cardType, int atrClass);

// An answer ending with 90 00.
bool EndsWith9000(const BYTE* answer, DWORD length);

// A good answer of the ID card: it ends with 90 00, or its second-to-last byte is 61.
bool IsGoodIdCardAnswer(const BYTE* answer, DWORD length);

}  // namespace veysc
