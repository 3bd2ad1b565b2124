/*
 * Maps a dictionary kind to the table, select list and captions a grid needs to show it. Free
 * builds the select list from column names that it also keeps for writing, while ReadOnly takes a
 * finished list and keeps no such names. DictionaryConfigFor picks one of the two by kind and
 * returns a fresh value, so callers may change their copy.
 */
#include "DictionaryKinds.h"

namespace {

DictionaryConfig Free(int kind, const char* table, const char* id, const char* prefix, const char* text,
                      const QString& caption, const QString& title)
{
    DictionaryConfig c;
    c.kind = kind;
    c.table = QString::fromLatin1(table);
    c.idColumn = QString::fromLatin1(id);
    c.prefixColumn = QString::fromLatin1(prefix);
    c.textColumn = QString::fromLatin1(text);
    // For publishers this gives SLWYD_DODAT || SLWYD_TEXT, SLWYD_ID, SLWYD_TEXT. Grid code reads
    // these columns by position, so their order must stay.
    c.selectList = c.prefixColumn + QStringLiteral(" || ") + c.textColumn + QStringLiteral(", ") + c.idColumn +
                   QStringLiteral(", ") + c.textColumn;
    c.caption = caption;
    c.title = title;
    return c;
}

DictionaryConfig ReadOnly(int kind, const QString& table, const QString& selectList, const QString& caption,
                          const QString& title)
{
    // The id, prefix and text column names stay empty. Statements that write an entry are built
    // from them, so a kind made here must stay outside the range editable() accepts.
    DictionaryConfig c;
    c.kind = kind;
    c.table = table;
    c.selectList = selectList;
    c.caption = caption;
    c.title = title;
    return c;
}

} // namespace

DictionaryConfig DictionaryConfigFor(int kind)
{
    switch (kind) {
    case DICT_PUBLISHERS:
        return Free(kind, "SLOWN_WYD", "SLWYD_ID", "SLWYD_DODAT", "SLWYD_TEXT", QStringLiteral("Nazwa wydawcy"),
                    QStringLiteral("Słownik wydawców"));
    case DICT_PLACES:
        return Free(kind, "SLOWN_MSCWYD", "SLMSCWYD_ID", "SLMSCWYD_DODAT", "SLMSCWYD_TEXT",
                    QStringLiteral("Miejsca wydań"), QStringLiteral("Słownik miejsc wydań"));
    case DICT_RESPONSIBILITY:
        return Free(kind, "SLOWN_OZNODP", "SLOZNODP_ID", "SLOZNODP_DODAT", "SLOZNODP_TEXT",
                    QStringLiteral("Oznaczenia odpowiedzialności"), QStringLiteral("Słownik oznaczeń odpowiedzialności"));
    case DICT_TITLES:
        return ReadOnly(kind, QStringLiteral("KAT_TYTUL"), QStringLiteral("KTYT_DODAT || KTYT_TEKST, KTYT_ID, KTYT_TEKST"),
                        QStringLiteral("Tytuły"), QStringLiteral("Słownik tytułów"));
    case DICT_SERIES:
        return ReadOnly(kind, QStringLiteral("SERIA"), QStringLiteral("SER_DODAT || SER_TEKST, SER_ID, SER_TEKST"),
                        QStringLiteral("Tytuły serii"), QStringLiteral("Słownik tytułów serii"));
    case DICT_UKD:
        return ReadOnly(kind, QStringLiteral("KAT_UKD"), QStringLiteral("KUKD_DODAT || KUKD_TEKST, KUKD_ID, KUKD_TEKST"),
                        QStringLiteral("UKD"), QStringLiteral("Słownik UKD"));
    case DICT_CALL_NUMBERS:
        return ReadOnly(kind, QStringLiteral("SYGNATURA"), QStringLiteral("SYG_DODAT || SYG_NAZWA, SYG_ID, SYG_NAZWA"),
                        QStringLiteral("Sygnatura"), QStringLiteral("Słownik Sygnatur"));
    case DICT_WITHDRAWALS:
        // Unlike the other kinds, this list has eight columns with the ids at 5 to 7. Column 1
        // holds OPIS_AUTOR, so code that takes the id from there cannot serve it.
        return ReadOnly(kind, QStringLiteral("UBYTEK_KSINW"),
                        QStringLiteral("UB_NUMER, OPIS_AUTOR, OPIS_TYTUL, RUB_TEKST, UB_DATA, ZKS_UB_ID, ZAS_ID, OPIS_ID"),
                        QString(), QStringLiteral("Ubytki"));
    case DICT_VARIANT_TITLES:
        // The same table as for DICT_TITLES, but column 0 shows the text without KTYT_DODAT.
        return ReadOnly(kind, QStringLiteral("KAT_TYTUL"), QStringLiteral("KTYT_TEKST, KTYT_ID, KTYT_TEKST"),
                        QStringLiteral("Tytuł odmienny"), QStringLiteral("Słownik Tytułów odmiennych"));
    default:
        return DictionaryConfig();
    }
}
