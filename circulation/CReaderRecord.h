#pragma once
// One uCZYTL row in memory. Dates are "%Y-%m-%d" texts; the photo is held as bytes with its length
// (an empty buffer with length 0 means no photo).

#include <QByteArray>
#include <QString>

class CReaderRecord {
public:
    CReaderRecord() = default;
    // ID 0, every text empty, no photo, both user ids 0 and V 0.
    void Clear();
    // True when the fields a reader's editor can change differ (photo by length).
    bool DiffersFrom(const CReaderRecord& other) const;

    // The fields a reader's editor can change, one by one (the photo with its date is one field):
    // indexes 0 .. kFieldCount - 1.
    static constexpr int kFieldCount = 15;
    // The field's name as the reader's windows name it ("klasa", "telefon", ...).
    static QString FieldName(int field);
    // The field's value shown in a message (empty for the photo).
    QString FieldText(int field) const;
    // True when the field holds the same value in both records (the photo by its bytes).
    bool SameField(const CReaderRecord& other, int field) const;
    // Gives the field the value other holds.
    void TakeField(const CReaderRecord& other, int field);

    int ID = 0;
    QString NAZW;
    QString IMIE;
    QString KLASA;
    QString SZK;
    QString KOD;
    QString KODRFID;
    QString ADRES;
    QString TEL;
    QString HASLO;
    QString UWAGI;
    QString DATAFT;
    QByteArray FOTO;
    int FOTO_LEN = 0;
    int USERPR_ID = 0;
    int USERAM_ID = 0;
    QString DATAPR;
    QString DATAAM;
    QString BD_ZRDLDN;
    QString BD_INFODB;
    QString BD_SPRZ;
    QString PESEL;
    int V = 0;
    QString NAZIM;
};
