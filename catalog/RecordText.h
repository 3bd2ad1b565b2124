#pragma once
// The stored form of a record text (OPIS_DANE, SKL_DANE): fields end with CR LF, the further subfields
// of a field begin with CR and their code. In memory a record is one element per subfield, made of the
// tag, the two indicators, the code and the value, with the field-end element "------" after each field.

#include <QString>
#include <QStringList>

namespace RecordText {

inline const QString kFieldEnd = QStringLiteral("------");
inline const QString kFirstField = QStringLiteral("001  avey2000");
inline const QString kDivider = QStringLiteral("000  a");

// Appends the elements of text to out; empty lines between fields are skipped. A last subfield that no
// CR follows is kept, and its field is ended. False, with nothing appended, for a text shorter than 7.
bool Split(const QString& text, QStringList& out);

// The stored text of an element array that begins with a field's first element.
QString Join(const QStringList& lines);

} // namespace RecordText
