// The program's reader of pg_dump's custom format against pg_restore itself: a library's real dump,
// changed many thousands of ways (bytes of its header and table of contents, its numbers written in every
// form pg_restore reads otherwise than their bytes say, its strings' lengths, its entries doubled, moved
// and cut); whatever the reader takes must be, entry for entry and field for field, what pg_restore reads
// from the same file: its listing, and the script it writes of the entries the reader gives it by number.
#include "ArchiveTocEdit.h"
#include "backup/ArchiveToc.h"
#include "backup/PgTools.h"

#include "tests/support/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <climits>

namespace {

// pg_restore, the server's own, with the output it wrote (its errors when it failed). Ended after a minute:
// pg_restore 15 loops for ever on a compressed block with bytes after its stream's end.
bool RunRestore(const QStringList& arguments, QByteArray& out)
{
    QString text;
    std::atomic_bool cancel{false};
    QElapsedTimer clock;
    clock.start();
    const PgTools::Result r = PgTools::Run(QStringLiteral("pg_restore"), arguments, PgTarget(), &cancel,
                                           [&] { cancel = cancel || clock.elapsed() > 60000; }, &text);
    out = r.ok() ? text.toUtf8() : r.cancelled ? QByteArray("pg_restore did not end within a minute") : r.errors.toUtf8();
    return r.ok();
}

// A name as pg_restore prints it: line ends as spaces; for none, "-" where it writes one.
QByteArray Printed(const QString& text, bool isNull, bool hyphen)
{
    if (isNull)
        return hyphen ? "-" : "";
    QByteArray out = text.toUtf8();
    out.replace('\n', ' ');
    out.replace('\r', ' ');
    return out;
}

// The kinds pg_restore reads but never lists nor writes as an entry of their own (the settings it takes
// at once, the database's own entries without --create).
bool Unlisted(const ArchiveToc::Entry& e)
{
    return e.kind == QLatin1String("ENCODING") || e.kind == QLatin1String("STDSTRINGS") || e.kind == QLatin1String("SEARCHPATH") ||
           e.kind == QLatin1String("DATABASE") || e.kind == QLatin1String("DATABASE PROPERTIES");
}

// What pg_restore prints of an entry in its verbose script without the owners, before the entry's own
// statement.
QByteArray Header(const ArchiveToc::Entry& e)
{
    QByteArray h = "-- TOC entry " + QByteArray::number(e.id) + " (class " + e.catalogue.toUtf8() + " OID " + e.oid.toUtf8() + ")\n";
    if (!e.dependencies.isEmpty()) {
        h += "-- Dependencies:";
        for (const int d : e.dependencies)
            h += ' ' + QByteArray::number(d);
        h += '\n';
    }
    h += "-- " + QByteArray(e.hasData ? "Data for " : "") + "Name: " + Printed(e.name, false, false) + "; Type: " + e.kind.toUtf8() +
         "; Schema: " + Printed(e.schema, e.schemaNull, true) + "; Owner: -";
    if (!e.tablespace.isEmpty())
        h += "; Tablespace: " + Printed(e.tablespace, false, false);
    h += "\n-- Data Pos: " + QByteArray::number(e.dataOffset) + "\n--\n\n";
    return h;
}

// What may follow an entry's statement in the script before the next entry: the next entry's
// defaults (its schema too, in an archive without a search path of its own), the script's end.
bool OnlyBetweenEntries(const QByteArray& rest)
{
    static const QRegularExpression line(QStringLiteral("^(|SET default_tablespace = .*;|SET search_path = .*;|"
                                                        "SET default_table_access_method = .*;|\\\\unrestrict \\S+|-- Completed on .*|"
                                                        "-- PostgreSQL database dump complete|--)$"));
    for (const QByteArray& l : rest.split('\n'))
        if (!line.match(QString::fromUtf8(l)).hasMatch())
            return false;
    return true;
}

// A number of the archive's bytes at the position, as pg_dump writes it (sign byte, four bytes lowest first);
// false past the end.
bool IntAt(const QByteArray& bytes, qsizetype& at, qint64& value)
{
    if (at < 0 || at + 5 > bytes.size())
        return false;
    quint32 magnitude = 0;
    for (int i = 0; i < 4; ++i)
        magnitude |= quint32(static_cast<unsigned char>(bytes[at + 1 + i])) << (8 * i);
    value = bytes[at] ? -qint64(magnitude) : qint64(magnitude);
    at += 5;
    return true;
}

// The rows of a data entry as the reader places them: the chunks of the block at its offset, each a length and
// as many bytes, up to a length 0, inflated as one stream when the header gives a compression level (a zlib
// stream, as pg_dump writes it). Nothing (and false) when they cannot be had.
bool BlockRows(const QByteArray& bytes, qint64 offset, QByteArray& rows)
{
    qsizetype at = 11;
    qint64 level = 0, value = 0;
    if (!IntAt(bytes, at, level))
        return false;
    at = qsizetype(offset) + 1;
    if (!IntAt(bytes, at, value))
        return false;
    QByteArray stream;
    for (;;) {
        if (!IntAt(bytes, at, value) || value < 0 || at + value > bytes.size())
            return false;
        if (value == 0)
            break;
        stream += bytes.mid(at, value);
        at += value;
    }
    if (level == 0) {
        rows = stream;
        return true;
    }
    // qUncompress takes the size first (big-endian); a larger one only makes room.
    const quint32 room = quint32(stream.size()) * 8 + 4096;
    QByteArray sized(4, '\0');
    for (int i = 0; i < 4; ++i)
        sized[i] = char((room >> (8 * (3 - i))) & 0xFF);
    rows = qUncompress(sized + stream);
    return !rows.isEmpty() || stream.size() <= 16;
}

// Every difference between what the reader read and what pg_restore reads of the archive: its listing,
// line for line, and its verbose script of the entries the reader gives it by number (each entry's
// number, oids, dependencies, name, kind, schema, owner, tablespace, data position, definition or copy
// statement and the rows of its data block), and the drop statements it writes with --clean, in its order.
// Empty: none.
QString Differences(const QString& file, const QList<ArchiveToc::Entry>& entries, const QString& listFile)
{
    QByteArray listing;
    if (!RunRestore({QStringLiteral("--list"), file}, listing))
        return QStringLiteral("pg_restore --list failed: ") + QString::fromUtf8(listing);
    QByteArray expected;
    QByteArray ids;
    QString searchPath;
    for (const ArchiveToc::Entry& e : entries) {
        if (e.kind == QLatin1String("SEARCHPATH"))
            searchPath = QString::fromUtf8(e.definition);
        if (Unlisted(e))
            continue;
        expected += QByteArray::number(e.id) + "; " + e.catalogue.toUtf8() + ' ' + e.oid.toUtf8() + ' ' + e.kind.toUtf8() + ' ' +
                    Printed(e.schema, e.schemaNull, true) + ' ' + Printed(e.name, false, false) + ' ' + Printed(e.owner, e.ownerNull, false) +
                    '\n';
        ids += QByteArray::number(e.id) + ";\n";
    }
    QByteArray listed;
    for (const QByteArray& l : listing.split('\n'))
        if (!l.startsWith(';') && !l.isEmpty())
            listed += l + '\n';
    if (listed != expected)
        return QStringLiteral("listing:\n%1\nreader:\n%2").arg(QString::fromUtf8(listed.left(3000)), QString::fromUtf8(expected.left(3000)));
    QFile list(listFile);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(ids) != ids.size())
        return QStringLiteral("list not written");
    list.close();
    QByteArray script;
    // Without the owners, as the restore runs it (the owner is compared in the listing); with the drop
    // statements before the entries. Into a file: the rows byte for byte.
    const QString scriptFile = listFile + QStringLiteral(".sql");
    if (!RunRestore({QStringLiteral("--verbose"), QStringLiteral("--no-owner"), QStringLiteral("--clean"), QStringLiteral("--file"), scriptFile,
                     QStringLiteral("--use-list"), listFile, file},
                    script))
        return QStringLiteral("pg_restore --file failed: ") + QString::fromUtf8(script);
    QFile scriptIn(scriptFile);
    if (!scriptIn.open(QIODevice::ReadOnly))
        return QStringLiteral("script not read");
    script = scriptIn.readAll();
    const qsizetype first = script.indexOf("\n--\n-- TOC entry ");
    if (!searchPath.isEmpty() && !script.left(first).contains(searchPath.toUtf8()))
        return QStringLiteral("search path");
    // The drop statements, last entry first (a schema set between them in an archive without a search
    // path of its own).
    QByteArray drops;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (!Unlisted(*it) && !it->dropNull)
            drops += it->drop;
    QByteArray before;
    for (const QByteArray& l : script.left(first).split('\n'))
        if (!l.startsWith("SET search_path = "))
            before += l + '\n';
    if (!drops.isEmpty() && !before.contains(drops))
        return QStringLiteral("drop statements:\n%1\nreader:\n%2").arg(QString::fromUtf8(before.right(1500)), QString::fromUtf8(drops.right(1500)));
    QFile archiveFile(file);
    if (!archiveFile.open(QIODevice::ReadOnly))
        return QStringLiteral("archive not read");
    const QByteArray bytes = archiveFile.readAll();
    // The script cut at every entry's header: one for each entry the reader gave it, by number.
    QHash<int, QByteArray> chunks;
    QByteArray rest = first < 0 ? QByteArray() : script.mid(first + 4);
    static const QRegularExpression head(QStringLiteral("^-- TOC entry (\\d+) "));
    while (!rest.isEmpty()) {
        // (Rows that do not end a line, as a block's bytes may, run on into the next header.)
        const qsizetype next = rest.indexOf("--\n-- TOC entry ", 1);
        const QByteArray chunk = next < 0 ? rest : rest.left(next);
        rest = next < 0 ? QByteArray() : rest.mid(next + 3);
        const QRegularExpressionMatch m = head.match(QString::fromUtf8(chunk.left(40)));
        if (!m.hasMatch())
            return QStringLiteral("script: %1").arg(QString::fromUtf8(chunk.left(200)));
        const int id = m.captured(1).toInt();
        if (chunks.contains(id))
            return QStringLiteral("entry %1 written twice").arg(id);
        chunks.insert(id, chunk);
    }
    for (const ArchiveToc::Entry& e : entries) {
        if (Unlisted(e))
            continue;
        const QByteArray chunk = chunks.take(e.id);
        const QByteArray header = Header(e);
        if (!chunk.startsWith(header))
            return QStringLiteral("entry %1:\n%2\nreader:\n%3").arg(QString::number(e.id), QString::fromUtf8(chunk.left(600)), QString::fromUtf8(header));
        QByteArray body = chunk.mid(header.size());
        if (e.hasData) {
            if (!body.startsWith(e.copy))
                return QStringLiteral("copy statement of entry %1").arg(e.id);
            if (e.kind != QLatin1String("TABLE DATA"))
                continue;
            // Its rows (with their end mark, as pg_dump writes them) as the reader places its block.
            QByteArray expected;
            if (!BlockRows(bytes, e.dataOffset, expected))
                return QStringLiteral("rows of entry %1 not read from its block").arg(e.id);
            const QByteArray printed = body.mid(e.copy.size());
            if (!printed.startsWith(expected) || !OnlyBetweenEntries(printed.mid(expected.size())))
                return QStringLiteral("rows of entry %1:\n%2\nreader's block:\n%3")
                    .arg(QString::number(e.id), QString::fromUtf8(printed.left(600)), QString::fromUtf8(expected.left(600)));
            continue;
        }
        const QByteArray statement = e.definition.isEmpty() ? QByteArray() : e.definition + "\n\n";
        if (!body.startsWith(statement) || !OnlyBetweenEntries(body.mid(statement.size())))
            return QStringLiteral("statement of entry %1:\n%2\nreader:\n%3")
                .arg(QString::number(e.id), QString::fromUtf8(body.left(600)), QString::fromUtf8(e.definition.left(600)));
    }
    if (!chunks.isEmpty())
        return QStringLiteral("entries the reader does not have: %1").arg(chunks.size());
    return QString();
}

