#pragma once
// A dump of pg_dump's custom format (archive version 1.14, as the server's pg_dump writes it) read into its
// header, its table of contents and its data, so that a test can change, add or remove entries of the
// table of contents and write the dump again (as 1.14, or as an earlier version without the access method
// field): the data follows as it was, the offsets of its blocks moved by what the table of contents grew
// or shrank. Such a dump of a test database is made by Dump.

#include "backup/PgTools.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>

namespace ArchiveTocEdit {

using Text = std::optional<QByteArray>; // no value: the archive's "no string"

struct Entry {
    qint64 id = 0;
    qint64 hadDumper = 0;
    Text catalogue, oid, tag, kind;
    qint64 section = 0;
    Text definition, drop, copy, schema, tablespace, tableam, owner, withOids;
    QList<QByteArray> dependencies;
    int offsetFlag = 0; // 2: the data's offset is set
    qint64 offset = 0;
    qsizetype offsetAt = 0; // where the flag lies in the bytes as loaded
};

class Archive {
public:
    bool Load(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        m_bytes = f.readAll();
        m_at = 0;
        entries.clear();
        fields.clear();
        blockFields.clear();
        blockKinds.clear();
        // The magic, the version (1.14), the sizes of integers (4) and offsets (8), the format (custom).
        if (!m_bytes.startsWith("PGDMP") || m_bytes.size() < 11 || m_bytes.mid(5, 6) != QByteArray("\x01\x0e\x00\x04\x08\x01", 6))
            return false;
        m_at = 11;
        qint64 ignored = 0;
        Text text;
        for (int i = 0; i < 8; ++i) // compression, the time of the dump
            if (!Int(ignored))
                return false;
        for (int i = 0; i < 3; ++i) // the database's name, the two versions
            if (!Str(text))
                return false;
        m_head = m_bytes.left(m_at);
        qint64 count = 0;
        if (!Int(count))
            return false;
        for (qint64 i = 0; i < count; ++i) {
            Entry e;
            if (!Int(e.id) || !Int(e.hadDumper) || !Str(e.catalogue) || !Str(e.oid) || !Str(e.tag) || !Str(e.kind) || !Int(e.section) ||
                !Str(e.definition) || !Str(e.drop) || !Str(e.copy) || !Str(e.schema) || !Str(e.tablespace) || !Str(e.tableam) ||
                !Str(e.owner) || !Str(e.withOids))
                return false;
            for (;;) {
                Text dependency;
                if (!Str(dependency))
                    return false;
                if (!dependency)
                    break;
                e.dependencies << *dependency;
            }
            if (m_at + 9 > m_bytes.size())
                return false;
            e.offsetAt = m_at;
            e.offsetFlag = static_cast<unsigned char>(m_bytes[m_at]);
            e.offset = 0;
            for (int b = 0; b < 8; ++b)
                e.offset |= qint64(static_cast<unsigned char>(m_bytes[m_at + 1 + b])) << (8 * b);
            m_at += 9;
            entries << e;
        }
        m_tocEnd = m_at;
        // The data blocks, one after another as pg_dump writes them: a block's kind (a byte) and entry
        // number, then its chunks (a length and as many bytes) up to a length 0; a block of large objects
        // has an oid before each object's chunks, up to an oid 0.
        const qsizetype tocFields = fields.size();
        QList<qint64> offsets;
        for (const Entry& e : entries)
            if (e.offsetFlag == 2)
                offsets << e.offset;
        std::sort(offsets.begin(), offsets.end());
        for (const qint64 offset : std::as_const(offsets)) {
            if (offset != m_at || m_at >= m_bytes.size())
                return false;
            const bool largeObjects = m_bytes[m_at] == 3;
            blockKinds << m_at++;
            qint64 value = 0;
            if (!Int(value))
                return false;
            for (;;) {
                if (largeObjects) {
                    if (!Int(value))
                        return false;
                    if (value == 0)
                        break;
                }
                for (;;) {
                    if (!Int(value, true))
                        return false;
                    if (value == 0)
                        break;
                    m_at += value;
                }
                if (!largeObjects)
                    break;
            }
        }
        blockFields = fields.mid(tocFields);
        fields.resize(tocFields);
        return m_at == m_bytes.size();
    }

    bool Save(const QString& path) const
    {
        const QByteArray all = Bytes();
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return f.write(all) == all.size();
    }

