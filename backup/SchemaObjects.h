#pragma once
// Texts of the views, functions, triggers and procedures that the schema steps create. The final forms
// are read from the schema script of a new database (built into the program); the earlier forms some
// steps install are the final ones without the columns that later steps add.

#include <QList>
#include <QString>
#include <QStringList>

namespace SchemaObjects {

// CREATE VIEW / CREATE FUNCTION text of a final form, as the schema script of a new database has it;
// empty for an unknown name. Table and Index give a CREATE TABLE / CREATE [UNIQUE] INDEX of the script.
QString View(const QString& name);
QString Function(const QString& name);
QString Table(const QString& name);
QString Index(const QString& name);
// CREATE FUNCTION text of a function of the description bank's schema script.
QString BankFunction(const QString& name);
// CREATE INDEX text of an index of the description bank's schema script.
QString BankIndex(const QString& name);
// The names (lower case) of the script's objects of one kind: "view", "function", "table", "index".
QStringList ScriptObjects(const QString& kind);

// A key of the script that the data of a table may keep from being made: a table's primary or foreign key
// (CONSTRAINT of a CREATE TABLE), or a unique index.
struct ScriptKey {
    enum Kind { PrimaryKey, UniqueIndex, ForeignKey };
    Kind kind;
    QString name;  // as the script writes it
    QString table; // lower case
    QString sql;   // the statement that makes it on the existing table
};
// Every such key, primary keys first and foreign keys last (the order to make them in), each kind by name.
QList<ScriptKey> Keys();

// Earlier forms. A view without yearly periodical volumes reports the description's own type and lists
// every periodical issue; KARWYP before 2.00 lacks ZAS_UWAGI.
QString ViewWithoutYearlyVolumes(const QString& name);
QString KarwypBeforeRemarks();
QString ZasobKsinwBeforeOwnTitles();
// SLOWA_KL_VW over the given name of the record reader (get_from_usmark in 1.12, get_from_usmarc later).
QString SlowaKlVw(const QString& readerFunction);
// get_from_usmarc under another name.
QString GetFromUsmarcAs(const QString& name);

// The trigger of a trigger function of the schema: "CREATE TRIGGER ..." (the function by Function()).
QString Trigger(const QString& name);
// The table a trigger belongs to.
QString TriggerTable(const QString& name);
// The names of the script's triggers, as Trigger() knows them.
QStringList Triggers();

// The procedures of the main program's steps in their final forms (functions of the same names).
QString Procedure(const QString& name);
// vey_skontrum_init before yearly periodical volumes existed.
QString SkontrumInitWithoutYearlyVolumes();

} // namespace SchemaObjects
