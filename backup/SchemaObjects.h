#pragma once
// Texts of the views, functions, triggers and procedures that the schema steps create. The final forms
// are those of the schema script of a new database; the earlier forms some steps install are the final
// ones without the columns that later steps add.

#include <QString>
#include <QStringList>

namespace SchemaObjects {

// CREATE VIEW / CREATE FUNCTION text of a final form; empty for an unknown name.
QString View(const QString& name);
QString Function(const QString& name);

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

// The procedures of the main program's steps in their final forms (functions of the same names).
QString Procedure(const QString& name);
// vey_skontrum_init before yearly periodical volumes existed.
QString SkontrumInitWithoutYearlyVolumes();

} // namespace SchemaObjects
