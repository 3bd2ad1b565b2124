#include "CardInsertHandler.h"

#include "CardProtocol.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace veysc {

namespace {

// The five commands that read the data object of a pupil's ID card.
struct IdCardCommand {
    BYTE bytes[12];
    DWORD length;
    DWORD room;       // answer bytes allowed for
    int sendFailedStep;   // the bad-status step is the next one
};

constexpr IdCardCommand kIdCardCommands[5] = {
    {{0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, 7, 256, 26},   // SELECT master file 3F00
    {{0x00, 0xA4, 0x04, 0x00, 0x07, 0xD6, 0x16, 0x00, 0x00, 0x30, 0x01, 0x01}, 12, 256, 28},   // SELECT application
    {{0x00, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x02}, 7, 256, 30},   // SELECT elementary file 0002
    {{0x00, 0xB0, 0x00, 0x00, 0xFF}, 5, 257, 32},   // READ BINARY offset 0
    {{0x00, 0xB0, 0x00, 0xFF, 0xFF}, 5, 257, 34},   // READ BINARY offset 255
};

constexpr std::size_t kIdCardDataSize = 510;
constexpr std::size_t kIdCardSecondPart = 255;
constexpr std::size_t kIdCardParseLimit = 254;

}  // namespace

CardInsertHandler::CardInsertHandler(CardChannel& channel, CardData& data, Report report)
    : m_channel(channel), m_data(data), m_report(std::move(report))
{
}

bool CardInsertHandler::IsRefused(const SCARD_READERSTATE& reader)
{
    return reader.pvUserData != nullptr;
}

void CardInsertHandler::SetRefused(SCARD_READERSTATE& reader, bool refused)
{
    static char mark;
    reader.pvUserData = refused ? &mark : nullptr;
}

void CardInsertHandler::Handle(int cardType, SCARD_READERSTATE& reader, int& resetCount)
{
    const LONG rc = m_channel.Connect(reader.szReader);
    if (rc != SCARD_S_SUCCESS) {
        m_report(kCardError, rc, 16);
        return;
    }

    const DWORD atrLength = std::min<DWORD>(reader.cbAtr, sizeof reader.rgbAtr);
    const int atrClass = ClassifyAtr(reader.rgbAtr, atrLength);
    if (!CardTypeAccepts(cardType, atrClass)) {
        m_report(kCardError, SCARD_E_NO_SMARTCARD, 17);
        m_channel.Disconnect(SCARD_LEAVE_CARD);
        SetRefused(reader, true);
        return;
    }
    SetRefused(reader, false);

    if (atrClass == kGetDataCard) {
        ReadUidByGetData();
    } else if (atrClass == kUidInAtr) {
        if (ReadUidFromAtr(reader.rgbAtr, atrLength, resetCount)) {
            m_channel.Disconnect(SCARD_RESET_CARD);
            reader.dwCurrentState = SCARD_STATE_UNAWARE;
            reader.dwEventState = SCARD_STATE_UNAWARE;
            return;
        }
    } else {
        ReadIdCard();
    }
    m_channel.Disconnect(SCARD_LEAVE_CARD);
}

void CardInsertHandler::ReadUidByGetData()
{
    static const BYTE getData[5] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
    BYTE answer[50];
    DWORD length = sizeof answer;
    const LONG rc = m_channel.Transmit(getData, sizeof getData, answer, &length);
    if (rc != SCARD_S_SUCCESS) {
        m_report(kCardError, rc, 18);
        return;
    }
    length = std::min<DWORD>(length, sizeof answer);
    // "90 00" alone carries no UID: the card cannot be told from any other.
    if (!EndsWith9000(answer, length) || length == 2) {
        m_report(kUnknownCard, SCARD_E_UNKNOWN_CARD, 19);
        return;
    }
    try {
        m_data.SetUid(answer, length - 2);
    } catch (const std::bad_alloc&) {
        m_report(kCardError, SCARD_E_NO_MEMORY, 20);
        return;
    }
    m_report(kCardInserted, SCARD_S_SUCCESS, 21);
}

bool CardInsertHandler::ReadUidFromAtr(const BYTE* atr, DWORD atrLength, int& resetCount)
{
    static const BYTE query[2] = {0x9B, 0xFF};
    BYTE out = 0;
    DWORD outLength = 0;
    LONG rc = m_channel.Control(kReaderControlCode, query, sizeof query, &out, 1, &outLength);
    if (rc != SCARD_S_SUCCESS) {
        m_report(kCardError, rc, 22);
        return false;
    }

    if (outLength >= 1 && out == 1) {
        // ATR byte 13 is the UID's length; the UID follows, cut at the end of the ATR.
        std::size_t uidLength = 0;
        if (atrLength > 13)
            uidLength = std::min<std::size_t>(atr[13], atrLength - 14);
        try {
            m_data.SetUid(atr + 14, uidLength);
        } catch (const std::bad_alloc&) {
            m_report(kCardError, SCARD_E_NO_MEMORY, 24);
            return false;
        }
        resetCount = 0;
        m_report(kCardInserted, SCARD_S_SUCCESS, 25);
        return false;
    }

    // The reader is not putting the UID into the ATR: switch it there and reset the card, so
    // that the card comes again with the UID in its ATR. A reader that never does is given up.
    if (resetCount >= kMaxAtrUidResets) {
        m_report(kCardError, SCARD_E_READER_UNSUPPORTED, 23);
        return false;
    }
    static const BYTE setting[2] = {0x9B, 0x01};
    out = 0;
    outLength = 0;
    rc = m_channel.Control(kReaderControlCode, setting, sizeof setting, &out, 1, &outLength);
    if (rc != SCARD_S_SUCCESS) {
        m_report(kCardError, rc, 23);
        return false;
    }
    ++resetCount;
    return true;
}

void CardInsertHandler::ReadIdCard()
{
    BYTE data[kIdCardDataSize];
    std::memset(data, 0, sizeof data);
    std::size_t firstPart = 0;
    std::size_t secondPart = 0;

    for (std::size_t i = 0; i < 5; ++i) {
        const IdCardCommand& command = kIdCardCommands[i];
        BYTE answer[257];
        DWORD length = command.room;
        const LONG rc = m_channel.Transmit(command.bytes, command.length, answer, &length);
        if (rc != SCARD_S_SUCCESS) {
            m_report(kCardError, rc, command.sendFailedStep);
            return;
        }
        length = std::min<DWORD>(length, command.room);
        if (!IsGoodIdCardAnswer(answer, length)) {
            m_report(kUnknownCard, SCARD_F_INTERNAL_ERROR, command.sendFailedStep + 1);
            return;
        }
        const std::size_t dataLength = std::min<std::size_t>(length - 2, kIdCardSecondPart);
        if (i == 3) {
            std::memcpy(data, answer, dataLength);
            firstPart = dataLength;
        } else if (i == 4) {
            std::memcpy(data + kIdCardSecondPart, answer, dataLength);
            secondPart = dataLength;
        }
    }

    // The bytes read form one run only when the first READ BINARY gave all its 255 bytes.
    const std::size_t size = firstPart == kIdCardSecondPart ? firstPart + secondPart : firstPart;
    if (!m_data.ParseIdCard(data, size, kIdCardParseLimit)) {
        m_report(kUnknownCard, SCARD_F_INTERNAL_ERROR, 36);
        return;
    }
    m_report(kCardInserted, SCARD_S_SUCCESS, 37);
}

}  // namespace veysc
