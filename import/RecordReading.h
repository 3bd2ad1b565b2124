#pragma once
// The reading of a MARC 21 record's bytes, one decision for the ISO 2709 reading module and the Z39.50
// client. Leader/09 "a" says UTF-8; blank says MARC-8, but programs write records in their own code page
// and servers send UTF-8 under a blank leader/09. A record is read in the encoding under which its bytes
// are plausible text (ImportCodePage::ReadingFaults): valid UTF-8 with a character of more than one byte
// that reads plausibly is UTF-8 whatever leader/09 says; otherwise, of MARC-8, UTF-8, Windows 1250,
// ISO-8859-2 and DOS 852, the plausible reading with the most Polish letters, leader/09's on a tie. A
// record that no reading makes plausible text has no reading (ReadingChoice::page Undecided): it is
// refused, never saved changed.

#include "import/ImportCodePage.h"

#include <QByteArray>
#include <QString>

namespace RecordReading {

// The page leader/09 names: UTF-8 for "a", else MARC-8; of a record's bytes, and of its line text ("LDR  |"
// and the leader first).
int Declared(const char* record, int length);
int DeclaredInText(const QString& recordText);
// The reading of a whole record (leader, directory and fields). A record whose leader/09 says UTF-8 is
// read as UTF-8 (a record that is not is damaged, not in another page).
ImportCodePage::ReadingChoice Choose(const char* record, int length);
// The MARC-8 bytes as text; a byte MARC-8 has no character for becomes U+FFFD.
QString Marc8Reading(const QByteArray& bytes);
// Whether the reading taken is told with the record: another page than leader/09 names, or a reading
// the letters did not decide. A record read as UTF-8 despite its leader, with no other reading, is only
// logged.
bool Named(const ImportCodePage::ReadingChoice& choice, int declared);

} // namespace RecordReading
