#pragma once
// What an archive may bring into a restored database: data, never code of its own. Every function,
// procedure, trigger, rule, view, default, check constraint, domain and type of an archive must be one the
// program's schema script makes, in the same words; so must every other entry of its table of contents
// (comments, sequences, indexes, constraints: pg_restore runs each entry's text as it stands), but for the
// tables of an older version, which may lack columns or have them of another type. The reference is a database built from the schema script on the same server and dumped by
// the same programs, so both texts come out of pg_dump alike.

#include "ArchiveToc.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace ArchiveCode {

// The entries of a schema-only script written by pg_restore (--no-owner --no-privileges), by
// "KIND|schema|name", each with its statements.
QHash<QString, QString> Entries(const QString& schemaSql);

// The archive's entries that are not the reference's: "KIND schema.name" each, sorted.
QStringList Foreign(const QHash<QString, QString>& archive, const QHash<QString, QString>& reference);

// The entries of sequence values (SEQUENCE SET, by Entries) whose statement is not the plain setting of
// their own sequence's value that pg_dump writes: "SEQUENCE SET schema.name" each.
QStringList ForeignValues(const QHash<QString, QString>& values);

// The copy statement pg_dump writes for the rows of a table whose definition (CREATE TABLE, as Entries
// gives it) is given: "COPY <schema>.<table> (<columns>) FROM stdin;" and a line end, the names as the
// definition writes them, generated columns left out. Empty for any other definition.
QString CopyStatement(const QString& tableDefinition);

// The entries of an archive's table of contents that carry anything but what pg_dump writes there, as
// "KIND schema.name" each, sorted: rows (or statements in their place) and copy statements belong only
// to a table's data, whose copy statement must be the one of a table the archive itself creates
// (archive: the archive's definitions, by Entries) and which carries no other statement; the archive's
// search path is the empty one pg_dump sets.
QStringList ForeignData(const QList<ArchiveToc::Entry>& toc, const QHash<QString, QString>& archive);

// A statement listing, one row each ("kind name digest"), every piece of code a database holds outside
// the server's catalogue and its extensions (functions with their bodies, triggers, rules, views, column
// defaults, check and exclusion constraints, index expressions, policies, operators, casts, event
// triggers, ...). A restored database may hold only rows that the reference database holds as well.
QString CodeObjectsSql();

} // namespace ArchiveCode