// An int as pg_dump writes it: the sign, the magnitude's four bytes, lowest first.
QByteArray IntBytes(int sign, quint32 magnitude)
{
    QByteArray b(1, char(sign));
    for (int i = 0; i < 4; ++i)
        b += char((magnitude >> (8 * i)) & 0xFF);
    return b;
}

} // namespace

class TestArchiveToc : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_dump;
    QString m_plain; // the same library dumped without compression (pg_dump -Z 0)

private slots:
    void initTestCase()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        QVERIFY(m_dir.isValid());
        // A library as the program makes it, with rows, dumped as a backup dumps it.
        TestDb::Fresh library(TestDb::Kind::Main, QStringLiteral("toc_src"));
        QVERIFY(library.ok());
        QVERIFY(library.exec(QStringLiteral("INSERT INTO OPACUSR SELECT g, g, 'Zażółć gęślą jaźń ' || g, 0, 0 FROM generate_series(1, 50) g")));
        m_dump = m_dir.filePath(QStringLiteral("library.bak"));
        const PgTools::Result dumped = ArchiveTocEdit::Dump(library.name(), m_dump);
        QVERIFY2(dumped.ok(), qPrintable(dumped.errors));
        m_plain = m_dir.filePath(QStringLiteral("plain.bak"));
        PgTarget t;
        t.host = qEnvironmentVariable("PGHOST");
        t.port = qEnvironmentVariable("PGPORT");
        t.user = qEnvironmentVariable("PGUSER");
        t.password = qEnvironmentVariable("PGPASSWORD");
        const PgTools::Result plain =
            PgTools::Run(QStringLiteral("pg_dump"),
                         {QStringLiteral("--format=custom"), QStringLiteral("--compress=0"), QStringLiteral("--file"), m_plain, library.name()}, t);
        QVERIFY2(plain.ok(), qPrintable(plain.errors));
    }

    // The dump as pg_dump wrote it reads alike in both: the oracle's own check.
    void dumpReadAlike()
    {
        for (const QString& dump : {m_dump, m_plain}) {
            QList<ArchiveToc::Entry> entries;
            QString error;
            QVERIFY2(ArchiveToc::Read(dump, entries, &error), qPrintable(error));
            QVERIFY(entries.size() > 100);
            const QString differences = Differences(dump, entries, m_dir.filePath(QStringLiteral("all.lst")));
            QVERIFY2(differences.isEmpty(), qPrintable(differences));
        }
    }

    // The forms of a number (here an entry's number, pg_dump's "1" of the citext extension's comment
    // rewritten) and what pg_restore reads of each: the reader takes only the forms pg_dump writes, and
    // then reads what pg_restore lists.
    void integerForms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("restoreReads"); // the number pg_restore lists for the entry
        // The rule that refuses it: the form pg_dump writes a number in (each of the form's parts is a row
        // of its own, which the value's range alone would refuse otherwise), or the entry number's range.
        QTest::addColumn<QString>("reason");
        const QString form = QStringLiteral("nie jest zapisana tak, jak zapisuje ją pg_dump");
        const QString range = QStringLiteral("nieprawidłowa wartość numer wpisu");
        // A number no other entry of the dump has.
        const quint32 n = 1000007;
        QTest::newRow("plain") << IntBytes(0, n) << true << int(n) << QString();
        QTest::newRow("large") << IntBytes(0, 0xFFFFF) << true << 0xFFFFF << QString();
        QTest::newRow("sign 2") << IntBytes(2, n) << false << -int(n) << form;
        QTest::newRow("sign 255") << IntBytes(255, n) << false << -int(n) << form;
        // pg_restore adds the bytes into an int: a magnitude of 2^32 - n is -n, negated n; the program's
        // earlier reader took it for -(2^32 - n).
        QTest::newRow("negative past 2^31") << IntBytes(1, quint32(0x100000000LL - n)) << false << int(n) << form;
        QTest::newRow("positive past 2^31") << IntBytes(0, 0x80000000u | n) << false << int(qint64(0x80000000u | n) - 0x100000000LL) << form;
        QTest::newRow("negative zero") << IntBytes(1, 0) << false << 0 << form;
        QTest::newRow("zero") << IntBytes(0, 0) << false << 0 << range;
        QTest::newRow("negative") << IntBytes(1, n) << false << -int(n) << range;
    }

    void integerForms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        QFETCH(int, restoreReads);
        QFETCH(QString, reason);
        ArchiveTocEdit::Archive archive;
        QVERIFY(archive.Load(m_dump));
        const ArchiveTocEdit::Entry* comment = archive.Find("COMMENT", "EXTENSION citext");
        QVERIFY(comment);
        // The first number of that value is the entry's own (no earlier field holds one so large).
        qsizetype at = -1;
        for (const ArchiveTocEdit::Archive::Field& f : archive.fields)
            if (at < 0 && !f.length && f.value == comment->id)
                at = f.at;
        QVERIFY(at > 0);
        QByteArray mutant = archive.Original();
        mutant.replace(at, 5, bytes);
        const QString file = m_dir.filePath(QStringLiteral("form.bak"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(mutant) == mutant.size());
        out.close();
        QList<ArchiveToc::Entry> entries;
        QString error;
        QCOMPARE(ArchiveToc::Read(file, entries, &error), taken);
        QByteArray listing;
        // pg_restore refuses an entry number of 0 or less itself.
        const bool listed = RunRestore({QStringLiteral("--list"), file}, listing);
        QCOMPARE(listed, restoreReads > 0);
        if (listed) {
            const QByteArray line = QByteArray::number(restoreReads) + "; ";
            QVERIFY2(listing.contains("\n" + line) && listing.contains("COMMENT - EXTENSION citext"), listing.constData());
        }
        if (taken) {
            const auto it = std::find_if(entries.cbegin(), entries.cend(),
                                         [](const ArchiveToc::Entry& e) { return e.name == QLatin1String("EXTENSION citext"); });
            QVERIFY(it != entries.cend());
            QCOMPARE(it->id, restoreReads);
            const QString differences = Differences(file, entries, m_dir.filePath(QStringLiteral("form.lst")));
            QVERIFY2(differences.isEmpty(), qPrintable(differences));
        } else {
            QVERIFY2(error.contains(reason), qPrintable(error));
        }
    }

    // Where the reader is stricter than pg_restore's listing: an archive pg_restore lists but would not
    // restore as the reader reads it is refused by the reader with its own reason, before pg_restore
    // runs. Two entries with data at one offset (pg_restore would stop at the second's block with
    // "unexpected block ID"), bytes after the last data block (never written by pg_dump), and an entry
    // whose data would begin at the end of the file: the entry is named, not the file's end.
    void stricterThanRestore_data()
    {
        QTest::addColumn<int>("mutation");
        QTest::addColumn<QString>("reason");
        QTest::newRow("second entry's data at the first's offset") << 0 << QStringLiteral("wskazują te same dane");
        QTest::newRow("first entry's data at the second's offset") << 1 << QStringLiteral("wskazują te same dane");
        QTest::newRow("an empty chunk after the last block") << 2 << QStringLiteral("bajty, których pg_dump nie zapisuje");
        QTest::newRow("one byte after the last block") << 3 << QStringLiteral("bajty, których pg_dump nie zapisuje");
        QTest::newRow("last entry's data at the file's end") << 4 << QStringLiteral("nieprawidłowy znacznik położenia danych");
    }

    void stricterThanRestore()
    {
        QFETCH(int, mutation);
        QFETCH(QString, reason);
        ArchiveTocEdit::Archive archive;
        QVERIFY(archive.Load(m_dump));
        QList<const ArchiveTocEdit::Entry*> withData;
        for (const ArchiveTocEdit::Entry& e : archive.entries)
            if (e.offsetFlag == 2)
                withData << &e;
        QVERIFY(withData.size() >= 2);
        QByteArray mutant = archive.Original();
        const auto setOffset = [&mutant](const ArchiveTocEdit::Entry& e, qint64 offset) {
            for (int b = 0; b < 8; ++b)
                mutant[e.offsetAt + 1 + b] = char((offset >> (8 * b)) & 0xFF);
        };
        QString names;
        switch (mutation) {
        case 0:
            setOffset(*withData[1], withData[0]->offset);
            names = QStringLiteral("wpisy %1 i %2").arg(QString::number(withData[0]->id), QString::number(withData[1]->id));
            break;
        case 1:
            setOffset(*withData[0], withData[1]->offset);
            names = QStringLiteral("wpisy %1 i %2").arg(QString::number(withData[0]->id), QString::number(withData[1]->id));
            break;
        case 4:
            setOffset(*withData.last(), mutant.size());
            names = QStringLiteral("we wpisie %1").arg(withData.last()->id);
            break;
        case 2: mutant += IntBytes(0, 0); break;
        default: mutant += char(0); break;
        }
        const QString file = m_dir.filePath(QStringLiteral("stricter.bak"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(mutant) == mutant.size());
        out.close();
        // pg_restore lists it: only the reader stands between the archive and pg_restore's run.
        QByteArray listing;
        QVERIFY2(RunRestore({QStringLiteral("--list"), file}, listing), listing.constData());
        QList<ArchiveToc::Entry> entries;
        QString error;
        QVERIFY(!ArchiveToc::Read(file, entries, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.contains(names), qPrintable(error));
        QVERIFY(entries.isEmpty());
    }

    // A compressed block whose stream is followed, inside its chunks, by more bytes (one, a second
    // stream, the chunk's own bytes again), the offsets of the blocks after it moved: the reader refuses
    // it as such, at once (pg_restore 15 loops for ever on it, so it is not asked). Each block's last
    // chunk in turn.
    void bytesAfterACompressedStream()
    {
        ArchiveTocEdit::Archive source;
        QVERIFY(source.Load(m_dump));
        const QByteArray bytes = source.Original();
        const QList<ArchiveTocEdit::Archive::Field>& blockFields = source.blockFields;
        QList<const ArchiveTocEdit::Entry*> withData;
        for (const ArchiveTocEdit::Entry& e : source.entries)
            if (e.offsetFlag == 2)
                withData << &e;
        int tried = 0;
        for (qsizetype i = 0; i + 1 < blockFields.size(); ++i) {
            const ArchiveTocEdit::Archive::Field& f = blockFields[i];
            const ArchiveTocEdit::Archive::Field& next = blockFields[i + 1];
            // A block's last chunk: the length 0 that ends the block follows its bytes.
            if (!f.length || f.value <= 0 || !next.length || next.value != 0 || next.at != f.at + 5 + f.value)
                continue;
            const QByteArray chunk = bytes.mid(f.at + 5, f.value);
            for (const QByteArray& extra : {QByteArray(1, '\0'), chunk}) {
                const qint64 n = f.value + extra.size();
                QByteArray mutant = bytes.left(f.at) + IntBytes(0, quint32(n)) + chunk + extra + bytes.mid(f.at + 5 + f.value);
                for (const ArchiveTocEdit::Entry* e : std::as_const(withData))
                    if (e->offset > f.at)
                        for (int b = 0; b < 8; ++b)
                            mutant[e->offsetAt + 1 + b] = char(((e->offset + extra.size()) >> (8 * b)) & 0xFF);
                QElapsedTimer clock;
                clock.start();
                QList<ArchiveToc::Entry> entries;
                QString error;
                QVERIFY(!ArchiveToc::ReadBytes(mutant, entries, &error));
                QVERIFY2(error.contains(QStringLiteral("mają bajty po swoim końcu")), qPrintable(error));
                QVERIFY(entries.isEmpty());
                QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
                ++tried;
            }
        }
        QVERIFY(tried >= 4);
    }

    // A row of one byte repeated many millions of times (a school's note filled by a stuck key): pg_dump
    // packs it a thousand to one, so each step of the reader gives much more than it takes. The archive is
    // read whole, the row where pg_restore finds it.
    void highlyCompressibleEntryIsReadWhole()
    {
        TestDb::Fresh library(TestDb::Kind::Main, QStringLiteral("toc_run"));
        QVERIFY(library.ok());
        QVERIFY(library.exec(QStringLiteral("INSERT INTO HASLA_OS (HOS_TEKST, HOS_DANE) VALUES ('Hasło', repeat('x', 4000000))")));
        const QString dump = m_dir.filePath(QStringLiteral("run.bak"));
        const PgTools::Result dumped = ArchiveTocEdit::Dump(library.name(), dump);
        QVERIFY2(dumped.ok(), qPrintable(dumped.errors));
        QVERIFY(QFileInfo(dump).size() < 400000);
        QList<ArchiveToc::Entry> entries;
        QString error;
        QVERIFY2(ArchiveToc::Read(dump, entries, &error), qPrintable(error));
        QFile in(dump);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QByteArray rows;
        for (const ArchiveToc::Entry& e : std::as_const(entries))
            if (e.kind == QLatin1String("TABLE DATA") && e.name.compare(QLatin1String("hasla_os"), Qt::CaseInsensitive) == 0)
                QVERIFY(BlockRows(bytes, e.dataOffset, rows));
        QVERIFY2(rows.contains("\tHasło\t" + QByteArray(4000000, 'x') + '\t'), qPrintable(QString::fromUtf8(rows.left(200))));
        const QString differences = Differences(dump, entries, m_dir.filePath(QStringLiteral("run.lst")));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.left(2000)));
        QFile::remove(dump);
    }

    // Thousands of mutants of the dump (a fixed seed): whatever the reader takes, pg_restore reads alike.
    void mutantsReadAlike()
    {
        ArchiveTocEdit::Archive archive;
        QVERIFY(archive.Load(m_dump));
        const QByteArray original = archive.Original();
        const qsizetype tocEnd = archive.TocEnd();
        QRandomGenerator random(145);
        const QString file = m_dir.filePath(QStringLiteral("mutant.bak"));
        const QString listFile = m_dir.filePath(QStringLiteral("mutant.lst"));
        int taken = 0, total = 0;
        QHash<QString, int> takenBy;
        auto check = [&](const QString& how, const QByteArray& mutant) {
            ++total;
            QList<ArchiveToc::Entry> entries;
            if (!ArchiveToc::ReadBytes(mutant, entries))
                return true;
            ++taken;
            ++takenBy[how];
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(mutant) != mutant.size())
                return false;
            out.close();
            const QString differences = Differences(file, entries, listFile);
            if (differences.isEmpty())
                return true;
            QFile::copy(file, m_dir.filePath(QStringLiteral("failed-%1.bak").arg(total)));
            qWarning("%s mutant %d read otherwise by pg_restore: %s", qPrintable(how), total, qPrintable(differences));
            return false;
        };
        // Bytes of the header and the table of contents changed at random.
        for (int i = 0; i < 500; ++i) {
            QByteArray mutant = original;
            const int changes = 1 + random.bounded(3);
            for (int c = 0; c < changes; ++c)
                mutant[random.bounded(int(tocEnd))] = char(random.bounded(256));
            QVERIFY(check(QStringLiteral("bytes"), mutant));
        }
        // A number or a length rewritten in a form pg_restore reads otherwise than its bytes say, or in
        // another plain form.
        const QList<ArchiveTocEdit::Archive::Field>& fields = archive.fields;
        for (int i = 0; i < 1500; ++i) {
            const ArchiveTocEdit::Archive::Field& f = fields[random.bounded(int(fields.size()))];
            const qint64 v = f.value;
            const quint32 magnitude = quint32(v < 0 ? -v : v);
            QByteArray form;
            switch (random.bounded(6)) {
            case 0: form = IntBytes(2 + random.bounded(254), magnitude); break;
            case 1: form = IntBytes(v < 0 ? 0 : 1, quint32(0x100000000LL - qint64(magnitude))); break;
            case 2: form = IntBytes(v < 0 ? 1 : 0, magnitude | 0x80000000u); break;
            case 3: form = IntBytes(1, 0); break;
            case 4: form = IntBytes(random.bounded(2), quint32(random.generate())); break;
            default: form = IntBytes(v < 0 ? 1 : 0, magnitude + 1 + random.bounded(3)); break;
            }
            QByteArray mutant = original;
            mutant.replace(f.at, 5, form);
            QVERIFY(check(QStringLiteral("number"), mutant));
        }
        // Strings lengthened and shortened, made absent.
        QList<ArchiveTocEdit::Archive::Field> lengths;
        for (const ArchiveTocEdit::Archive::Field& f : fields)
            if (f.length)
                lengths << f;
        for (int i = 0; i < 700; ++i) {
            const ArchiveTocEdit::Archive::Field& f = lengths[random.bounded(int(lengths.size()))];
            qint64 length = f.value + (random.bounded(2) ? 1 : -1) * (1 + random.bounded(4));
            if (random.bounded(8) == 0)
                length = -1 - random.bounded(2);
            QByteArray mutant = original;
            mutant.replace(f.at, 5, IntBytes(length < 0 ? 1 : 0, quint32(length < 0 ? -length : length)));
            QVERIFY(check(QStringLiteral("length"), mutant));
        }
        // Entries doubled (with their own number or another's), moved, cut, and given another's number.
        for (int i = 0; i < 160; ++i) {
            ArchiveTocEdit::Archive edited;
            QVERIFY(edited.Load(m_dump));
            QList<ArchiveTocEdit::Entry>& list = edited.entries;
            const int a = random.bounded(int(list.size()));
            const int b = random.bounded(int(list.size()));
            switch (random.bounded(4)) {
            case 0: {
                ArchiveTocEdit::Entry copy = list[a];
                if (random.bounded(2))
                    copy.id = edited.MaxId() + 1;
                list.insert(b, copy);
                break;
            }
            case 1: list.move(a, b); break;
            case 2: list.removeAt(a); break;
            default: list[a].id = list[b].id; break;
            }
            QVERIFY(check(QStringLiteral("entries"), edited.Bytes()));
        }
        // The data blocks as pg_restore finds them, where an entry's offset points, in the dump as written
        // (compressed) and in one written without compression: a block's kind, its entry's number, a chunk's
        // length or a large object's oid rewritten; an entry's flag and offset changed (no offset, an offset 0,
        // at the table of contents' end, at or past the file's end, another block's, a few bytes off); two
        // entries' blocks swapped (their numbers with them or not); a chunk split in two (the blocks after it
        // moved, as pg_dump may frame them); the header's compression level changed; the file cut or
        // lengthened.
        for (const QString& dump : {m_dump, m_plain}) {
            ArchiveTocEdit::Archive source;
            QVERIFY(source.Load(dump));
            const QByteArray bytes = source.Original();
            const QList<ArchiveTocEdit::Archive::Field>& blockFields = source.blockFields;
            QList<const ArchiveTocEdit::Entry*> withData;
            for (const ArchiveTocEdit::Entry& e : source.entries)
                if (e.offsetFlag == 2)
                    withData << &e;
            QList<ArchiveTocEdit::Archive::Field> chunkLengths;
            for (const ArchiveTocEdit::Archive::Field& f : blockFields)
                if (f.length && f.value > 1)
                    chunkLengths << f;
            QVERIFY(!blockFields.isEmpty() && withData.size() >= 2 && !chunkLengths.isEmpty());
            const auto setOffset = [](QByteArray& mutant, const ArchiveTocEdit::Entry& e, qint64 offset) {
                for (int b = 0; b < 8; ++b)
                    mutant[e.offsetAt + 1 + b] = char((offset >> (8 * b)) & 0xFF);
            };
            for (int i = 0; i < 200; ++i) {
                QByteArray mutant = bytes;
                switch (random.bounded(8)) {
                case 0: mutant[source.blockKinds[random.bounded(int(source.blockKinds.size()))]] = char(random.bounded(5)); break;
                case 1: {
                    const ArchiveTocEdit::Archive::Field& f = blockFields[random.bounded(int(blockFields.size()))];
                    const qint64 v = f.value + (random.bounded(2) ? 1 : -1) * (1 + random.bounded(4));
                    const quint32 magnitude = quint32(v < 0 ? -v : v);
                    mutant.replace(f.at, 5, random.bounded(4) ? IntBytes(v < 0 ? 1 : 0, magnitude) : IntBytes(1 + random.bounded(2), quint32(f.value)));
                    break;
                }
                case 2: {
                    const ArchiveTocEdit::Entry& e = random.bounded(4) ? *withData[random.bounded(int(withData.size()))]
                                                                       : source.entries[random.bounded(int(source.entries.size()))];
                    const qint64 offsets[] = {0, qint64(source.TocEnd()), qint64(bytes.size()), qint64(bytes.size()) + 1 + random.bounded(9),
                                              withData[random.bounded(int(withData.size()))]->offset, e.offset + random.bounded(9) - 4,
                                              e.offset, qint64(1) << 62 | e.offset};
                    mutant[e.offsetAt] = char(random.bounded(3) ? e.offsetFlag : 1 + random.bounded(3));
                    setOffset(mutant, e, offsets[random.bounded(int(std::size(offsets)))]);
                    break;
                }
                case 3: {
                    // Two entries' blocks swapped; half the time each block's number is the other's too.
                    const ArchiveTocEdit::Entry& a = *withData[random.bounded(int(withData.size()))];
                    const ArchiveTocEdit::Entry& b = *withData[random.bounded(int(withData.size()))];
                    setOffset(mutant, a, b.offset);
                    setOffset(mutant, b, a.offset);
                    if (random.bounded(2)) {
                        mutant.replace(a.offset + 1, 5, IntBytes(0, quint32(b.id)));
                        mutant.replace(b.offset + 1, 5, IntBytes(0, quint32(a.id)));
                    }
                    break;
                }
                case 4:
                case 5: {
                    // A chunk of n bytes written as two (k and n - k); or a byte less or more at its end, its
                    // length with it; or its length alone off by one.
                    const ArchiveTocEdit::Archive::Field& f = chunkLengths[random.bounded(int(chunkLengths.size()))];
                    const qint64 n = f.value;
                    const qint64 k = 1 + random.bounded(int(n - 1));
                    int grows = 0;
                    switch (random.bounded(4)) {
                    case 0:
                    case 1:
                        grows = 5;
                        mutant = bytes.left(f.at) + IntBytes(0, quint32(k)) + bytes.mid(f.at + 5, k) + IntBytes(0, quint32(n - k)) + bytes.mid(f.at + 5 + k);
                        break;
                    case 2:
                        grows = random.bounded(2) ? 1 : -1;
                        mutant = bytes.left(f.at) + IntBytes(0, quint32(n + grows)) + bytes.mid(f.at + 5, n + qMin(grows, 0)) +
                                 (grows > 0 ? QByteArray(1, char(random.bounded(256))) : QByteArray()) + bytes.mid(f.at + 5 + n);
                        break;
                    default: mutant.replace(f.at, 5, IntBytes(0, quint32(n + (random.bounded(2) ? 1 : -1)))); break;
                    }
                    for (const ArchiveTocEdit::Entry* e : std::as_const(withData))
                        if (e->offset > f.at)
                            setOffset(mutant, *e, e->offset + grows);
                    break;
                }
                case 6:
                    // The compression level: none, or another.
                    mutant.replace(11, 5, IntBytes(0, quint32(random.bounded(2) ? 0 : 1 + random.bounded(9))));
                    break;
                default:
                    if (random.bounded(2))
                        mutant.chop(1 + random.bounded(8));
                    else
                        mutant += IntBytes(0, random.bounded(2) ? 0 : quint32(random.bounded(100)));
                    break;
                }
                QVERIFY(check(QStringLiteral("data"), mutant));
            }
        }
        // The dump written as an earlier version (1.12 and 1.13 have no access method field) or only marked
        // as one, a version pg_restore does not read (1.11 and 1.15), a revision; then as often a number,
        // a length or a byte of its header and table of contents changed.
        for (int i = 0; i < 150; ++i) {
            ArchiveTocEdit::Archive edited;
            QVERIFY(edited.Load(m_dump));
            edited.minor = 12 + random.bounded(3);
            QByteArray mutant = edited.Bytes();
            const qsizetype end = tocEnd + mutant.size() - original.size();
            if (random.bounded(4) == 0)
                mutant[6] = char(11 + random.bounded(5));
            if (random.bounded(6) == 0)
                mutant[7] = char(1 + random.bounded(255));
            if (random.bounded(2))
                for (int c = 1 + random.bounded(2); c > 0; --c)
                    mutant[random.bounded(int(end))] = char(random.bounded(256));
            QVERIFY(check(QStringLiteral("versions"), mutant));
        }
        qInfo("%d mutants, %d taken by the reader and read alike by pg_restore (bytes %d, numbers %d, lengths %d, entries %d, data %d, "
              "versions %d)",
              total, taken, takenBy.value(QStringLiteral("bytes")), takenBy.value(QStringLiteral("number")),
              takenBy.value(QStringLiteral("length")), takenBy.value(QStringLiteral("entries")), takenBy.value(QStringLiteral("data")),
              takenBy.value(QStringLiteral("versions")));
        // The comparison ran on many, of every kind: what is refused proves nothing of it.
        QVERIFY(taken > 120);
        QVERIFY(takenBy.value(QStringLiteral("data")) > 20 && takenBy.value(QStringLiteral("versions")) > 20);
    }
};

QTEST_GUILESS_MAIN(TestArchiveToc)
#include "tst_archive_toc.moc"
