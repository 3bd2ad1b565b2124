// Imports 10,000 generated records from a MARC text file into the description bank (the whole reading,
// conversion and saving of the import dialog's worker) and reports records per second, beside
// yaz-marcdump's parse of the same records (written as ISO 2709) in the same run: first into an empty
// bank, then (10,000 other records) into the bank after 200,000 descriptions with their index rows were
// added on the server (argument: their number, 200,000 when none). Each figure is the median of three
// imports.
// Needs the test cluster (PG* variables), the bank template (vey_make_templates) and yaz-marcdump.
#include "bench/BenchGoals.h"
#include "db/AppContext.h"
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "import/ImportProgress.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Both the size of a file and the number of new OPIS rows an import must leave to count as saved,
// so the files and timedImport's check change together.
constexpr int kRecords = 10000;

// The fields of one generated record as plain text. WriteFiles puts the same values into both
// formats and does the XML escaping there, so nothing here is escaped yet.
struct Record {
    QString number, author, title, subtitle, place, publisher, year, isbn, series, subject, subdivision, added;
};

// Builds record i from i alone, so the same number gives the same record in every run. The
// remainders make headings recur while number, title and ISBN differ. For i = 10007: number
// bench010007, author "Wiśniewska, Żaneta 207", year 2017, ISBN 83-07-10007, series "Seria 7".
Record Make(int i)
{
    static const char* const authors[] = {"Kowalski, Jan", "Nowak, Anna", "Wiśniewska, Żaneta", "Łęcki, Ćwirek", "Zając, Bożena"};
    static const char* const subjects[] = {"Powieść polska", "Historia", "Przyroda", "Geografia", "Fizyka", "Poezja"};
    static const char* const places[] = {"Kraków", "Warszawa", "Łódź", "Gdańsk", "Poznań"};
    Record r;
    r.number = QString("bench%1").arg(i, 6, 10, QChar('0'));
    // 700 is a multiple of 5, so a suffix goes with one name and there are 700 different authors,
    // not 3,500: records 1 and 701 both get "Nowak, Anna 1".
    r.author = QString::fromUtf8(authors[i % 5]) + QString(" %1").arg(i % 700);
    r.title = QString("Książka numer %1 o żółtej łodzi").arg(i);
    r.subtitle = QString("tom %1").arg(i % 13);
    r.place = QString::fromUtf8(places[i % 5]);
    r.publisher = QString("Wydawnictwo %1").arg(i % 50);
    r.year = QString::number(1950 + i % 70);
    // The last group is i padded to five digits, which keeps the numbers distinct; the files made
    // here go up to i = 39999. The middle group is the last two digits of i again: 123 gives
    // 83-23-00123.
    r.isbn = QString("83-") + QString::number(i % 100).rightJustified(2, QChar('0')) + QChar('-') + QString::number(i).rightJustified(5, QChar('0'));
    r.series = QString("Seria %1").arg(i % 200);
    r.subject = QString::fromUtf8(subjects[i % 6]);
    // 6 and 7 have no common factor, so subject and century pair up in 42 ways before they repeat.
    r.subdivision = QString("%1 w.").arg(15 + i % 7);
    r.added = QString("Tłumacz %1").arg(i % 300);
    return r;
}

// Prepares a value for the text of an XML element. Quotes stay as they are, so the result is not
// meant for an attribute.
QString Escaped(const QString& s)
{
    // The ampersand goes first: the other way round, "a<b" would become "a&lt;b" and then
    // "a&amp;lt;b". The copy is needed because replace changes the string it is called on.
    return QString(s).replace('&', "&amp;").replace('<', "&lt;");
}

