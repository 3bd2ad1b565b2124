// The ISO 2709 reading module of the description bank import. The program loads it by path and calls
// "Import", which lets the user choose a file, reads its records through YAZ and returns them as one
// text: for each record its leader line "LDR  |" + leader (so the type of record stands at position 12)
// and its fields in line form ("245 10" and the subfields, each after the record's own delimiter 0x1F: see
// import/MarcXmlLines.h), the record ended by the record terminator 0x1D. The text is UTF-8: each record
// is read in the encoding under which its bytes are plausible text (import/RecordReading.h); a reading
// that is not plainly leader/09's is said in the line "ENC  |" after the leader (ImportCodePage::
// ReadingLine: "ENC  |cp1250", "ENC  |utf-8", "ENC  |cp1250|marc8" when MARC-8 reads plausibly too,
// "ENC  |none" and no field when no reading does). "ImportFile" does the same for a
// path given by the caller, "ImportFileInPage" for a path read in the page the user chose; "ChosenFile" names the file the last call read. A damaged record gives a
// piece of the line "ERR  |length" (longer than the five digits of a length can say) or "ERR  |structure"
// (its leader or directory does not agree with its bytes); the fill that some programs leave before, between and after records (terminators, NUL
// bytes, blanks, a DOS end-of-file mark, an editor's byte-order mark) is no record. The returned text
// stays valid until the next call.

#include "import/ImportCodePage.h"
#include "import/Iso2709Record.h"
#include "import/MarcXmlLines.h"
#include "import/RecordReading.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHash>

#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>

#include <string>

#define VEYIMP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The line that stands for a damaged record: "ERR  |" and why ("length": longer than an ISO 2709 record
// can be, "structure": its leader and directory do not agree with its bytes).
constexpr const char* kDamaged = "ERR  |";

std::string& Result()
{
    static thread_local std::string text;
    return text;
}

// The file the last call read; empty when no file was chosen.
std::string& Chosen()
{
    static thread_local std::string path;
    return path;
}

// How many bytes at `at` are fill that programs leave before, between and after records: a line end, a
// blank, a NUL byte, a stray record terminator, the DOS end-of-file mark (one byte each) or the UTF-8
// byte-order mark that an editor writes (three); 0 when a record or other data begins there.
qsizetype FillAt(const QByteArray& bytes, qsizetype at)
{
    const char c = bytes.at(at);
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == '\0' || c == char(ISO2709_RS) || c == '\x1A')
        return 1;
    return QByteArrayView(bytes.constData() + at, bytes.size() - at).startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// The position after the fill that begins at `at`.
qsizetype SkipFill(const QByteArray& bytes, qsizetype at)
{
    for (qsizetype n = 0; at < bytes.size() && (n = FillAt(bytes, at)) > 0;)
        at += n;
    return at;
}

// A record's length from its first five bytes; 0 when they are not digits or the length cannot hold a
// leader and its terminator.
int RecordLength(const char* p, qsizetype available)
{
    if (available < 25)
        return 0;
    int length = 0;
    for (int i = 0; i < 5; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return 0;
        length = length * 10 + (p[i] - '0');
    }
    return length >= 25 && length <= available ? length : 0;
}

// Whether a record begins at at, after the fill: a leader's shape (five digits of a length, a letter for
// the type of record, digits for the indicator and code counts and for the entry map), whether or not its
// length holds. The digits of a directory never have that shape.
bool RecordStartAt(const QByteArray& bytes, qsizetype at)
{
    at = SkipFill(bytes, at);
    if (bytes.size() - at < 24)
        return false;
    const char* p = bytes.constData() + at;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (int i : {0, 1, 2, 3, 4, 10, 11, 20, 21, 22})
        if (!digit(p[i]))
            return false;
    return (p[6] >= 'a' && p[6] <= 'z') || (p[6] >= 'A' && p[6] <= 'Z');
}

// The record in the converter's line form (MarcXmlLines), UTF-8; empty when the record is damaged or
// YAZ refuses it. The record is read through YAZ's MARCXML, so that its subfields stay its own.
std::string RenderRecord(const char* p, int length, const ImportCodePage::ReadingChoice& reading)
{
    if (!Iso2709Record::Consistent(p, length))
        return std::string();
    // MARC-8's East Asian characters that YAZ has no character for keep their place (of as many bytes).
    QByteArray placed;
    if (reading.page == ImportCodePage::Marc8) {
        placed = RecordReading::Marc8WithPlaces(QByteArray(p, length));
        p = placed.constData();
    }
    yaz_marc_t mt = yaz_marc_create();
    // First only YAZ's complaints about the record: any complaint makes it damaged.
    yaz_marc_xml(mt, YAZ_MARC_CHECK);
    WRBUF complaints = wrbuf_alloc();
    const bool clean = yaz_marc_decode_wrbuf(mt, p, length, complaints) > 0 && wrbuf_len(complaints) == 0;
    wrbuf_destroy(complaints);
    if (!clean) {
        yaz_marc_destroy(mt);
        return std::string();
    }
    yaz_marc_xml(mt, YAZ_MARC_MARCXML);
    yaz_iconv_t cd = nullptr;
    // The reading of the record's bytes, decided with the file's other records (RecordReading), named in
    // the text after the leader line when it is not plainly leader/09's. A record that reads as text in
    // no page keeps no field: it is refused.
    const int declared = RecordReading::Declared(p, length);
    std::string readingLine;
    if (reading.page != declared || !reading.others.isEmpty())
        readingLine = ImportCodePage::ReadingLine(reading).toStdString() + "\n";
    if (reading.page == ImportCodePage::Undecided) {
        yaz_marc_destroy(mt);
        return "LDR  |" + std::string(p, 24) + "\n" + readingLine;
    }
    if (reading.page == ImportCodePage::Marc8) {
        cd = yaz_iconv_open("utf-8", "marc8");
        if (cd)
            yaz_marc_iconv(mt, cd);
    }
    WRBUF out = wrbuf_alloc();
    std::string text;
    if (yaz_marc_decode_wrbuf(mt, p, length, out) > 0) {
        QByteArray xml(wrbuf_buf(out), int(wrbuf_len(out)));
        // A one-byte page is read as it stands and its MARCXML (markup in ASCII) decoded as a whole.
        if (reading.page != ImportCodePage::Marc8 && reading.page != ImportCodePage::Utf8)
            xml = ImportCodePage::Reading(xml, reading.page).toUtf8();
        const QString lines = MarcXmlLines::Lines(xml);
        // The first line is the leader; the leader line of the text is written from the record itself.
        const qsizetype firstEnd = lines.indexOf(QLatin1Char('\n'));
        if (firstEnd >= 0)
            text = "LDR  |" + std::string(p, 24) + "\n" + readingLine + lines.mid(firstEnd + 1).toUtf8().toStdString();
    }
    wrbuf_destroy(out);
    yaz_marc_destroy(mt);
    if (cd)
        yaz_iconv_close(cd);
    return text;
}

