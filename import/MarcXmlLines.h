#pragma once
// One MARC 21 record in MARCXML (as YAZ writes a record it read) as the line text the MARC 21 record
// converter takes in: "LDR  |" and the leader, "001 value" for each control field, and for each data
// field its tag, a blank, its two indicators and each subfield as the delimiter 0x1F, its code and its
// value, one field a line. The subfields keep the record's own delimiter, so that any character of a
// value ("$", "%", "~") stays a character of it. A line break inside a value cannot stand in a line: it
// becomes a blank. Used by the ISO 2709 reading module and by the Z39.50 client.

#include <QByteArray>
#include <QString>

namespace MarcXmlLines {

// The first record of the XML; empty when the XML does not parse or holds no record.
QString Lines(const QByteArray& xml);

} // namespace MarcXmlLines
