/*
 * Compares and copies reader records field by field, so that a caller can tell which fields two
 * records disagree on and carry single values across. One index runs through it: 0 to 13 select a
 * text through a table of member pointers, and 14 selects the photo together with its date.
 */
#include "CReaderRecord.h"

void CReaderRecord::Clear()
{
    *this = CReaderRecord();
}

// Photos of equal length and date count as equal here, whereas SameField compares their bytes.
bool CReaderRecord::DiffersFrom(const CReaderRecord& o) const
{
    return NAZW != o.NAZW || IMIE != o.IMIE || KLASA != o.KLASA || SZK != o.SZK || KOD != o.KOD ||
           ADRES != o.ADRES || TEL != o.TEL || HASLO != o.HASLO || UWAGI != o.UWAGI ||
           FOTO_LEN != o.FOTO_LEN || DATAFT != o.DATAFT || KODRFID != o.KODRFID ||
           BD_ZRDLDN != o.BD_ZRDLDN || BD_INFODB != o.BD_INFODB || BD_SPRZ != o.BD_SPRZ ||
           PESEL != o.PESEL;
}

namespace {

// The position is the field index and must match the order of the names in FieldName: KLASA at 2
// goes with "klasa".
QString CReaderRecord::* const kTexts[] = {
    &CReaderRecord::NAZW,      &CReaderRecord::IMIE,      &CReaderRecord::KLASA,   &CReaderRecord::SZK,
    &CReaderRecord::KOD,       &CReaderRecord::KODRFID,   &CReaderRecord::ADRES,   &CReaderRecord::TEL,
    &CReaderRecord::HASLO,     &CReaderRecord::UWAGI,     &CReaderRecord::BD_ZRDLDN, &CReaderRecord::BD_INFODB,
    &CReaderRecord::BD_SPRZ,   &CReaderRecord::PESEL,
};
constexpr int kPhoto = 14;
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == kPhoto, "every field but the photo is a text");

QByteArray PhotoBytes(const CReaderRecord& r) { return r.FOTO_LEN > 0 ? r.FOTO.left(r.FOTO_LEN) : QByteArray(); }

} // namespace

QString CReaderRecord::FieldName(int field)
{
    static const char* const names[kFieldCount] = {
        "nazwisko", "imię",  "klasa", "szkoła",        "kod kreskowy",        "kod karty",  "adres", "telefon",
        "hasło",    "uwagi", "źródło danych", "informacja o danych", "sprzeciw", "PESEL", "zdjęcie"};
    return field >= 0 && field < kFieldCount ? QString::fromUtf8(names[field]) : QString();
}

QString CReaderRecord::FieldText(int field) const
{
    // A password is never shown, only named.
    if (field < 0 || field >= kPhoto || kTexts[field] == &CReaderRecord::HASLO)
        return QString();
    return this->*kTexts[field];
}

// An index out of range counts as the same, just as TakeField ignores it.
bool CReaderRecord::SameField(const CReaderRecord& o, int field) const
{
    if (field == kPhoto)
        return DATAFT == o.DATAFT && PhotoBytes(*this) == PhotoBytes(o);
    return field >= 0 && field < kPhoto ? this->*kTexts[field] == o.*kTexts[field] : true;
}

void CReaderRecord::TakeField(const CReaderRecord& o, int field)
{
    if (field == kPhoto) {
        DATAFT = o.DATAFT;
        FOTO = PhotoBytes(o);
        // Taken from the copied bytes, not from o.FOTO_LEN, so length and buffer agree: a length
        // of 10 over 6 bytes becomes 6.
        FOTO_LEN = int(FOTO.size());
    } else if (field >= 0 && field < kPhoto) {
        this->*kTexts[field] = o.*kTexts[field];
    }
}
