#include "ArchiveToc.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <climits>

#include <zlib.h>

namespace ArchiveToc {

namespace {

// The archive's own numbering of its format versions.
constexpr int Version(int major, int minor) { return (major * 256 + minor) * 256; }

// Where an entry's data lies (the flag before its offset), and the kinds of data blocks.
constexpr int kOffsetNotSet = 1;
constexpr int kOffsetSet = 2;
constexpr int kNoData = 3;
constexpr int kBlockData = 1;
constexpr int kBlockLargeObjects = 3;

// The sizes every pg_dump of the versions read here writes: a C int and a 64-bit file offset.
constexpr int kIntSize = 4;
constexpr int kOffsetSize = 8;

class Reader {
public:
    explicit Reader(QIODevice& in) : m_in(in) {}

    bool Byte(int& value)
    {
        char c = 0;
        if (!m_in.getChar(&c))
            return Fail(QStringLiteral("plik jest niepełny"));
        value = static_cast<unsigned char>(c);
        return true;
    }
    // A sign byte and the magnitude's four bytes, lowest first, as pg_dump writes an int: the sign 0 or 1,
    // the magnitude below 2^31 (pg_restore adds the bytes into an int: a larger one comes out another
    // number), and no negative zero. Within [min, max].
    bool Int(qint64& value, qint64 min, qint64 max, const char* what)
    {
        const qint64 at = m_in.pos();
        int sign = 0;
        if (!Byte(sign))
            return false;
        quint32 magnitude = 0;
        for (int i = 0; i < kIntSize; ++i) {
            int b = 0;
            if (!Byte(b))
                return false;
            magnitude |= quint32(b) << (8 * i);
        }
        if (sign > 1 || magnitude > quint32(INT_MAX) || (sign == 1 && magnitude == 0))
            return Fail(QStringLiteral("liczba w pozycji %1 nie jest zapisana tak, jak zapisuje ją pg_dump").arg(at));
        value = sign ? -qint64(magnitude) : qint64(magnitude);
        if (value < min || value > max)
            return Fail(QStringLiteral("nieprawidłowa wartość %1 (%2) w pozycji %3").arg(QString::fromLatin1(what), QString::number(value), QString::number(at)));
        return true;
    }
    bool Int(int& value, qint64 min, qint64 max, const char* what)
    {
        qint64 v = 0;
        if (!Int(v, min, max, what))
            return false;
        value = int(v);
        return true;
    }
    // A length (-1: no string) and as many bytes: no NUL among them (pg_restore reads a string up to its
    // first NUL) and UTF-8 text (the program's databases are UTF-8, and the checks compare text).
    bool Str(QByteArray& bytes, bool& isNull, QString* text = nullptr)
    {
        const qint64 at = m_in.pos();
        qint64 length = 0;
        if (!Int(length, -1, INT_MAX, "długość napisu"))
            return false;
        bytes.clear();
        if (text)
            text->clear();
        isNull = length < 0;
        if (isNull)
            return true;
        if (length > m_in.size() - m_in.pos())
            return Fail(QStringLiteral("długość napisu w pozycji %1 przekracza rozmiar pliku").arg(at));
        bytes = m_in.read(length);
        if (bytes.size() != length)
            return Fail(QStringLiteral("plik jest niepełny"));
        if (bytes.contains('\0'))
            return Fail(QStringLiteral("napis w pozycji %1 zawiera znak NUL").arg(at));
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString decoded = utf8(bytes);
        if (utf8.hasError())
            return Fail(QStringLiteral("napis w pozycji %1 nie jest tekstem UTF-8").arg(at));
        if (text)
            *text = decoded;
        return true;
    }
    // A string pg_dump always writes (never "no string").
    bool Text(QString& text, QByteArray* bytes = nullptr)
    {
        const qint64 at = m_in.pos();
        QByteArray raw;
        bool isNull = false;
        if (!Str(raw, isNull, &text))
            return false;
        if (isNull)
            return Fail(QStringLiteral("brak napisu w pozycji %1").arg(at));
        if (bytes)
            *bytes = raw;
        return true;
    }
    bool Fail(const QString& why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }
    qint64 Pos() const { return m_in.pos(); }
    bool Seek(qint64 at) { return m_in.seek(at) || Fail(QStringLiteral("plik jest niepełny")); }
    qint64 Size() const { return m_in.size(); }