// Writes the records from first to first + kRecords - 1 as a MARC text file (Windows 1250) and as ISO 2709
// (through MARCXML and yaz-marcdump); false when yaz-marcdump fails.
bool WriteFiles(const QTemporaryDir& dir, int first, QString& textPath, QString& marcPath)
{
    // The two texts grow side by side from the same records, so that the import and yaz-marcdump
    // are timed on equal content.
    QString text, xml = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n";
    for (int i = first; i < first + kRecords; ++i) {
        const Record r = Make(i);
        // The multi-argument arg fills all places in one pass, so a percent sign inside a value
        // would not be taken for a place. %2 (the year) and %4 (the author) are used twice. The
        // empty line at the end separates the records.
        text += QString("001  $a%1\n008  $a991231s%2    pl\n020  $a%3\n100  $a%4\n245  $a%5 :$b%6 /$c%4.\n260  $a%7 :$b%8,$c%2.\n")
                    .arg(r.number, r.year, r.isbn, r.author, r.title, r.subtitle, r.place, r.publisher)
                + QString("440  $a%1\n650  $a%2$y%3\n700  $a%4\n\n").arg(r.series, r.subject, r.subdivision, r.added);
        // The same fields and punctuation as in the text above. Number, year, ISBN, place, subject
        // and century go in unescaped because Make builds them from digits and fixed words without
        // & or <; a new value there that has one needs Escaped.
        xml += QString("<record><leader>00000nam a2200000 a 4500</leader><controlfield tag=\"001\">%1</controlfield>"
                       "<controlfield tag=\"008\">991231s%2    pl</controlfield>"
                       "<datafield tag=\"020\" ind1=\" \" ind2=\" \"><subfield code=\"a\">%3</subfield></datafield>"
                       "<datafield tag=\"100\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">%4</subfield></datafield>"
                       "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">%5 :</subfield><subfield code=\"b\">%6 /</subfield>"
                       "<subfield code=\"c\">%4.</subfield></datafield>"
                       "<datafield tag=\"260\" ind1=\" \" ind2=\" \"><subfield code=\"a\">%7 :</subfield><subfield code=\"b\">%8,</subfield>"
                       "<subfield code=\"c\">%2.</subfield></datafield>"
                       "<datafield tag=\"440\" ind1=\" \" ind2=\"0\"><subfield code=\"a\">%9</subfield></datafield>")
                   .arg(r.number, r.year, r.isbn, Escaped(r.author), Escaped(r.title), Escaped(r.subtitle), r.place, Escaped(r.publisher),
                        Escaped(r.series))
               + QString("<datafield tag=\"650\" ind1=\" \" ind2=\"4\"><subfield code=\"a\">%1</subfield><subfield code=\"y\">%2</subfield></datafield>"
                         "<datafield tag=\"700\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">%3</subfield></datafield></record>\n")
                     .arg(r.subject, r.subdivision, Escaped(r.added));
    }
    xml += "</collection>\n";
    // The first record number is part of the name, so the files of several ranges lie side by side
    // in one directory: records0, records10000 and so on.
    const QString stem = dir.filePath(QString("records%1").arg(first));
    textPath = stem + ".txt";
    marcPath = stem + ".mrc";
    {
        // The block closes the file at its end, which writes out what is still buffered.
        QFile f(textPath);
        f.open(QIODevice::WriteOnly);
        f.write(ImportCodePage::EncodeCp1250(text));
    }
    {
        // This file too must be closed before yaz-marcdump starts below, or the program could read
        // it cut short. It has no XML declaration, and without one XML is read as UTF-8.
        QFile f(stem + ".xml");
        f.open(QIODevice::WriteOnly);
        f.write(xml.toUtf8());
    }
    QProcess toMarc;
    toMarc.setStandardOutputFile(marcPath);
    toMarc.start("yaz-marcdump", {"-i", "marcxml", "-o", "marc", stem + ".xml"});
    // waitForFinished gives false when the program could not be started or runs longer than two
    // minutes; the exit code is looked at only after a real finish.
    return toMarc.waitForFinished(120000) && toMarc.exitCode() == 0;
}

// Descriptions (200,000 unless the argument says) as an import leaves them, added on the server: title, author (50,000 names),
// ISBN, number and series (200) rows with their links.
bool FillBank(TestDb::Fresh& bank, int count)
{
    const QString n = QString::number(count);
    // base holds one row with the highest id of each table (0 for an empty one), so joining it to
    // the series gives one row per g with ids that follow those present: after a highest OPIS_ID
    // of 10000, g = 1 becomes 10001. The setval calls then move the sequences past these ids, or
    // the next insert drawing from them would meet a taken one. The modulo signs keep a space
    // after them so that arg does not see a place marker.
    const QString sql = QString(
        "CREATE TEMPORARY TABLE base AS SELECT (SELECT coalesce(max(OPIS_ID), 0) FROM OPIS) o, (SELECT coalesce(max(KTYT_ID), 0) FROM KAT_TYTUL) t, "
        "(SELECT coalesce(max(HOS_ID), 0) FROM HASLA_OS) h, (SELECT coalesce(max(KIS_ID), 0) FROM KAT_ISBN) i, "
        "(SELECT coalesce(max(KNUM_ID), 0) FROM KAT_NUMER) k, (SELECT coalesce(max(SER_ID), 0) FROM SERIA) s;"
        "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, OPIS_NUMER, OPIS_DANE, OPIS_PRZEJ) "
        "SELECT o + g, 11, 'Zasób ' || g || ' : opowieść', 'Pisarz, Adam ' || (g % 50000), 'Kraków', 'Wydawnictwo ' || (g % 50), "
        "(1950 + g % 70)::text, 'fill' || g, '245  aZasób ' || g || ' opowieść\r\n260  aKraków\r\n', 0 FROM base, generate_series(1, %1) g;"
        "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST, KTYT_TYP_DOK) SELECT t + g, 'Zasób ' || g || ' : opowieść', '100000001' "
        "FROM base, generate_series(1, %1) g;"
        "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) SELECT t + g, o + g FROM base, generate_series(1, %1) g;"
        "INSERT INTO HASLA_OS (HOS_ID, HOS_TEKST, HOS_TYP_DOK) SELECT h + 1 + a, 'Pisarz, Adam ' || a, '100000001' "
        "FROM base, generate_series(0, 49999) a;"
        "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID) SELECT h + 1 + g % 50000, o + g FROM base, generate_series(1, %1) g;"
        "INSERT INTO KAT_ISBN (KIS_ID, KIS_TEKST, KIS_TYP_DOK) SELECT i + g, '97' || lpad(g::text, 8, '0'), '100000001' "
        "FROM base, generate_series(1, %1) g;"
        "INSERT INTO WYST_ISBN (WIS_KIS_ID, WIS_OPIS_ID) SELECT i + g, o + g FROM base, generate_series(1, %1) g;"
        "INSERT INTO KAT_NUMER (KNUM_ID, KNUM_TEKST, KNUM_TYP_DOK) SELECT k + g, 'fill' || g, '100000001' FROM base, generate_series(1, %1) g;"
        "INSERT INTO WYST_NUM (WNUM_KNUM_ID, WNUM_OPIS_ID) SELECT k + g, o + g FROM base, generate_series(1, %1) g;"
        "INSERT INTO SERIA (SER_ID, SER_TEKST, SER_TYP_DOK) SELECT s + 1 + a, 'Seria zasobu ' || a, '100000001' FROM base, generate_series(0, 199) a;"
        "INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) SELECT s + 1 + g % 200, o + g FROM base, generate_series(1, %1) g;"
        "SELECT setval(pg_get_serial_sequence('opis', 'opis_id'), (SELECT max(OPIS_ID) FROM OPIS));"
        "SELECT setval(pg_get_serial_sequence('kat_tytul', 'ktyt_id'), (SELECT max(KTYT_ID) FROM KAT_TYTUL));"
        "SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), (SELECT max(HOS_ID) FROM HASLA_OS));"
        "SELECT setval(pg_get_serial_sequence('kat_isbn', 'kis_id'), (SELECT max(KIS_ID) FROM KAT_ISBN));"
        "SELECT setval(pg_get_serial_sequence('kat_numer', 'knum_id'), (SELECT max(KNUM_ID) FROM KAT_NUMER));"
        "SELECT setval(pg_get_serial_sequence('seria', 'ser_id'), (SELECT max(SER_ID) FROM SERIA));"
        "DROP TABLE base").arg(n);
    // VACUUM cannot run inside a transaction block, and several statements sent as one string form
    // one, so it goes by itself. ANALYZE gives the planner figures for the grown tables before the
    // next import is timed.
    return bank.exec(sql) && bank.exec("VACUUM ANALYZE");
}

// Processor time of this process so far, user and system, over all its threads. Neither the
// database server nor a yaz-marcdump child is counted, so a difference of two calls shows the
// client's share alone.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are added separately: 1 s 500000 µs of user time and 0 s 250000 µs
    // of system time give 1.75.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The figures of one import. ImportFile fills all but walMegabytes, which timedImport adds because
// it needs the server's log position from before the import.
struct Run {
    double importSeconds = 0, clientCpuSeconds = 0, yazSeconds = 0, walMegabytes = 0;
    // First the engine's own count, then replaced in timedImport by the growth of the OPIS table.
    int added = 0;
};

// Times one import and then one yaz-marcdump parse, one after the other so that they do not
// compete for the processor. The caller must have connected the bank first.
Run ImportFile(const QString& textPath, const QString& marcPath)
{
    Run run;
    Import engine;
    ImportProgress progress;
    progress.createStatement = 1;
    // The engine keeps a pointer to a local object, so the import has to be over before this
    // function returns; Wait sees to that.
    engine.dialog = &progress;
    QElapsedTimer t;
    const double cpu = CpuSeconds();
    t.start();
    engine.Start(textPath, 0);
    // The clock and the engine's count are read after this, so that the figure covers the whole
    // import and not just its start.
    engine.Wait();
    run.importSeconds = t.nsecsElapsed() / 1e9;
    run.clientCpuSeconds = CpuSeconds() - cpu;
    run.added = engine.recordsAdded;
    // yaz-marcdump: parse the ISO 2709 records and write them in line form (to nothing).
    QProcess parse;
    parse.setStandardOutputFile(QProcess::nullDevice());
    // The parse's time includes starting the program.
    t.restart();
    parse.start("yaz-marcdump", {"-i", "marc", "-o", "line", marcPath});
    parse.waitForFinished(120000);
    run.yazSeconds = t.nsecsElapsed() / 1e9;
    return run;
}

} // namespace

