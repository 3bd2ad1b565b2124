#pragma once
// The table of contents of a dump in pg_dump's custom format, read as pg_restore reads it: for every entry
// its number, kind, schema and name and the three statements it carries (the definition, the drop and the
// copy statement that starts its rows), and whether rows follow it. pg_restore runs a data entry's copy
// statement as it stands, and runs the rows of a data entry without one as statements: what the restore
// lets through is decided on these fields, never on a listing of them.
//
// Every number and string is read as pg_restore reads it (a number into a 32-bit integer, a string up to
// its first NUL), and only in the forms pg_dump writes them: whatever pg_restore could read otherwise than
// the program (a number whose magnitude does not fit, a sign byte other than 0 or 1, a negative length
// other than -1, a NUL inside a string, bytes between or after the data blocks, ...) refuses the archive.

#include <QByteArray>
#include <QList>
#include <QString>

namespace ArchiveToc {

struct Entry {
    int id = 0;
    bool hasData = false;      // rows (or statements) follow in the archive
    QString catalogue;         // the catalogue's and the object's oid, as stored (decimal)
    QString oid;
    QString kind;              // "TABLE DATA", "SEQUENCE SET", "SEARCHPATH", ...
    QString schema;
    QString name;
    QString tablespace;        // pg_restore sets them as the defaults before the definition runs
    QString tableam;
    QString owner;
    QByteArray definition;     // as stored
    QByteArray drop;
    QByteArray copy;
    bool definitionNull = true;
    bool dropNull = true;
    bool copyNull = true;
    bool schemaNull = true;
    bool ownerNull = true;
    bool tablespaceNull = true;
    bool tableamNull = true;
    int section = 0;           // 1 none, 2 before the data, 3 data, 4 after the data
    QList<int> dependencies;   // the entries it depends on, by number
    qint64 dataOffset = 0;     // where its data block starts (0: no data)
};

// Reads the archive's header and table of contents, and walks its data blocks. False, with the reason,
// when the file is no archive of the custom format in a version that pg_dump of the server's release or
// an earlier one writes (1.12 to 1.14), when anything in it is not in a form pg_dump writes, or when two
// entries have the same number (pg_restore picks entries by number).
bool Read(const QString& file, QList<Entry>& entries, QString* error = nullptr);

// The same, of the bytes of an archive (a test's mutants).
bool ReadBytes(const QByteArray& bytes, QList<Entry>& entries, QString* error = nullptr);

// The entry's line in pg_restore's listing of the archive (--list), as the fields stand: "id; catalogue
// oid KIND schema name owner", "-" for no schema (an absent one; an empty one is printed as it is).
QString ListingLine(const Entry& entry);

// The entry as the restore names it: "KIND schema.name" ("-" for no schema), the kind alone for the
// archive's own settings (ENCODING, STDSTRINGS, SEARCHPATH).
QString Named(const Entry& entry);

} // namespace ArchiveToc
