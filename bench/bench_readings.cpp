// The readings of records' bytes as the librarian meets them on each path (the ISO 2709 command's reading
// module, the MARC text import, the Z39.50 client's first piece of 20 records): how often an ordinary file asks
// or notes something, how many records of mixed sources are saved in other letters without being named, and
// the project's own test sets of each page read alone.
//
// - Ordinary files: the school's catalogue (tests/import/SchoolCatalogue.h) in each language (Polish, German,
//   Czech, English, Russian) and each page that writes it (Windows 1250, ISO-8859-2, DOS 852, Mazovia, UTF-8,
//   MARC-8), 30 records each, and a school's file of all its languages each page writes: the records named in the
//   question or with their readings ("questions") and the notes of readings at the end ("notes": the text
//   import's notes of readings, of a guessed page and of records in another page than the file's; the ISO
//   command's and the client's records named with their readings), and records saved in other letters unnamed.
//   The ISO command's notes of records read in another page than their labels say are counted apart ("label
//   notes"): a mixed file has them; a whole file of one page under a blank leader/09 has none.
// - Mixed sources: 10 Polish records of one page and 10 of another (the German ones, where a page lacks Polish
//   letters), every ordered pair of the six pages (both orders): records read in other letters than their own and
//   named neither in the question, nor with their readings, nor refused.
// - The project's own test sets (tests/import/CodePageCases.h: MARC-8, UTF-8 and the one-byte pages), each title
//   alone through the reading module: read right, named, wrong unnamed.
// With --before MODULE (the reading module of another build, e.g. main's build/bin/modules/veyimp.so) the ISO
// path's figures are given for it as well, side by side.
//
// Needs the test cluster (PG* variables) and the bank template (vey_make_templates) for the text import, zebrasrv
// (idzebra-2.0) for the Z39.50 path (skipped without it).
#include "app/admin/CIso2709Import.h"
#include "bench/BenchGoals.h"
#include "db/AppContext.h"
#include "import/CMarcRecordConverter.h"
#include "import/CZ3950Client.h"
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "import/RecordReading.h"
#include "import/Z3950Query.h"
#include "tests/import/CodePageCases.h"
#include "tests/import/ImportTestProgress.h"
#include "tests/import/SchoolCatalogue.h"
#include "tests/import/Z3950TestServer.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <dlfcn.h>

namespace {

using SchoolCatalogue::Entry;

const QList<int>& AllPages()
{
    static const QList<int> pages = {ImportCodePage::Cp1250, ImportCodePage::Iso88592, ImportCodePage::Cp852, ImportCodePage::Mazovia,
                                     ImportCodePage::Utf8, ImportCodePage::Marc8};
    return pages;
}

// One record of a source: its page, its entry and its number (ASCII, unique in the run).
struct Rec {
    int page;
    Entry entry;
    QByteArray number;
};

// What a path did with a source.
struct Outcome {
    int records = 0;
    int questions = 0;    // records named in the question or with their readings
    int notes = 0;        // notes of readings
    int labelNotes = 0;   // the ISO command's notes of labels that say another page (apart)
    int wrongUnnamed = 0; // saved in other letters, not named, not refused
    int right = 0;        // saved in their own letters
    Outcome& operator+=(const Outcome& o)
    {
        records += o.records;
        questions += o.questions;
        notes += o.notes;
        labelNotes += o.labelNotes;
        wrongUnnamed += o.wrongUnnamed;
        right += o.right;
        return *this;
    }
};

// The text as the saved title holds it: the entry and its number (the number's blank before it).
QString Expected(const Rec& r)
{
    return r.entry.text.normalized(QString::NormalizationForm_C) + QLatin1Char(' ') + QString::fromLatin1(r.number);
}

// The reading module of a build, loaded by path.
class Module {
public:
    explicit Module(const QString& path)
    {
        m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle)
            m_file = reinterpret_cast<const char* (*)(const char*)>(dlsym(m_handle, "ImportFile"));
    }
    ~Module()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    bool ok() const { return m_file; }
    QString Read(const QString& path) const { return QString::fromUtf8(m_file(QFile::encodeName(path).constData())); }

private:
    void* m_handle = nullptr;
    const char* (*m_file)(const char*) = nullptr;
};

