#pragma once
// What an archive may bring into a restored database: data, never code of its own. Every function,
// procedure, trigger, rule, view, default, check constraint, domain and type of an archive must be one the
// program's schema script makes, in the same words; so must every other entry of its table of contents
// (comments, sequences, indexes, constraints: pg_restore runs each entry's text as it stands), but for the
// tables of an older version, which may lack columns or have them of another type. The reference is a database built from the schema script on the same server and dumped by
// the same programs, so both texts come out of pg_dump alike.

#include "ArchiveToc.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ArchiveCode {

// What the restore makes of an archive's table of contents (read by ArchiveToc, entry by entry) against
// the reference's (a schema-only dump of a database built from the schema script).
struct Checked {
    QList<int> restored;   // the entries pg_restore is given (its --use-list), in the archive's order
    QStringList refused;   // the entries that keep the archive from being restored (ArchiveToc::Named), sorted
    QStringList missing;   // the reference's entries the archive lacks (ArchiveToc::Named), sorted: these too
};

// Every entry is one of these:
// - the settings pg_restore takes from the archive whatever it is told to restore (ENCODING, STDSTRINGS,
//   SEARCHPATH): the reference's own, never listed;
// - what pg_restore never runs into an existing database with the restore's options (the database's own
//   entries, rights): left out;
// - the consistency check's extension and its comment, which the restore leaves out;
// - a table's rows: rows, and the copy statement pg_dump writes for the archive's own table of that name,
//   nothing else;
// - a sequence's value: the plain setting of its own sequence's value, a sequence of the reference;
// - any other: an entry of the reference of the same kind, schema and name, with the same statements,
//   tablespace and access method (line ends aside), or a table of an older version of one.
// An archive whose tables are all the reference's own, as the reference defines them (one of the program's
// current version), must hold every entry of the reference but the database's own and the rights (its
// indexes, keys, constraints and triggers above all); an older version's lacks what later versions added.
// Every archive, of any version, holds the reference's settings.
Checked Check(const QList<ArchiveToc::Entry>& archive, const QList<ArchiveToc::Entry>& reference);

// The tables and sequences whose definitions differ between two dumps' tables of contents, either way
// ("TABLE schema.name" each, sorted).
QStringList ChangedTables(const QList<ArchiveToc::Entry>& restored, const QList<ArchiveToc::Entry>& expected);

// The copy statement pg_dump writes for the rows of a table whose definition (CREATE TABLE, without its
// last line end) is given: "COPY <schema>.<table> (<columns>) FROM stdin;" and a line end, the names as
// the definition writes them, generated columns left out. Empty for any other definition.
QString CopyStatement(const QString& tableDefinition);

// A statement listing, one row each ("kind name digest"), every piece of code a database holds outside
// the server's catalogue and its extensions (functions with their bodies, triggers, rules, views, column
// defaults, check and exclusion constraints, index expressions, policies, operators, casts, event
// triggers, ...). A restored database may hold only rows that the reference database holds as well.
QString CodeObjectsSql();

} // namespace ArchiveCode