// Records 0 to 9999 go into the empty banks, 10000 to 39999 into the filled one. Returns 1 when
// the setup fails, 2 when an import did not save all its records, and otherwise what the goals
// give.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TestDb::ClusterConfigured()) {
        std::fprintf(stderr, "PG* variables of the test cluster are not set\n");
        return 1;
    }
    // toInt gives 0 for text that is not a number, so a word ends at the usage message below just
    // as 0 or a negative number does.
    const int fill = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    if (fill <= 0) {
        std::fprintf(stderr, "usage: bench_import [descriptions added before the second import]\n");
        return 1;
    }
    // Each figure is the median of three imports, each of other records: into three new banks, and one
    // after the other into the filled bank. Before each the server writes out what it has pending (the
    // fill leaves some hundreds of megabytes), so that the import is not timed beside that writing.
    constexpr int kRuns = 3;
    // Removed with its files when main returns, so it has to outlive the last import.
    QTemporaryDir dir;
    QString emptyText, emptyMarc;
    QString fullText[kRuns], fullMarc[kRuns];
    bool written = WriteFiles(dir, 0, emptyText, emptyMarc);
    // r + 1 skips the range of the first file, whose records the bank already holds by then: the
    // files start at 10000, 20000 and 30000.
    for (int r = 0; r < kRuns && written; ++r)
        written = WriteFiles(dir, (r + 1) * kRecords, fullText[r], fullMarc[r]);
    if (!written) {
        std::fprintf(stderr, "yaz-marcdump could not write the ISO 2709 file\n");
        return 1;
    }
    const auto timedImport = [](TestDb::Fresh& bank, const QString& text, const QString& marc, Run& run) {
        (void)bank.exec(QStringLiteral("CHECKPOINT"));
        const int before = bank.scalar("SELECT count(*) FROM OPIS").toInt();
        // Read after the checkpoint, which writes log records of its own that would otherwise be
        // counted.
        const QString lsn = bank.scalar("SELECT pg_current_wal_lsn()::text");
        run = ImportFile(text, marc);
        run.added = bank.scalar("SELECT count(*) FROM OPIS").toInt() - before;
        // The log belongs to the whole server, so writing in its other databases during the import
        // is counted too. 52428800 bytes come out as 50.
        run.walMegabytes = bank.scalar(QStringLiteral("SELECT (pg_wal_lsn_diff(pg_current_wal_lsn(), '%1') / 1048576.0)::float8").arg(lsn)).toDouble();
        return run.added == kRecords;
    };
    // Picks the whole run with the middle import time, so the processor, yaz and log figures are
    // those of that run and not medians of their own: 3.1, 2.9 and 3.4 s give the 3.1 s run. It
    // sorts a copy, so the caller's runs stay in the order they were made. The list must not be
    // empty.
    const auto median = [](std::vector<Run> runs) {
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.importSeconds < b.importSeconds; });
        return runs[runs.size() / 2];
    };
    bool allSaved = true;
    std::vector<Run> emptyRuns(kRuns), fullRuns(kRuns);
    // The first import into an empty bank is into the one filled afterwards; the others each into a new one.
    TestDb::Fresh bank(TestDb::Kind::Bank, "bench_import");
    // Points the application's bank connection at another database; it is closed first because it
    // may still be open on the previous one.
    const auto connect = [](TestDb::Fresh& to) {
        VeyApp().m_bankConnection.Close();
        VeyApp().m_bankConnection.SetDSN(to.connectionString());
        if (to.ok() && VeyApp().m_bankConnection.Open())
            return true;
        std::fprintf(stderr, "no bank database\n");
        return false;
    };
    if (!connect(bank))
        return 1;
    allSaved = timedImport(bank, emptyText, emptyMarc, emptyRuns[0]);
    for (int r = 1; r < kRuns; ++r) {
        TestDb::Fresh other(TestDb::Kind::Bank, "bench_import");
        if (!connect(other))
            return 1;
        // The import stands left of && so that it runs even after an earlier one fell short;
        // otherwise its Run would keep zero seconds and spoil the median.
        allSaved = timedImport(other, emptyText, emptyMarc, emptyRuns[r]) && allSaved;
        // Closed while the database object still exists, since it is destroyed at the end of this
        // pass.
        VeyApp().m_bankConnection.Close();
    }
    if (!connect(bank))
        return 1;
    QElapsedTimer t;
    t.start();
    if (!FillBank(bank, fill)) {
        std::fprintf(stderr, "could not fill the bank\n");
        return 1;
    }
    // Counted before the three imports, so the label below gives the size at the first of them;
    // the second and third meet 10,000 and 20,000 descriptions more.
    const int before = bank.scalar("SELECT count(*) FROM OPIS").toInt();
    std::printf("bank filled to %d descriptions on the server in %.1f s\n", before, t.nsecsElapsed() / 1e9);
    for (int r = 0; r < kRuns; ++r)
        allSaved = timedImport(bank, fullText[r], fullMarc[r], fullRuns[r]) && allSaved;
    const Run empty = median(emptyRuns), full = median(fullRuns);

    std::printf("records per file: %d; each figure the median of %d imports\n", kRecords, kRuns);
    std::printf("%-62s %10s %14s %8s\n", "", "seconds", "records/s", "saved");
    std::printf("%-62s %10.2f %14.0f %8d\n", "import into an empty bank (read+convert+save)", empty.importSeconds, kRecords / empty.importSeconds,
                empty.added);
    std::printf("%-62s %10.2f\n", "  of it the program's own processor time (reading, converting)", empty.clientCpuSeconds);
    std::printf("%-62s %10.2f %14.0f\n", "  yaz-marcdump parse of the same records (ISO 2709)", empty.yazSeconds, kRecords / empty.yazSeconds);
    const QString fullLabel = QStringLiteral("import into the bank of %1 descriptions").arg(QLocale(QLocale::English).toString(before));
    std::printf("%-62s %10.2f %14.0f %8d\n", qPrintable(fullLabel), full.importSeconds, kRecords / full.importSeconds, full.added);
    std::printf("%-62s %10.2f\n", "  of it the program's own processor time (reading, converting)", full.clientCpuSeconds);
    std::printf("%-62s %10.2f %14.0f\n", "  yaz-marcdump parse of the same records (ISO 2709)", full.yazSeconds, kRecords / full.yazSeconds);
    std::printf("runs (records/s, the server's log written in MB), empty:");
    for (const Run& run : emptyRuns)
        std::printf(" %.0f (%.0f)", kRecords / run.importSeconds, run.walMegabytes);
    std::printf("; full:");
    for (const Run& run : fullRuns)
        std::printf(" %.0f (%.0f)", kRecords / run.importSeconds, run.walMegabytes);
    std::printf("\n");
    VeyApp().m_bankConnection.Close();
    // Checked after the table is printed, so the figures can still be read, but before the goals:
    // the rates divide kRecords by the time and mean nothing if fewer were saved.
    if (!allSaved)
        return 2;
    // The goal: at least 3,000 records a second into an empty bank and into the full one.
    constexpr double kImportGoal = 3000;
    BenchGoals goals;
    // With 10,000 records the goal is met by a median import of about 3.33 s or less.
    goals.AtLeast(QStringLiteral("import into an empty bank, records a second"), kRecords / empty.importSeconds, kImportGoal);
    goals.AtLeast(QStringLiteral("import into the full bank, records a second"), kRecords / full.importSeconds, kImportGoal);
    return goals.Exit();
}