// The ISO 2709 command's reading of a file through a module: the records the command's question names
// (CIso2709Import::NamedReadings), the records its closing note names as read in another page than their labels,
// and each record's title in the text it saves.
Outcome ThroughModule(const Module& module, const QList<Rec>& records, const QString& path)
{
    QByteArray bytes;
    for (const Rec& r : records)
        bytes += SchoolCatalogue::IsoRecord(r.entry, r.page, r.number);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return Outcome();
    file.close();
    const QString text = module.Read(path);
    Outcome o;
    o.records = int(records.size());
    const QStringList named = CIso2709Import::NamedReadings(text);
    o.questions = int(named.size());
    QSet<int> namedNumbers;
    for (const QString& n : named)
        namedNumbers << n.section(QLatin1Char(' '), 0, 0).toInt();
    const QStringList split = CIso2709Import::SplitRecords(text);
    // As the command gathers them: the records read in another page than their labels say, and its notes of them.
    QMap<int, QStringList> despite;
    QSet<int> lettered;
    for (qsizetype i = 0; i < split.size() && i < records.size(); ++i) {
        if (const int key = RecordReading::ReadingKey(split.at(i)))
            lettered << key;
        const auto reading = ImportCodePage::ReadingOfRecord(split.at(i));
        const bool refused = reading && reading->page == ImportCodePage::Undecided;
        const int declared = RecordReading::DeclaredInText(split.at(i));
        if (reading && !refused && RecordReading::Named(*reading, declared) && reading->others.isEmpty())
            despite[reading->page * 16 + declared] << QString::number(i + 1);
        QString title;
        for (const QString& line : split.at(i).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("245 ")))
                title = line.section(QChar(0x1F), 1, 1).mid(1);
        const bool right = title.normalized(QString::NormalizationForm_C) == Expected(records.at(i));
        o.right += right ? 1 : 0;
        if (!right && !refused && !namedNumbers.contains(int(i + 1)))
            ++o.wrongUnnamed;
    }
    o.labelNotes = int(RecordReading::OtherPageNotes(despite, lettered).size());
    return o;
}

// The MARC text import of the records as one file into the bank: the notes of readings it showed and the titles
// it saved.
Outcome ThroughTextImport(TestDb::Fresh& bank, const QList<Rec>& records, const QString& path)
{
    QByteArray bytes;
    for (const Rec& r : records)
        bytes += SchoolCatalogue::TextRecord(r.entry, r.page, r.number);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return Outcome();
    file.close();
    Import engine;
    ImportTestProgress progress;
    engine.dialog = &progress;
    engine.Start(path, 0);
    engine.Wait();
    Outcome o;
    o.records = int(records.size());
    const QSet<int> named = SchoolCatalogue::NamedIn(progress.messages);
    o.questions = int(named.size());
    for (const QString& m : std::as_const(progress.messages))
        if (m.contains(QStringLiteral("możliwy też odczyt")) || m.contains(QStringLiteral("nie rozpoznano na pewno"))
            || m.contains(QStringLiteral("są literami innej strony kodowej")))
            ++o.notes;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString saved = bank.scalar("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = '" + QString::fromLatin1(records.at(i).number) + "'");
        const bool right = saved == CodePageCases::Kept(Expected(records.at(i)));
        o.right += right ? 1 : 0;
        if (!right && !named.contains(int(i + 1)))
            ++o.wrongUnnamed;
    }
    return o;
}

// The Z39.50 client's first piece of a result set (at most 20 records) searched by its word: the records it
// names with their readings or refuses, and each record's title in the text it gives the saver.
Outcome ThroughServer(Z3950TestServer& server, const QByteArray& word, const QList<Rec>& records)
{
    Outcome o;
    Z3950Search search;
    Z3950Query::Build(Z3950Query::Title, QString::fromLatin1(word), QStringLiteral("Biblioteka Narodowa"), search);
    CZ3950Client client(CZ3950Client::NationalLibrary);
    if (client.Connect(server.Host(QStringLiteral("Default"))) != 0 || client.Search(search.nationalQuery) != records.size())
        return o;
    QHash<QByteArray, const Rec*> byNumber;
    for (const Rec& r : records)
        byNumber.insert(r.number, &r);
    for (int i = 0; i < std::min(20, int(records.size())); ++i) {
        const QString text = client.Record(i).value_or(QString());
        QString title;
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("245 ")))
                title = line.section(QChar(0x1F), 1, 1).mid(1);
        // The record's number ends its title.
        const QString number = title.section(QLatin1Char(' '), -1);
        const Rec* r = byNumber.value(number.toLatin1());
        if (!r)
            continue;
        ++o.records;
        const auto reading = ImportCodePage::ReadingOfRecord(text);
        const bool refused = reading && reading->page == ImportCodePage::Undecided;
        const bool named = reading && !refused && RecordReading::Named(*reading, RecordReading::DeclaredInText(text)) && !reading->others.isEmpty();
        o.questions += named ? 1 : 0;
        const bool right = title.normalized(QString::NormalizationForm_C) == Expected(*r);
        o.right += right ? 1 : 0;
        if (!right && !refused && !named)
            ++o.wrongUnnamed;
    }
    return o;
}

