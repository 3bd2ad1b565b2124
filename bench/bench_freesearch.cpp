// Free-text search over a catalogue of 200,000 and then 1,000,000 generated descriptions (made on the
// server) with their author, title and series index rows: searches of one to three terms as the search
// window runs them (the result table made and filled, then the first screen of the results read through
// the grid's query), beside the bare selection the window sends, read whole, in the same run; "table" is
// the making and filling of the result table alone. Median of five runs each.
// Needs the test cluster (PG* variables) and the main template (vey_make_templates). "bench_freesearch 200000"
// runs the smaller catalogue alone.
#include "browse/FreeTextSearch.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "tests/support/TestDb.h"
#include "ui/CVEYGridQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kDescriptions = 200000;
constexpr int kDescriptionsLarge = 1000000;
constexpr int kRuns = 5;

double Median(const std::function<bool()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!step())
            return -1;
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Vey::SetMessageBoxHandler([](const Vey::MessageBoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
        return Vey::IDOK;
    });
    TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("bench_freesearch"));
    if (!db.ok()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    CSQLConnection& c = db.connection();
    // The search indexes are built after the rows, as a restore or an upgrade of a filled database does.
    int searchIndexes = 0;
    (void)Sql::ScalarInt(&c, QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'vey_search_indexes'"), searchIndexes);

    struct Case {
        const char* name;
        CSzukSwobDoc doc;
    };
    std::vector<Case> cases(6);
    cases[0].name = "one term (author Nazwisko123)";
    cases[0].doc.terms[0] = QStringLiteral("Nazwisko123");
    cases[0].doc.indexes[0] = 1;
    cases[1].name = "three terms (author Nazwisko1*, title Tytuł 4, and not series Seria 5)";
    cases[1].doc.terms[0] = QStringLiteral("Nazwisko1*");
    cases[1].doc.indexes[0] = 1;
    cases[1].doc.terms[1] = QStringLiteral("Tytuł 4");
    cases[1].doc.indexes[1] = 2;
    cases[1].doc.terms[2] = QStringLiteral("Seria 5");
    cases[1].doc.indexes[2] = 3;
    cases[1].doc.operators[1] = CSzukSwobDoc::AndNot;
    cases[2].name = "whole record (opis NUMER 12345)";
    cases[2].doc.terms[0] = QStringLiteral("opis NUMER 12345");
    cases[2].doc.indexes[0] = 0;
    cases[3].name = "two terms, or (title tytuł 777*opow, or author nazwisko4321)";
    cases[3].doc.terms[0] = QStringLiteral("tytuł 777*opow");
    cases[3].doc.indexes[0] = 2;
    cases[3].doc.terms[1] = QStringLiteral("nazwisko4321");
    cases[3].doc.indexes[1] = 1;
    cases[3].doc.operators[0] = CSzukSwobDoc::Or;
    cases[4].name = "three terms (Tytuł 1234*, and whole record numer, sound recordings)";
    cases[4].doc.terms[0] = QStringLiteral("Tytuł 1234");
    cases[4].doc.indexes[0] = 2;
    cases[4].doc.terms[1] = QStringLiteral("numer");
    cases[4].doc.indexes[1] = 0;
    cases[4].doc.terms[2] = QStringLiteral("*opowieść");
    cases[4].doc.indexes[2] = 2;
    cases[4].doc.docType = 2;
    // One broad term: every ninth title (111,111 of 1,000,000) begins so.
    cases[5].name = "one broad term (title Tytuł 4*)";
    cases[5].doc.terms[0] = QStringLiteral("Tytuł 4*");
    cases[5].doc.indexes[0] = 2;

    // An argument of 200000 stops after the smaller catalogue.
    const bool smallOnly = argc > 1 && QByteArray(argv[1]).toInt() == kDescriptions;
    int filled = 0;
    for (const int size : {kDescriptions, kDescriptionsLarge}) {
        if (smallOnly && size > kDescriptions)
            break;
        QElapsedTimer t;
        t.start();
        if (searchIndexes > 0
            && !db.exec(QStringLiteral("DROP INDEX IF EXISTS ix_opis_dane_trgm, ix_hos_tekst_trgm, ix_ktyt_tekst_trgm, ix_ser_tekst_trgm, "
                                       "ix_hos_tekst_szuk, ix_ktyt_tekst_szuk, ix_ser_tekst_szuk"))) {
            std::fprintf(stderr, "could not drop the search indexes\n");
            return 1;
        }
        // Four descriptions per author, 200 per series; every tenth is a sound recording. The rows from
        // filled + 1 to size are added.
        const QString from = QString::number(filled + 1), to = QString::number(size);
        const QString firstAuthor = QString::number(filled == 0 ? 0 : filled / 4 + 1);
        const QString firstSeries = QString::number(filled == 0 ? 0 : filled / 200 + 1);
        const bool ok = db.exec(QStringLiteral(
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
        if (!ok || (searchIndexes > 0 && !db.exec(QStringLiteral("SELECT vey_search_indexes()"))) || !db.exec(QStringLiteral("VACUUM ANALYZE"))) {
            std::fprintf(stderr, "fixture failed\n");
            return 1;
        }
        filled = size;
        std::printf("\nfixture: %d descriptions with author, title and series index rows, %.1f s (search indexes: %s)\n", size,
                    t.elapsed() / 1000.0, searchIndexes > 0 ? "yes" : "none");
        std::printf("%-72s %8s %10s %10s %10s %7s\n", "search", "found", "window ms", "table ms", "bare ms", "ratio");
        // The window reads a term's beginning from the texts kept beside the links where the database has
        // them; the bare selection is the one it sends.
        int linkTexts = 0;
        (void)Sql::ScalarInt(&c, QStringLiteral("SELECT CAST(to_regclass('public.wyst_szuk') IS NOT NULL AS integer)"), linkTexts);
        FreeTextResults results(&c);
        for (const Case& k : cases) {
            const QString select = FreeTextSearch::BuildSelect(k.doc, nullptr, linkTexts > 0);
            int found = 0;
            const double window = Median([&] {
                if (!results.Run(k.doc))
                    return false;
                CVEYGridQuery grid;
                grid.SetConnection(&c);
                grid.m_table = results.GridTable();
                grid.m_countSQL = FreeTextResults::CountStatement();
                grid.m_selectList = QStringLiteral("TYP, AUTOR, TYTUL, OZN, MWYD, WYDAW, rok, ID, (typ/10)-1 as typ2");
                grid.m_sortColumn = 1;
                grid.SetVisibleRowCount(30);
                if (!grid.Open())
                    return false;
                found = grid.m_totalRows;
                grid.Close(true);
                return true;
            });
            const double tableOnly = Median([&] { return results.Run(k.doc); });
            int bareFound = 0;
            const double bare = Median([&] {
                QList<int> ids;
                if (!Sql::Ints(&c, select, ids))
                    return false;
                bareFound = int(ids.size());
                return true;
            });
            std::printf("%-72s %8d %10.1f %10.1f %10.1f %7.2f\n", k.name, bareFound, window, tableOnly, bare,
                        bare > 0 ? window / bare : 0.0);
            if (found != bareFound && found > 0)
                std::printf("  (grid count %d)\n", found);
        }
        (void)results.Drop();
    }
    return 0;
}