    // The archive's bytes as Save writes them.
    QByteArray Bytes() const
    {
        // The offsets take eight bytes whatever they hold: they are written once the size is known.
        QByteArray toc;
        QList<qsizetype> offsetAt;
        WriteInt(toc, entries.size());
        for (const Entry& e : entries) {
            WriteInt(toc, e.id);
            WriteInt(toc, e.hadDumper);
            for (const Text* t : {&e.catalogue, &e.oid, &e.tag, &e.kind})
                WriteStr(toc, *t);
            WriteInt(toc, e.section);
            for (const Text* t : {&e.definition, &e.drop, &e.copy, &e.schema, &e.tablespace, &e.tableam, &e.owner, &e.withOids})
                if (t != &e.tableam || minor >= 14)
                    WriteStr(toc, *t);
            for (const QByteArray& d : e.dependencies)
                WriteStr(toc, d);
            WriteStr(toc, std::nullopt);
            toc += char(e.offsetFlag);
            offsetAt << toc.size();
            toc += QByteArray(8, '\0');
        }
        // The data blocks move with the end of the table of contents.
        QByteArray head = m_head;
        head[6] = char(minor);
        const qint64 delta = (head.size() + toc.size()) - m_tocEnd;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const qint64 offset = e.offsetFlag == 2 ? e.offset + delta : e.offset;
            for (int b = 0; b < 8; ++b)
                toc[offsetAt[i] + b] = char((offset >> (8 * b)) & 0xFF);
        }
        return head + toc + m_bytes.mid(m_tocEnd);
    }

    // The first entry of the kind and name given (nullptr: none).
    Entry* Find(const QByteArray& kind, const QByteArray& tag)
    {
        for (Entry& e : entries)
            if (e.kind == kind && e.tag == tag)
                return &e;
        return nullptr;
    }
    qint64 MaxId() const
    {
        qint64 max = 0;
        for (const Entry& e : entries)
            max = std::max(max, e.id);
        return max;
    }

    QList<Entry> entries;
    // The format's minor version Bytes writes (12 and 13 have no access method field).
    int minor = 14;

    // Every number of the header and the table of contents as loaded (a string's length too): where its
    // five bytes start, and its value.
    struct Field {
        qsizetype at = 0;
        bool length = false;
        qint64 value = 0;
    };
    QList<Field> fields;
    // The numbers of the data blocks' framing (each block's entry number, its chunks' lengths, the oids of
    // large objects), and where each block's kind byte lies.
    QList<Field> blockFields;
    QList<qsizetype> blockKinds;
    // The bytes as loaded, and where the table of contents ends (the data blocks begin).
    const QByteArray& Original() const { return m_bytes; }
    qsizetype TocEnd() const { return m_tocEnd; }

private:
    bool Int(qint64& value, bool length = false)
    {
        if (m_at + 5 > m_bytes.size())
            return false;
        fields << Field{m_at, length, 0};
        const bool negative = m_bytes[m_at] != 0;
        value = 0;
        for (int b = 0; b < 4; ++b)
            value |= qint64(static_cast<unsigned char>(m_bytes[m_at + 1 + b])) << (8 * b);
        if (negative)
            value = -value;
        fields.last().value = value;
        m_at += 5;
        return true;
    }
    bool Str(Text& text)
    {
        qint64 length = 0;
        if (!Int(length, true))
            return false;
        if (length < 0) {
            text.reset();
            return true;
        }
        if (m_at + length > m_bytes.size())
            return false;
        text = m_bytes.mid(m_at, length);
        m_at += length;
        return true;
    }
    static void WriteInt(QByteArray& out, qint64 value)
    {
        out += char(value < 0 ? 1 : 0);
        const quint32 magnitude = quint32(value < 0 ? -value : value);
        for (int b = 0; b < 4; ++b)
            out += char((magnitude >> (8 * b)) & 0xFF);
    }
    static void WriteStr(QByteArray& out, const Text& text)
    {
        if (!text) {
            WriteInt(out, -1);
            return;
        }
        WriteInt(out, text->size());
        out += *text;
    }

    QByteArray m_bytes, m_head;
    qsizetype m_at = 0;
    qsizetype m_tocEnd = 0;
};

// The dump of a database of the test cluster in the custom format, made with the superuser's login (the
// server and the login as the environment gives them).
inline PgTools::Result Dump(const QString& database, const QString& file)
{
    PgTarget t;
    t.host = qEnvironmentVariable("PGHOST");
    t.port = qEnvironmentVariable("PGPORT");
    t.user = qEnvironmentVariable("PGUSER");
    t.password = qEnvironmentVariable("PGPASSWORD");
    t.database = database;
    return PgTools::Dump(t, file);
}

} // namespace ArchiveTocEdit