QList<Rec> Records(const QList<Entry>& entries, int page, int count, const QByteArray& prefix)
{
    QList<Rec> records;
    for (int i = 0; !entries.isEmpty() && records.size() < count; ++i)
        records << Rec{page, entries.at(i % entries.size()), prefix + 'n' + QByteArray::number(records.size() + 1)};
    return records;
}

// The school's file of a page: every language's entries the page writes, up to 10 of each.
QList<Entry> SchoolFile(int page)
{
    QList<Entry> all;
    for (const SchoolCatalogue::Language& l : SchoolCatalogue::Languages())
        all += SchoolCatalogue::EntriesIn(l, page).mid(0, 10);
    return all;
}

// The Polish entries a page writes; the German ones where it writes too few Polish ones.
QList<Entry> MixedEntries(int page)
{
    const QList<Entry> polish = SchoolCatalogue::EntriesIn(SchoolCatalogue::Languages().at(0), page);
    return polish.size() >= 10 ? polish : SchoolCatalogue::EntriesIn(SchoolCatalogue::Languages().at(1), page);
}

QString Figures(const Outcome& o)
{
    return QString::asprintf("%4d records, %4d right, %3d questions, %2d notes, %2d label notes, %3d wrong unnamed", o.records, o.right, o.questions,
                             o.notes, o.labelNotes, o.wrongUnnamed);
}

// A line of a file's figures: what it is, the path, its figures.
QString Row(const QString& what, const char* path, const Outcome& o)
{
    return QStringLiteral("  %1 %2 %3").arg(what.leftJustified(24), QString::fromLatin1(path).leftJustified(13), Figures(o));
}

