#pragma once
// One MARC 21 record in the line form of the ISO 2709 reading module ("LDR  |" + leader, control fields
// "008 value", data fields "245 10 $a Title $c author") as field lines of the import engine: the tag, two
// blanks and the subfields ("245  $aTitle$cauthor"). The record's own 001 and the other control fields
// but 008 are left out (the caller writes its own 001 line); 264 is read as 260.

#include <QString>
#include <QStringList>

namespace MarcLineRecord {

QStringList FieldLines(const QString& record);

} // namespace MarcLineRecord
