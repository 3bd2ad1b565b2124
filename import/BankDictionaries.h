#pragma once
// The description bank's dictionaries: each table with its columns, its link table and its indexes.
// The import writes through them and the bank's upgrade makes their unique keys from the same list.

#include <QString>
#include <QStringList>

namespace BankDictionaries {

enum Dictionary { Titles, Ukd, Isbn, Numbers, Series, Personal, Subject, Count };

struct Info {
    const char* table;
    const char* id;
    const char* prefix; // null: the whole text is stored
    const char* text;
    const char* flags;
    const char* link;
    const char* linkKey;
    const char* linkOpis;
    const char* label;
    const char* foldedIndex; // the index of the lower-case text
    const char* uniqueIndex; // the unique key of the (prefix and) text, lower-case
};

inline const Info& Of(int which)
{
    static const Info infos[Count] = {
        {"KAT_TYTUL", "KTYT_ID", "KTYT_DODAT", "KTYT_TEKST", "KTYT_TYP_DOK", "WYST_TYT", "WST_KTYT_ID", "WST_OPIS_ID", "Kat_Tytul",
         "ix_ktyt_tekst_szuk", "UX_KTYT_TEKST"},
        {"KAT_UKD", "KUKD_ID", "KUKD_DODAT", "KUKD_TEKST", "KUKD_TYP_DOK", "WYST_UKD", "WST_KUKD_ID", "WST_OPIS_ID", "Kat_Ukd",
         "ix_kukd_tekst_szuk", "UX_KUKD_TEKST"},
        {"KAT_ISBN", "KIS_ID", nullptr, "KIS_TEKST", "KIS_TYP_DOK", "WYST_ISBN", "WIS_KIS_ID", "WIS_OPIS_ID", "Kat_Isbn",
         "ix_kis_tekst_szuk", "UX_KIS_TEKST"},
        {"KAT_NUMER", "KNUM_ID", nullptr, "KNUM_TEKST", "KNUM_TYP_DOK", "WYST_NUM", "WNUM_KNUM_ID", "WNUM_OPIS_ID", "Kat_Numer",
         "ix_knum_tekst_szuk", "UX_KNUM_TEKST"},
        {"SERIA", "SER_ID", "SER_DODAT", "SER_TEKST", "SER_TYP_DOK", "WYST_SER", "WST_SER_ID", "WST_OPIS_ID", "Seria",
         "ix_ser_tekst_szuk", "UX_SER_TEKST"},
        {"HASLA_OS", "HOS_ID", "HOS_DODAT", "HOS_TEKST", "HOS_TYP_DOK", "WYST_HOS", "WST_HOS_ID", "WST_OPIS_ID", "HaslaOs",
         "ix_hos_tekst_szuk", "UX_HOS_TEKST"},
        {"SLOWA_KL", "SKL_ID", "SKL_DODAT", "SKL_TEKST", "SKL_TYP_DOK", "WYST_SKL", "WST_SKL_ID", "WST_OPIS_ID", "Slowa_kl",
         "ix_skl_tekst_szuk", "UX_SKL_TEKST"},
    };
    return infos[which];
}

// The unique key of the description numbers (beside the dictionaries' own).
inline const char* NumberUniqueIndex()
{
    return "UX_OPIS_NUMER";
}

// The condition, for a SELECT on the bank, that one of the bank's unique keys (of the description
// numbers and of the dictionary texts) is missing.
inline QString KeysMissingCondition()
{
    QStringList missing{QStringLiteral("to_regclass('%1') IS NULL").arg(QString::fromLatin1(NumberUniqueIndex()).toLower())};
    for (int which = 0; which < Count; ++which)
        missing << QStringLiteral("to_regclass('%1') IS NULL").arg(QString::fromLatin1(Of(which).uniqueIndex).toLower());
    return missing.join(QStringLiteral(" OR "));
}

// While the bank lacks one of its unique keys (its upgrade could not make them), nothing on the server
// keeps two sessions from storing one number or one text twice: every writer of descriptions and
// dictionary rows then takes this transaction lock of the bank first, so that they write one after
// another, each seeing what the one before committed. The upgrade that merges twins and makes the keys
// takes it as well.
constexpr qint64 kWriteLock = 0x42414E4B; // "BANK"

inline QString TakeWriteLockSql()
{
    return QStringLiteral("SELECT 1 FROM pg_advisory_xact_lock(%1)").arg(kWriteLock);
}

} // namespace BankDictionaries