    QString m_error;

private:
    QIODevice& m_in;
};

// A number as pg_dump writes it with "%u" (an oid) or "%d" (an entry's number): decimal digits, no sign,
// no leading zero.
bool Decimal(const QString& text, qint64 max, qint64& value)
{
    static const QRegularExpression digits(QStringLiteral("^(0|[1-9][0-9]{0,9})$"));
    if (!digits.match(text).hasMatch())
        return false;
    value = text.toLongLong();
    return value <= max;
}

// The settings pg_restore reads from the archive as it reads its table of contents, and stops at when it
// cannot: the encoding (the program's databases are UTF-8) and the standard strings, as pg_dump writes them.
bool SettingReadable(const Entry& e, QString& why)
{
    if (e.kind == QLatin1String("ENCODING") && e.definition != QByteArrayLiteral("SET client_encoding = 'UTF8';\n")) {
        why = QStringLiteral("kodowanie archiwum nie jest kodowaniem UTF8 bazy programu");
        return false;
    }
    if (e.kind == QLatin1String("STDSTRINGS") && e.definition != QByteArrayLiteral("SET standard_conforming_strings = 'on';\n") &&
        e.definition != QByteArrayLiteral("SET standard_conforming_strings = 'off';\n")) {
        why = QStringLiteral("nieprawidłowe ustawienie standard_conforming_strings archiwum");
        return false;
    }
    return true;
}

// The data blocks after the table of contents, as pg_dump writes them: one for every entry with data,
// at the offset the entry gives, one after another up to the end of the file; each its kind, its entry's
// number and its chunks (a length and as many bytes, up to a length 0), a block of large objects an oid
// before each object's chunks, up to an oid 0. With a compression level in the header, the chunks of a
// block (of a large object) are one zlib stream, whole: pg_restore inflates them and stops at anything else.
bool WalkData(Reader& r, const QList<Entry>& entries, QIODevice& in, bool compressed)
{
    QMap<qint64, const Entry*> blocks;
    for (const Entry& e : entries) {
        if (!e.hasData)
            continue;
        // A block holds its own entry's number: pg_restore refuses any other's data there.
        if (blocks.contains(e.dataOffset))
            return r.Fail(QStringLiteral("wpisy %1 i %2 wskazują te same dane").arg(QString::number(blocks.value(e.dataOffset)->id), QString::number(e.id)));
        blocks.insert(e.dataOffset, &e);
    }
    auto chunks = [&r, &in, compressed] {
        const qint64 start = r.Pos();
        z_stream zs{};
        if (compressed && inflateInit(&zs) != Z_OK)
            return r.Fail(QStringLiteral("brak pamięci na rozpakowanie danych"));
        int state = Z_OK;
        const auto done = [&zs, compressed](bool ok) {
            if (compressed)
                inflateEnd(&zs);
            return ok;
        };
        for (;;) {
            qint64 length = 0;
            if (!r.Int(length, 0, INT_MAX, "długość bloku danych"))
                return done(false);
            if (length == 0)
                break;
            if (length > r.Size() - r.Pos())
                return done(r.Fail(QStringLiteral("blok danych w pozycji %1 przekracza rozmiar pliku").arg(r.Pos())));
            if (!compressed) {
                if (!r.Seek(r.Pos() + length))
                    return false;
                continue;
            }
            while (length > 0) {
                QByteArray input = in.read(qMin<qint64>(length, 65536));
                if (input.isEmpty())
                    return done(r.Fail(QStringLiteral("plik jest niepełny")));
                length -= input.size();
                zs.next_in = reinterpret_cast<Bytef*>(input.data());
                zs.avail_in = uInt(input.size());
                while (zs.avail_in > 0) {
                    if (state == Z_STREAM_END)
                        return done(r.Fail(QStringLiteral("dane spakowane w pozycji %1 mają bajty po swoim końcu").arg(start)));
                    char output[65536];
                    zs.next_out = reinterpret_cast<Bytef*>(output);
                    zs.avail_out = sizeof output;
                    const uInt before = zs.avail_in;
                    state = inflate(&zs, Z_NO_FLUSH);
                    // Each round takes input or gives output, so the work is bounded by the file's bytes
                    // (and what they inflate to): a round that does neither would be repeated for ever.
                    const bool moved = zs.avail_in != before || zs.avail_out != sizeof output;
                    if ((state != Z_OK && state != Z_STREAM_END) || !moved)
                        return done(r.Fail(QStringLiteral("danych spakowanych w pozycji %1 nie można rozpakować").arg(start)));
                }
            }
        }
        if (compressed && state != Z_STREAM_END)
            return done(r.Fail(QStringLiteral("dane spakowane w pozycji %1 są niepełne").arg(start)));
        return done(true);
    };
    for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
        const Entry& e = *it.value();
        if (it.key() != r.Pos())
            return r.Fail(QStringLiteral("dane wpisu %1 nie zaczynają się tam, gdzie zapisuje je pg_dump (pozycja %2)").arg(QString::number(e.id), QString::number(it.key())));
        int type = 0, id = 0;
        if (!r.Byte(type))
            return false;
        const int expected = e.kind == QLatin1String("BLOBS") ? kBlockLargeObjects : kBlockData;
        if (type != expected)
            return r.Fail(QStringLiteral("nieprawidłowy rodzaj bloku danych wpisu %1").arg(e.id));
        if (!r.Int(id, 1, INT_MAX, "numer wpisu bloku danych"))
            return false;
        if (id != e.id)
            return r.Fail(QStringLiteral("blok danych w pozycji %1 nie należy do wpisu %2").arg(QString::number(it.key()), QString::number(e.id)));
        if (type == kBlockData) {
            if (!chunks())
                return false;
            continue;
        }
        for (;;) {
            // An oid as pg_dump writes it, into an int (one past 2^31 negative).
            qint64 largeObject = 0;
            if (!r.Int(largeObject, -INT_MAX, INT_MAX, "oid dużego obiektu"))
                return false;
            if (largeObject == 0)
                break;
            if (!chunks())
                return false;
        }
    }
    if (r.Pos() != r.Size())
        return r.Fail(QStringLiteral("w pozycji %1 archiwum są bajty, których pg_dump nie zapisuje").arg(r.Pos()));
    return true;
}

bool ReadFrom(QIODevice& in, QList<Entry>& entries, QString* error)
{
    entries.clear();
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Nie można odczytać spisu treści archiwum: %1.").arg(why);
        entries.clear();
        return false;
    };
    Reader r(in);
    if (in.read(5) != QByteArrayLiteral("PGDMP"))
        return fail(QStringLiteral("to nie jest archiwum programu pg_dump"));
    int major = 0, minor = 0, revision = 0, intSize = 0, offSize = 0, format = 0;
    if (!r.Byte(major) || !r.Byte(minor) || !r.Byte(revision) || !r.Byte(intSize) || !r.Byte(offSize) || !r.Byte(format))
        return fail(r.m_error);
    const int version = Version(major, minor);
    // The versions pg_dump writes since the large objects got entries of their own, up to the one the
    // server's release writes, each with revision 0; integers and offsets of the sizes every such pg_dump
    // uses.
    if (major != 1 || minor < 12 || minor > 14 || revision != 0)
        return fail(QStringLiteral("wersja formatu %1.%2.%3 nie jest obsługiwana")
                        .arg(QString::number(major), QString::number(minor), QString::number(revision)));
    if (format != 1)
        return fail(QStringLiteral("to nie jest archiwum w formacie własnym programu pg_dump"));
    if (intSize != kIntSize || offSize != kOffsetSize)
        return fail(QStringLiteral("nieobsługiwany rozmiar liczb (%1, %2)").arg(QString::number(intSize), QString::number(offSize)));
    // The compression level, the time of the dump (struct tm), the database's name and the two versions.
    qint64 ignored = 0, level = 0;
    if (!r.Int(level, -1, 9, "stopień kompresji"))
        return fail(r.m_error);
    const struct {
        qint64 min, max;
        const char* what;
    } time[] = {{0, 61, "sekunda"}, {0, 59, "minuta"}, {0, 23, "godzina"}, {1, 31, "dzień"}, {0, 11, "miesiąc"},
                {0, 10000, "rok"}, {-1, 1, "czas letni"}};
    for (const auto& field : time)
        if (!r.Int(ignored, field.min, field.max, field.what))
            return fail(r.m_error);
    QString text;
    for (int i = 0; i < 3; ++i)
        if (!r.Text(text))
            return fail(r.m_error);
    qint64 count = 0;
    if (!r.Int(count, 0, INT_MAX, "liczba wpisów"))
        return fail(r.m_error);
    // Each entry takes far more than a byte.
    if (count > r.Size())
        return fail(QStringLiteral("nieprawidłowa liczba wpisów"));
    QSet<int> ids;
    for (qint64 i = 0; i < count; ++i) {
        Entry e;
        int hadDumper = 0;
        if (!r.Int(e.id, 1, INT_MAX, "numer wpisu") || !r.Int(hadDumper, 0, 1, "znacznik danych"))
            return fail(r.m_error);
        if (ids.contains(e.id))
            return fail(QStringLiteral("numer wpisu %1 powtarza się").arg(e.id));
        ids.insert(e.id);
        e.hasData = hadDumper != 0;
        // The catalogue's and the object's oid ("%u"), the name and the kind.
        qint64 number = 0;
        if (!r.Text(e.catalogue) || !r.Text(e.oid) || !r.Text(e.name) || !r.Text(e.kind))
            return fail(r.m_error);
        if (!Decimal(e.catalogue, UINT_MAX, number) || !Decimal(e.oid, UINT_MAX, number))
            return fail(QStringLiteral("nieprawidłowy identyfikator obiektu we wpisie %1").arg(e.id));
        bool isNull = false;
        QByteArray raw;
        if (!r.Int(e.section, 1, 4, "sekcja wpisu") || !r.Str(e.definition, e.definitionNull) || !r.Str(e.drop, e.dropNull) ||
            !r.Str(e.copy, e.copyNull) || !r.Str(raw, e.schemaNull, &e.schema) || !r.Str(raw, e.tablespaceNull, &e.tablespace))
            return fail(r.m_error);
        if (version >= Version(1, 14) && !r.Str(raw, e.tableamNull, &e.tableam))
            return fail(r.m_error);
        // The owner, and whether the table had oids: pg_dump writes "false" (and "true" for such a table,
        // before release 12).
        QString withOids;
        if (!r.Str(raw, e.ownerNull, &e.owner) || !r.Text(withOids))
            return fail(r.m_error);
        if (withOids != QLatin1String("false") && (withOids != QLatin1String("true") || version >= Version(1, 14)))
            return fail(QStringLiteral("nieprawidłowy znacznik oid tabeli we wpisie %1").arg(e.id));
        // The entries it depends on ("%d" each), up to an absent one.
        for (;;) {
            QString dependency;
            if (!r.Str(raw, isNull, &dependency))
                return fail(r.m_error);
            if (isNull)
                break;
            if (!Decimal(dependency, INT_MAX, number) || number == 0)
                return fail(QStringLiteral("nieprawidłowa zależność we wpisie %1").arg(e.id));
            e.dependencies << int(number);
        }
        // Where its data lies: a flag and the offset (eight bytes, lowest first). pg_dump writes the offset
        // of the data's block for an entry with data (or no offset, when it wrote to a pipe) and none for
        // any other.
        int flag = 0;
        if (!r.Byte(flag))
            return fail(r.m_error);
        quint64 offset = 0;
        for (int b = 0; b < kOffsetSize; ++b) {
            int byte = 0;
            if (!r.Byte(byte))
                return fail(r.m_error);
            offset |= quint64(byte) << (8 * b);
        }
        if (flag == kOffsetNotSet && e.hasData)
            return fail(QStringLiteral("wpis %1 nie podaje położenia swoich danych (archiwum zapisane do potoku)").arg(e.id));
        if (!(flag == kNoData && !e.hasData && offset == 0) && !(flag == kOffsetSet && e.hasData && offset < quint64(r.Size())))
            return fail(QStringLiteral("nieprawidłowy znacznik położenia danych we wpisie %1").arg(e.id));
        e.dataOffset = qint64(offset);
        QString why;
        if (!SettingReadable(e, why))
            return fail(why);
        entries << e;
    }
    if (!WalkData(r, entries, in, level != 0))
        return fail(r.m_error);
    return true;
}

} // namespace

bool Read(const QString& file, QList<Entry>& entries, QString* error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        entries.clear();
        if (error)
            *error = QStringLiteral("Nie można odczytać spisu treści archiwum: %1.").arg(f.errorString());
        return false;
    }
    return ReadFrom(f, entries, error);
}

bool ReadBytes(const QByteArray& bytes, QList<Entry>& entries, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadFrom(buffer, entries, error);
}

QString ListingLine(const Entry& entry)
{
    return QStringLiteral("%1; %2 %3 %4 %5 %6 %7")
        .arg(QString::number(entry.id), entry.catalogue, entry.oid, entry.kind, entry.schemaNull ? QStringLiteral("-") : entry.schema,
             entry.name, entry.owner);
}

QString Named(const Entry& entry)
{
    if (entry.schema.isEmpty() && entry.name == entry.kind)
        return entry.kind;
    return entry.kind + QLatin1Char(' ') + (entry.schema.isEmpty() ? QStringLiteral("-") : entry.schema) + QLatin1Char('.') + entry.name;
}

} // namespace ArchiveToc