// One reading of a file's records, each whole record given to render (empty: the record is damaged).
template <typename Render>
std::string ReadPass(const QByteArray& bytes, Render render)
{
    std::string result;
    const char* data = bytes.constData();
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // Fill between and after records is not part of them.
        pos = SkipFill(bytes, pos);
        if (pos >= bytes.size())
            break;
        const int length = RecordLength(data + pos, bytes.size() - pos);
        const bool ends = length > 0 && data[pos + length - 1] == ISO2709_RS;
        // The length holds when the record's first terminator is its last byte: a length too large would
        // take the records after it in.
        const qsizetype firstEnd = bytes.indexOf(char(ISO2709_RS), pos);
        const bool holds = ends && firstEnd == pos + length - 1;
        std::string record = holds ? render(data + pos, length) : std::string();
        if (record.empty()) {
            // A damaged record stays in the text as a piece of its own, so that the import can count it; reading
            // goes on after its first terminator when a record begins there (the length took it in; it is
            // read, or counted as damaged, in its turn), else after the record when its length ends on a
            // terminator, else after the next terminator. Its piece says why it is damaged.
            const bool tooLong = (firstEnd < 0 ? bytes.size() : firstEnd + 1) - pos > 99999;
            result += std::string(kDamaged) + (tooLong ? "length" : "structure") + "\n";
            result += char(ISO2709_RS);
            if (!holds && firstEnd >= 0 && RecordStartAt(bytes, firstEnd + 1)) {
                pos = firstEnd + 1;
                continue;
            }
            if (ends) {
                pos += length;
                continue;
            }
            const qsizetype next = bytes.indexOf(char(ISO2709_RS), pos);
            if (next < 0)
                break;
            pos = next + 1;
            continue;
        }
        result += record;
        result += char(ISO2709_RS);
        pos += length;
    }
    return result;
}

// The records of a file's bytes as the module's text. The file is one source: the reading of each record
// is decided with all the others (RecordReading::Source), so the records are weighed before any is read.
std::string ReadRecords(const QByteArray& bytes, int page = 0)
{
    RecordReading::Source source;
    if (page > 0)
        source.Choose(page);
    QHash<qsizetype, int> places; // a sound record's position: its place in the source
    const char* data = bytes.constData();
    (void)ReadPass(bytes, [&](const char* p, int length) {
        if (!Iso2709Record::Consistent(p, length))
            return std::string();
        places.insert(p - data, source.Add(QByteArray(p, length), RecordReading::Declared(p, length)));
        return std::string("-");
    });
    return ReadPass(bytes, [&](const char* p, int length) {
        const auto place = places.constFind(p - data);
        return place == places.cend() ? std::string() : RenderRecord(p, length, source.Of(*place));
    });
}

const char* ReadFile(const QString& path, int page = 0)
{
    std::string& result = Result();
    result.clear();
    Chosen() = path.toStdString();
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        result = ReadRecords(file.readAll(), page);
    return result.c_str();
}

} // namespace

// The file that the last "Import" or "ImportFile" read (empty when the choice was cancelled); valid
// until the next call.
VEYIMP_EXPORT const char* ChosenFile()
{
    return Chosen().c_str();
}

VEYIMP_EXPORT const char* ImportFile(const char* path)
{
    return ReadFile(path ? QString::fromUtf8(path) : QString());
}

// As ImportFile, the file read in the page the user chose (ImportCodePage's pages and MARC-8; 0: the page
// recognised from its records) where the records' bytes read validly in it.
VEYIMP_EXPORT const char* ImportFileInPage(const char* path, int page)
{
    return ReadFile(path ? QString::fromUtf8(path) : QString(), page);
}

VEYIMP_EXPORT const char* Import()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Result().clear();
        Chosen().clear();
        return Result().c_str();
    }
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import danych w formacie ISO 2709"), QString(),
                                                      QStringLiteral("Pliki ISO 2709 (*.iso *.mrc *.marc *.dat);;Wszystkie pliki (*)"));
    return ReadFile(path);
}
