#pragma once
// Finds the reader of a card: by the UID of a contactless card (uCZYTL.KODRFID) or by the PESEL that
// a pupil's electronic ID card carries. Only active readers are found; the result is the reader's id.

#include <QByteArray>
#include <QString>

class CSQLConnection;

// What the card service read on the last inserted card.
struct CardRead {
    QByteArray uid;     // the UID of a contactless card (empty for an ID card)
    QString pesel;      // the PESEL field of a pupil's ID card (empty for a contactless card)
    bool idCard = false;
};

class CCardUidLookup {
public:
    explicit CCardUidLookup(CSQLConnection* connection = nullptr);

    // "0x" and two upper-case hexadecimal digits per byte, in byte order.
    static QString UidToHex(const QByteArray& uid);
    // The active reader whose card code is the UID; 0 when none or on a database error (m_error tells).
    int FindReader(const QByteArray& uid);
    // The active reader with that PESEL; 0 when none or on an error.
    int FindReaderByPesel(const QString& pesel);
    // By what the card carries: the PESEL of an ID card, else the UID.
    int FindReader(const CardRead& card);
    // NAZIM of a reader (empty when he cannot be read).
    QString ReaderName(int readerId);

    // What the card service read on the last inserted card (tests replace the reader of the card).
    static CardRead ReadInsertedCard();

    QString m_error;

private:
    int FindBy(const QString& condition);
    CSQLConnection* m_conn;
};