void Print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString modulePath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/modules/veyimp.so");
    QString beforePath;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--module")
            modulePath = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--before")
            beforePath = QString::fromLocal8Bit(argv[++i]);
    }
    const Module module(modulePath);
    if (!module.ok()) {
        std::fprintf(stderr, "no reading module at %s (--module PATH)\n", qPrintable(modulePath));
        return 1;
    }
    std::unique_ptr<Module> before = beforePath.isEmpty() ? nullptr : std::make_unique<Module>(beforePath);
    if (before && !before->ok()) {
        std::fprintf(stderr, "no reading module at %s\n", qPrintable(beforePath));
        return 1;
    }
    if (!TestDb::ClusterConfigured()) {
        std::fprintf(stderr, "PG* variables of the test cluster are not set\n");
        return 1;
    }
    TestDb::Fresh bank(TestDb::Kind::Bank, "bench_readings");
    VeyApp().m_bankConnection.SetDSN(bank.connectionString());
    if (!bank.ok() || !VeyApp().m_bankConnection.Open()) {
        std::fprintf(stderr, "no bank database\n");
        return 1;
    }
    QTemporaryDir dir;
    BenchGoals goals;
    const bool zebra = Z3950TestServer::ZebraInstalled();
    QList<QPair<QByteArray, QList<Rec>>> serverSets; // searched once the server has them all
    QHash<QByteArray, QString> serverNames;

    // Ordinary files.
    Print(QStringLiteral("Ordinary files (30 records of one language and page; the school's file: its languages the page writes)"));
    Outcome ordinaryIso, ordinaryBefore, ordinaryText;
    int file = 0;
    for (int page : AllPages()) {
        QList<QPair<QString, QList<Entry>>> files;
        for (const SchoolCatalogue::Language& l : SchoolCatalogue::Languages())
            if (const QList<Entry> entries = SchoolCatalogue::EntriesIn(l, page); entries.size() >= 5)
                files << qMakePair(QString::fromLatin1(l.name), entries);
        files << qMakePair(QStringLiteral("school"), SchoolFile(page));
        for (const auto& [name, entries] : std::as_const(files)) {
            const QByteArray prefix = "o" + QByteArray::number(++file);
            const QList<Rec> records = Records(entries, page, name == QStringLiteral("school") ? int(entries.size()) : 30, prefix);
            const QString what = QStringLiteral("%1, %2").arg(name, ImportCodePage::Name(page));
            const Outcome iso = ThroughModule(module, records, dir.filePath(QStringLiteral("o.mrc")));
            ordinaryIso += iso;
            Print(Row(what, "ISO command", iso));
            if (before) {
                const Outcome b = ThroughModule(*before, records, dir.filePath(QStringLiteral("o.mrc")));
                ordinaryBefore += b;
                Print(Row(what, "ISO (before)", b));
            }
            const Outcome text = ThroughTextImport(bank, Records(entries, page, int(records.size()), "t" + prefix), dir.filePath(QStringLiteral("o.txt")));
            ordinaryText += text;
            Print(Row(what, "text import", text));
            serverSets << qMakePair("zo" + prefix, Records(entries, page, std::max(26, int(records.size())), "z" + prefix));
            serverNames.insert("zo" + prefix, what);
        }
    }

    // Mixed sources.
    Outcome mixedIso, mixedBefore, mixedText;
    int pair = 0;
    for (int a : AllPages())
        for (int b : AllPages()) {
            if (a == b)
                continue;
            const QByteArray prefix = "m" + QByteArray::number(++pair);
            const QList<Rec> records = Records(MixedEntries(a), a, 10, prefix + "a") + Records(MixedEntries(b), b, 10, prefix + "b");
            mixedIso += ThroughModule(module, records, dir.filePath(QStringLiteral("m.mrc")));
            if (before)
                mixedBefore += ThroughModule(*before, records, dir.filePath(QStringLiteral("m.mrc")));
            mixedText += ThroughTextImport(bank, Records(MixedEntries(a), a, 10, "t" + prefix + "a") + Records(MixedEntries(b), b, 10, "t" + prefix + "b"),
                                           dir.filePath(QStringLiteral("m.txt")));
            serverSets << qMakePair("zm" + prefix, Records(MixedEntries(a), a, 10, "z" + prefix + "a") + Records(MixedEntries(b), b, 10, "z" + prefix + "b"));
            serverNames.insert("zm" + prefix, QStringLiteral("mixed"));
        }

    // The Z39.50 path: every set on one server, each searched by its word (every record's title holds its number,
    // the set's word its prefix).
    Outcome ordinaryServer, mixedServer;
    bool served = false;
    if (zebra) {
        QDir(dir.path()).mkpath(QStringLiteral("zebra/records"));
        for (const auto& [word, records] : std::as_const(serverSets)) {
            QByteArray bytes;
            for (const Rec& r : records) {
                Entry e = r.entry;
                e.text += QStringLiteral(" ") + QString::fromLatin1(word);
                bytes += SchoolCatalogue::IsoRecord(e, r.page, r.number);
            }
            QFile f(dir.filePath(QStringLiteral("zebra/records/") + QString::fromLatin1(word) + QStringLiteral(".l2")));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        Z3950TestServer server;
        served = server.StartZebra(dir.filePath(QStringLiteral("zebra")), {{QStringLiteral("l2"), QStringLiteral("iso-8859-2")}});
        if (served) {
            Print(QStringLiteral("Z39.50, first piece of each ordinary result set"));
            for (const auto& [word, records] : std::as_const(serverSets)) {
                QList<Rec> withWord = records;
                for (Rec& r : withWord)
                    r.entry.text += QStringLiteral(" ") + QString::fromLatin1(word);
                const Outcome o = ThroughServer(server, word, withWord);
                if (word.startsWith("zo")) {
                    ordinaryServer += o;
                    Print(Row(serverNames.value(word), "Z39.50", o));
                } else {
                    mixedServer += o;
                }
            }
        }
    }

    // The project's own test sets, each title alone through the reading module.
    Outcome ownSets, ownBefore;
    int c = 0;
    for (const CodePageCases::Case& k : CodePageCases::Cases()) {
        const QString path = dir.filePath(QStringLiteral("c.mrc"));
        const QByteArray bytes = CodePageCases::Bytes(k);
        const QString read = CodePageCases::Read(k);
        const QByteArray number = "c" + QByteArray::number(++c);
        const bool utf8 = QByteArray(k.page) == "UTF-8";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        f.write(CodePageCases::IsoRecord({{"001", number}, {"245", "00\x1F" "a" + bytes}}, utf8 ? 'a' : ' '));
        f.close();
        const auto alone = [&](const Module& m) {
            Outcome o;
            o.records = 1;
            const QString text = m.Read(path);
            const QStringList split = CIso2709Import::SplitRecords(text);
            const auto reading = ImportCodePage::ReadingOfRecord(split.value(0));
            const bool refused = reading && reading->page == ImportCodePage::Undecided;
            const bool named = !CIso2709Import::NamedReadings(text).isEmpty();
            QString title;
            for (const QString& line : split.value(0).split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("245 ")))
                    title = line.section(QChar(0x1F), 1, 1).mid(1);
            const bool right = title.normalized(QString::NormalizationForm_C) == read;
            o.right = right ? 1 : 0;
            o.questions = named ? 1 : 0;
            o.wrongUnnamed = !right && !refused && !named ? 1 : 0;
            return o;
        };
        ownSets += alone(module);
        if (before)
            ownBefore += alone(*before);
    }

    Print(QString());
    Print(QStringLiteral("Totals"));
    Print(QStringLiteral("  ordinary files, ISO command:   %1").arg(Figures(ordinaryIso)));
    if (before)
        Print(QStringLiteral("  ordinary files, ISO (before):  %1").arg(Figures(ordinaryBefore)));
    Print(QStringLiteral("  ordinary files, text import:   %1").arg(Figures(ordinaryText)));
    if (served)
        Print(QStringLiteral("  ordinary sets, Z39.50 piece:   %1").arg(Figures(ordinaryServer)));
    else
        Print(QStringLiteral("  ordinary sets, Z39.50 piece:   not measured (no zebrasrv)"));
    Print(QStringLiteral("  mixed sources (%1 ordered page pairs), ISO command:  %2").arg(QString::number(pair), Figures(mixedIso)));
    if (before)
        Print(QStringLiteral("  mixed sources (%1 ordered page pairs), ISO (before): %2").arg(QString::number(pair), Figures(mixedBefore)));
    Print(QStringLiteral("  mixed sources (%1 ordered page pairs), text import:  %2").arg(QString::number(pair), Figures(mixedText)));
    if (served)
        Print(QStringLiteral("  mixed sources (%1 ordered page pairs), Z39.50 piece: %2").arg(QString::number(pair), Figures(mixedServer)));
    const auto own = [](const char* path, const Outcome& o) {
        return QString::asprintf("  own test sets (%d titles alone), %s: %d right, %d named, %d wrong unnamed", o.records, path, o.right, o.questions,
                                 o.wrongUnnamed);
    };
    Print(own("ISO command", ownSets));
    if (before)
        Print(own("ISO (before)", ownBefore));

    // Goals: ordinary files ask and note nothing on each path; no record of a mixed source wrong and unnamed; the
    // own test sets read as before or better.
    goals.AtMost(QStringLiteral("ordinary files' questions and notes, ISO command"), ordinaryIso.questions + ordinaryIso.notes, 0);
    goals.AtMost(QStringLiteral("ordinary files' questions and notes, text import"), ordinaryText.questions + ordinaryText.notes, 0);
    goals.AtMost(QStringLiteral("ordinary files' wrong unnamed, every path"), ordinaryIso.wrongUnnamed + ordinaryText.wrongUnnamed + ordinaryServer.wrongUnnamed, 0);
    goals.AtMost(QStringLiteral("mixed sources' wrong unnamed, every path"), mixedIso.wrongUnnamed + mixedText.wrongUnnamed + mixedServer.wrongUnnamed, 0);
    goals.AtMost(QStringLiteral("own test sets' wrong unnamed"), ownSets.wrongUnnamed, 0);
    if (served)
        goals.AtMost(QStringLiteral("ordinary sets' questions, Z39.50"), ordinaryServer.questions, 0);
    if (before)
        goals.AtLeast(QStringLiteral("own test sets read right against before"), ownSets.right - ownBefore.right, 0);
    VeyApp().m_bankConnection.Close();
    return goals.Exit();
}
