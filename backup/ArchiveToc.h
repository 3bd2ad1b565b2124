#pragma once
// The table of contents of a dump in pg_dump's custom format, read as pg_restore reads it: for every entry
// its number, kind, schema and name and the three statements it carries (the definition, the drop and the
// copy statement that starts its rows), and whether rows follow it. pg_restore runs a data entry's copy
// statement as it stands, and runs the rows of a data entry without one as statements: what the restore
// lets through is decided on these fields, never on a listing of them.

#include <QList>
#include <QString>

namespace ArchiveToc {

struct Entry {
    int id = 0;
    bool hasData = false;      // rows (or statements) follow in the archive
    QString catalogue;         // the catalogue's and the object's oid, as stored
    QString oid;
    QString kind;              // "TABLE DATA", "SEQUENCE SET", "SEARCHPATH", ...
    QString schema;
    QString name;
    QString tablespace;        // pg_restore sets them as the defaults before the definition runs
    QString tableam;
    QString owner;
    QByteArray definition;     // as stored (a NUL ends what pg_restore runs; such text is no pg_dump's)
    QByteArray drop;
    QByteArray copy;
    bool definitionNull = true;
    bool dropNull = true;
    bool copyNull = true;
};

// Reads the archive's header and table of contents. False, with the reason, when the file is no archive
// of the custom format in a version that pg_dump of the server's release writes (1.12 to 1.14), or when
// two entries have the same number (pg_restore picks entries by number).
bool Read(const QString& file, QList<Entry>& entries, QString* error = nullptr);

// The entry's line in pg_restore's listing of the archive (--list), as the fields stand: "id; catalogue
// oid KIND schema name owner", "-" for no schema.
QString ListingLine(const Entry& entry);

// The entry as the restore names it: "KIND schema.name" ("-" for no schema), the kind alone for the
// archive's own settings (ENCODING, STDSTRINGS, SEARCHPATH).
QString Named(const Entry& entry);

} // namespace ArchiveToc
