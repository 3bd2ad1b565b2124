#include "ArchiveToc.h"

#include <QFile>
#include <QSet>

#include <climits>

namespace ArchiveToc {

namespace {

// The archive's own numbering of its format versions.
constexpr int Version(int major, int minor) { return (major * 256 + minor) * 256; }

class Reader {
public:
    explicit Reader(QFile& file) : m_file(file) {}

    bool Byte(int& value)
    {
        char c = 0;
        if (!m_file.getChar(&c))
            return Fail(QStringLiteral("plik jest niepełny"));
        value = static_cast<unsigned char>(c);
        return true;
    }
    // A sign byte (any value but 0: negative) and the value's bytes, lowest first.
    bool Int(qint64& value)
    {
        int sign = 0;
        if (!Byte(sign))
            return false;
        value = 0;
        for (int i = 0; i < m_intSize; ++i) {
            int b = 0;
            if (!Byte(b))
                return false;
            value |= qint64(b) << (8 * i);
        }
        if (sign != 0)
            value = -value;
        return true;
    }
    // A length (negative: no string) and as many bytes.
    bool Str(QByteArray& text, bool* isNull = nullptr)
    {
        qint64 length = 0;
        if (!Int(length))
            return false;
        text.clear();
        if (isNull)
            *isNull = length < 0;
        if (length < 0)
            return true;
        if (length > m_file.size() - m_file.pos())
            return Fail(QStringLiteral("długość napisu przekracza rozmiar pliku"));
        text = m_file.read(length);
        if (text.size() != length)
            return Fail(QStringLiteral("plik jest niepełny"));
        return true;
    }
    bool Fail(const QString& why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

    int m_intSize = 4;
    QString m_error;

private:
    QFile& m_file;
};

} // namespace

bool Read(const QString& file, QList<Entry>& entries, QString* error)
{
    entries.clear();
    QFile f(file);
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Nie można odczytać spisu treści archiwum: %1.").arg(why);
        entries.clear();
        return false;
    };
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    Reader r(f);
    if (f.read(5) != QByteArrayLiteral("PGDMP"))
        return fail(QStringLiteral("to nie jest archiwum programu pg_dump"));
    int major = 0, minor = 0, revision = 0, intSize = 0, offSize = 0, format = 0;
    if (!r.Byte(major) || !r.Byte(minor) || !r.Byte(revision) || !r.Byte(intSize) || !r.Byte(offSize) || !r.Byte(format))
        return fail(r.m_error);
    const int version = Version(major, minor) + revision;
    // The versions pg_dump writes since the large objects got entries of their own, up to the one the
    // server's release writes; integers and offsets of the sizes every such pg_dump uses.
    if (version < Version(1, 12) || version >= Version(1, 15))
        return fail(QStringLiteral("wersja formatu %1.%2 nie jest obsługiwana").arg(QString::number(major), QString::number(minor)));
    if (format != 1)
        return fail(QStringLiteral("to nie jest archiwum w formacie własnym programu pg_dump"));
    if (intSize != 4 || offSize != 8)
        return fail(QStringLiteral("nieobsługiwany rozmiar liczb (%1, %2)").arg(QString::number(intSize), QString::number(offSize)));
    r.m_intSize = intSize;
    qint64 ignored = 0;
    QByteArray text;
    // Compression, the time of the dump (seven numbers), the database's name and the two versions.
    for (int i = 0; i < 8; ++i)
        if (!r.Int(ignored))
            return fail(r.m_error);
    for (int i = 0; i < 3; ++i)
        if (!r.Str(text))
            return fail(r.m_error);
    QSet<int> ids;
    qint64 count = 0;
    if (!r.Int(count))
        return fail(r.m_error);
    if (count < 0 || count > f.size())
        return fail(QStringLiteral("nieprawidłowa liczba wpisów"));
    for (qint64 i = 0; i < count; ++i) {
        Entry e;
        qint64 id = 0, hadDumper = 0;
        if (!r.Int(id) || !r.Int(hadDumper))
            return fail(r.m_error);
        if (id <= 0 || id > INT_MAX)
            return fail(QStringLiteral("nieprawidłowy numer wpisu"));
        if (ids.contains(int(id)))
            return fail(QStringLiteral("numer wpisu %1 powtarza się").arg(id));
        ids.insert(int(id));
        e.id = int(id);
        e.hasData = hadDumper != 0;
        QByteArray catalogue, oid, tag, kind, schema, tablespace, tableam, owner, withOids;
        // The catalogue's and the object's oid, the name and the kind.
        if (!r.Str(catalogue) || !r.Str(oid) || !r.Str(tag) || !r.Str(kind))
            return fail(r.m_error);
        qint64 section = 0;
        if (!r.Int(section) || !r.Str(e.definition, &e.definitionNull) || !r.Str(e.drop, &e.dropNull) ||
            !r.Str(e.copy, &e.copyNull) || !r.Str(schema) || !r.Str(tablespace))
            return fail(r.m_error);
        if (version >= Version(1, 14) && !r.Str(tableam))
            return fail(r.m_error);
        if (!r.Str(owner) || !r.Str(withOids))
            return fail(r.m_error);
        // The entries it depends on, up to an absent one.
        for (;;) {
            bool none = false;
            if (!r.Str(text, &none))
                return fail(r.m_error);
            if (none)
                break;
        }
        // Where its data lies: a flag and the offset.
        int flag = 0;
        if (!r.Byte(flag))
            return fail(r.m_error);
        if (flag < 1 || flag > 3)
            return fail(QStringLiteral("nieprawidłowy znacznik położenia danych"));
        for (int b = 0; b < offSize; ++b)
            if (!r.Byte(flag))
                return fail(r.m_error);
        e.catalogue = QString::fromUtf8(catalogue);
        e.oid = QString::fromUtf8(oid);
        e.kind = QString::fromUtf8(kind);
        e.schema = QString::fromUtf8(schema);
        e.name = QString::fromUtf8(tag);
        e.tablespace = QString::fromUtf8(tablespace);
        e.tableam = QString::fromUtf8(tableam);
        e.owner = QString::fromUtf8(owner);
        entries << e;
    }
    return true;
}

QString ListingLine(const Entry& entry)
{
    return QStringLiteral("%1; %2 %3 %4 %5 %6 %7")
        .arg(QString::number(entry.id), entry.catalogue, entry.oid, entry.kind, entry.schema.isEmpty() ? QStringLiteral("-") : entry.schema,
             entry.name, entry.owner);
}

QString Named(const Entry& entry)
{
    if (entry.schema.isEmpty() && entry.name == entry.kind)
        return entry.kind;
    return entry.kind + QLatin1Char(' ') + (entry.schema.isEmpty() ? QStringLiteral("-") : entry.schema) + QLatin1Char('.') + entry.name;
}

} // namespace ArchiveToc
