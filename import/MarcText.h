#pragma once
// The marks of the MARC text form ("245  $aTitle $cResponsibility"): a subfield begins with "$" or "%"
// followed by its code, a digit or a Latin letter. In the program's own records (its export, the files of
// its own dialect and the record lines of the MARC 21 record converter) a value carries these characters
// with a "~" before each: "~$", "~%" and "~~" stand for "$", "%" and "~", so that every value comes back
// as it was written. The files of other sources know no such escapes (their "~" escapes are the old
// letters of Import::DecodeEscapes).

#include <QList>
#include <QPair>
#include <QString>

namespace MarcText {

// A subfield code after a mark: a digit or a Latin letter.
bool IsCodeChar(QChar c);
// The value with "$", "%" and "~" escaped.
QString Escape(const QString& value);
// The value with its escapes undone; a "~" before any other character stays.
QString Unescape(const QString& value);
// The position of the next subfield mark ("$" or "%" followed by a code) at or after from, or -1. With
// escapes, an escaped character is never a mark.
qsizetype NextMark(const QString& text, qsizetype from, bool escaped);

// Whether the last character of a value (its blanks at the end trimmed) is an ISBD mark rather than
// the value's own: one of "*+,-/:;=" after a blank (ISBD sets a blank before its marks), or a comma,
// which ISBD sets right after its word, before a further subfield. "C++", "C#" and "http://x.pl/" keep
// their last character.
bool EndsWithIsbdMark(const QString& value, bool lastOfField);

// The ISBD marks the export writes (CBibExport::Punctuate: into 245, 260, 300, 240 and 501 the marks
// before subfields and parentheses, into those and 250, 500, 520 and 830 the final full stop) taken off
// the subfields of such a field (code, value; values trimmed of blanks at their ends), exactly, so that
// the import of the own dialect reads the values back. The two change together.
void UndoExportPunctuation(int tag, QList<QPair<QChar, QString>>& subfields);

} // namespace MarcText
