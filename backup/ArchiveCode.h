#pragma once
// What an archive may bring into a restored database: data, never code of its own. Every function,
// procedure, trigger, rule, view, default, check constraint, domain and type of an archive must be one the
// program's schema script makes, in the same words; so must every other entry of its table of contents
// (comments, sequences, indexes, constraints: pg_restore runs each entry's text as it stands), but for the
// tables of an older version, which may lack columns or have them of another type. The reference is a database built from the schema script on the same server and dumped by
// the same programs, so both texts come out of pg_dump alike.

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

// A statement listing, one row each ("kind name digest"), every piece of code a database holds outside
// the server's catalogue and its extensions (functions with their bodies, triggers, rules, views, column
// defaults, check and exclusion constraints, index expressions, policies, operators, casts, event
// triggers, ...). A restored database may hold only rows that the reference database holds as well.
QString CodeObjectsSql();

} // namespace ArchiveCode
