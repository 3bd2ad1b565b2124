#pragma once
// A generated catalogue for the free-text search benchmark and the test that checks its searches: every
// description with one author, one title and one series link (four descriptions per author, 200 per
// series, every tenth a sound recording), and the benchmark's searches over it.

#include "browse/FreeTextSearch.h"
#include "tests/support/TestDb.h"

#include <vector>

namespace FreeSearchCatalogue {

// Adds the descriptions filled + 1 to size with their index rows (filled 0: a catalogue of size).
inline bool Fill(TestDb::Fresh& db, int filled, int size)
{
    const QString from = QString::number(filled + 1), to = QString::number(size);
    const QString firstAuthor = QString::number(filled == 0 ? 0 : filled / 4 + 1);
    const QString firstSeries = QString::number(filled == 0 ? 0 : filled / 200 + 1);
    return db.exec(QStringLiteral(
                       "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_RWYD, OPIS_DANE) "
                       "SELECT n, CASE WHEN n % 10 = 0 THEN 21 ELSE 11 END, 'Tytuł ' || n || ' opowieść', 'Nazwisko' || (n / 4) || ', Jan', "
                       "(1950 + n % 70)::text, '245  aTytuł ' || n || ' opowieść\r\n520  aOpis numer ' || n || '\r\n' "
                       "FROM generate_series(%1, %2) n;"
                       "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_TEKST, HOS_TYP_DOK) "
                       "SELECT a, a, 'T', 'Nazwisko' || a || ', Jan', '100000001' FROM generate_series(%3, %2 / 4) a;"
                       "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) SELECT n / 4, n, n / 4 FROM generate_series(%1, %2) n;"
                       "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST, KTYT_TYP_DOK) "
                       "SELECT n, 'Tytuł ' || n || ' opowieść', '100000001' FROM generate_series(%1, %2) n;"
                       "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) SELECT n, n FROM generate_series(%1, %2) n;"
                       "INSERT INTO SERIA (SER_ID, SER_TEKST, SER_TYP_DOK) SELECT s, 'Seria ' || s, '100000001' FROM generate_series(%4, %2 / 200) s;"
                       "INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) SELECT n / 200, n FROM generate_series(%1, %2) n")
                       .arg(from, to, firstAuthor, firstSeries));
}

struct Search {
    const char* name;
    CSzukSwobDoc doc;
};

// A search of the terms, each in the index item at the same place, joined by op1 and op2.
inline Search MakeSearch(const char* name, const QStringList& terms, const QList<int>& indexes, int op1 = CSzukSwobDoc::And,
                         int op2 = CSzukSwobDoc::And, int docType = 0)
{
    Search search{name, CSzukSwobDoc()};
    for (qsizetype i = 0; i < terms.size() && i < 3; ++i) {
        search.doc.terms[i] = terms.at(i);
        search.doc.indexes[i] = indexes.value(i);
    }
    search.doc.operators[0] = op1;
    search.doc.operators[1] = op2;
    search.doc.docType = docType;
    return search;
}

// The benchmark's searches, from one term to three terms that meet and exclude each other.
inline std::vector<Search> Searches()
{
    return {MakeSearch("one term (author Nazwisko123)", {QStringLiteral("Nazwisko123")}, {1}),
            MakeSearch("three terms (author Nazwisko1*, title Tytuł 4, and not series Seria 5)",
                       {QStringLiteral("Nazwisko1*"), QStringLiteral("Tytuł 4"), QStringLiteral("Seria 5")}, {1, 2, 3},
                       CSzukSwobDoc::And, CSzukSwobDoc::AndNot),
            MakeSearch("whole record (opis NUMER 12345)", {QStringLiteral("opis NUMER 12345")}, {0}),
            MakeSearch("two terms, or (title tytuł 777*opow, or author nazwisko4321)",
                       {QStringLiteral("tytuł 777*opow"), QStringLiteral("nazwisko4321")}, {2, 1}, CSzukSwobDoc::Or),
            MakeSearch("three terms (Tytuł 1234*, and whole record numer, sound recordings)",
                       {QStringLiteral("Tytuł 1234"), QStringLiteral("numer"), QStringLiteral("*opowieść")}, {2, 0, 2},
                       CSzukSwobDoc::And, CSzukSwobDoc::And, 2),
            // One broad term: every ninth title (111,111 of 1,000,000) begins so.
            MakeSearch("one broad term (title Tytuł 4*)", {QStringLiteral("Tytuł 4*")}, {2})};
}

} // namespace FreeSearchCatalogue
