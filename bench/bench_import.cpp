// Imports 10,000 generated records from a MARC text file into the description bank (the whole reading,
// conversion and saving of the import dialog's worker) and reports records per second, beside
// yaz-marcdump's parse of the same records (written as ISO 2709) in the same run.
// Needs the test cluster (PG* variables), the bank template (vey_make_templates) and yaz-marcdump.
#include "db/AppContext.h"
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "import/ImportProgress.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRecords = 10000;

struct Record {
    QString number, author, title, subtitle, place, publisher, year, isbn, series, subject, subdivision, added;
};

Record Make(int i)
{
    static const char* const authors[] = {"Kowalski, Jan", "Nowak, Anna", "Wiśniewska, Żaneta", "Łęcki, Ćwirek", "Zając, Bożena"};
    static const char* const subjects[] = {"Powieść polska", "Historia", "Przyroda", "Geografia", "Fizyka", "Poezja"};
    static const char* const places[] = {"Kraków", "Warszawa", "Łódź", "Gdańsk", "Poznań"};
    Record r;
    r.number = QString("bench%1").arg(i, 6, 10, QChar('0'));
    r.author = QString::fromUtf8(authors[i % 5]) + QString(" %1").arg(i % 700);
    r.title = QString("Książka numer %1 o żółtej łodzi").arg(i);
    r.subtitle = QString("tom %1").arg(i % 13);
    r.place = QString::fromUtf8(places[i % 5]);
    r.publisher = QString("Wydawnictwo %1").arg(i % 50);
    r.year = QString::number(1950 + i % 70);
    r.isbn = QString("83-%1-%2").arg(i % 100, 2, 10, QChar('0')).arg(i, 5, 10, QChar('0'));
    r.series = QString("Seria %1").arg(i % 200);
    r.subject = QString::fromUtf8(subjects[i % 6]);
    r.subdivision = QString("%1 w.").arg(15 + i % 7);
    r.added = QString("Tłumacz %1").arg(i % 300);
    return r;
}

QString Escaped(const QString& s)
{
    return QString(s).replace('&', "&amp;").replace('<', "&lt;");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TestDb::ClusterConfigured()) {
        std::fprintf(stderr, "PG* variables of the test cluster are not set\n");
        return 1;
    }
    QTemporaryDir dir;
    QString text, xml = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n";
    for (int i = 0; i < kRecords; ++i) {
        const Record r = Make(i);
        text += QString("001  $a%1\n008  $a991231s%2    pl\n020  $a%3\n100  $a%4\n245  $a%5 :$b%6 /$c%4.\n"
                        "260  $a%7 :$b%8,$c%2.\n440  $a%9\n650  $a%10$y%11\n700  $a%12\n\n")
                    .arg(r.number, r.year, r.isbn, r.author, r.title, r.subtitle, r.place, r.publisher, r.series)
                    .arg(r.subject, r.subdivision, r.added);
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
    const QString textPath = dir.filePath("records.txt");
    {
        QFile f(textPath);
        f.open(QIODevice::WriteOnly);
        f.write(ImportCodePage::EncodeCp1250(text));
    }
    {
        QFile f(dir.filePath("records.xml"));
        f.open(QIODevice::WriteOnly);
        f.write(xml.toUtf8());
    }
    // The same records as ISO 2709 for yaz-marcdump (not timed).
    QProcess toMarc;
    toMarc.setStandardOutputFile(dir.filePath("records.mrc"));
    toMarc.start("yaz-marcdump", {"-i", "marcxml", "-o", "marc", dir.filePath("records.xml")});
    if (!toMarc.waitForFinished(120000) || toMarc.exitCode() != 0) {
        std::fprintf(stderr, "yaz-marcdump could not write the ISO 2709 file\n");
        return 1;
    }

    TestDb::Fresh bank(TestDb::Kind::Bank, "bench_import");
    if (!bank.ok()) {
        std::fprintf(stderr, "no bank database\n");
        return 1;
    }
    VeyApp().m_bankConnection.SetDSN(bank.connectionString());
    VeyApp().m_bankConnection.Open();

    Import engine;
    ImportProgress progress;
    progress.createStatement = 1;
    engine.dialog = &progress;
    QElapsedTimer t;
    t.start();
    engine.Start(textPath, 0);
    engine.Wait();
    const double importSeconds = t.nsecsElapsed() / 1e9;
    const int saved = bank.scalar("SELECT count(*) FROM OPIS").toInt();

    // yaz-marcdump: parse the ISO 2709 records and write them in line form (to nothing).
    QProcess parse;
    parse.setStandardOutputFile(QProcess::nullDevice());
    t.restart();
    parse.start("yaz-marcdump", {"-i", "marc", "-o", "line", dir.filePath("records.mrc")});
    parse.waitForFinished(120000);
    const double yazSeconds = t.nsecsElapsed() / 1e9;

    std::printf("records: %d (saved into the bank: %d, added: %d)\n", kRecords, saved, engine.recordsAdded);
    std::printf("%-52s %10s %14s\n", "", "seconds", "records/s");
    std::printf("%-52s %10.2f %14.0f\n", "import into the description bank (read+convert+save)", importSeconds, kRecords / importSeconds);
    std::printf("%-52s %10.2f %14.0f\n", "yaz-marcdump parse of the same records (ISO 2709)", yazSeconds, kRecords / yazSeconds);
    VeyApp().m_bankConnection.Close();
    return saved == kRecords ? 0 : 2;
}
