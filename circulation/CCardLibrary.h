#pragma once
// The smart-card library libveysc.so, loaded from the program's folder when the card reader is used,
// with the exports the lending desk calls. One object for the run.

#include "CCardUidLookup.h"
#include "veysc/veysc.h"

#include <QString>
#include <functional>

class CCardLibrary {
public:
    // Loads the library (once); false when it cannot be loaded or lacks an export.
    bool Load();
    bool IsLoaded() const { return m_handle != nullptr; }
    QString LastError() const { return m_error; }

    // The UID or the ID card's PESEL of the last card read (the setting decides which).
    CardRead ReadInsertedCard();
    // The text of a card-service code ("" when the library is not loaded).
    QString ErrorInfo(long code, int bufferSize);

    // The library's file: libveysc.so in the program's folder (tests set another).
    static QString s_path;
    // Replaces the reading of the inserted card (tests without a card service).
    static std::function<CardRead()> s_readCard;

    decltype(&::setCardMsgId) setCardMsgId = nullptr;
    decltype(&::setDestinationTid) setDestinationTid = nullptr;
    decltype(&::enableMsgPosting) enableMsgPosting = nullptr;
    decltype(&::startSmartCardWorker) startSmartCardWorker = nullptr;
    decltype(&::setCardType) setCardType = nullptr;
    decltype(&::getUidLen) getUidLen = nullptr;
    decltype(&::getUid) getUid = nullptr;
    decltype(&::getDataLen) getDataLen = nullptr;
    decltype(&::getData) getData = nullptr;
    decltype(&::getErrorInfo) getErrorInfo = nullptr;
    decltype(&::setThreadMessageSink) setThreadMessageSink = nullptr;

private:
    void* m_handle = nullptr;
    QString m_error;
};

CCardLibrary& CardLibrary();
