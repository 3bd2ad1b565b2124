#pragma once
// Windows code page 1250 (Central European), the 8-bit form in which the program's texts were stored and
// digested. Bytes below 0x80 are ASCII; the five unassigned bytes decode to U+FFFD, and characters the
// code page cannot hold encode as "?".

#include <QByteArray>
#include <QString>

namespace Cp1250 {

QString ToUnicode(const QByteArray& bytes);
QByteArray FromUnicode(const QString& text);
// The character of one byte (U+FFFD for an unassigned byte).
char16_t CharOf(unsigned char byte);

} // namespace Cp1250
