#include "CReaderRecord.h"

void CReaderRecord::Clear()
{
    *this = CReaderRecord();
}

bool CReaderRecord::DiffersFrom(const CReaderRecord& o) const
{
    return NAZW != o.NAZW || IMIE != o.IMIE || KLASA != o.KLASA || SZK != o.SZK || KOD != o.KOD ||
           ADRES != o.ADRES || TEL != o.TEL || HASLO != o.HASLO || UWAGI != o.UWAGI ||
           FOTO_LEN != o.FOTO_LEN || DATAFT != o.DATAFT || KODRFID != o.KODRFID ||
           BD_ZRDLDN != o.BD_ZRDLDN || BD_INFODB != o.BD_INFODB || BD_SPRZ != o.BD_SPRZ ||
           PESEL != o.PESEL;
}
