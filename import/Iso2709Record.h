#pragma once
// The structure of one ISO 2709 record (MARC): whether its leader and directory agree with its bytes, and
// a sound record made of what a damaged one still holds. The ISO 2709 reading module takes only sound
// records; the Z39.50 client reads a damaged record through Salvage and names it.

#include <QByteArray>

namespace Iso2709Record {

// Whether the leader and the directory agree with the record's bytes: the counts and lengths of the
// leader are digits, the directory is whole entries of digits ended by a field terminator right before
// the base address, and every field lies within the data and ends with a field terminator, without
// another terminator inside it. YAZ reads a record that fails any of these leniently and writes its
// complaints among the fields, so such a record cannot be taken as it stands. Nor can a record with a NUL
// byte, or with a control character in its leader, a tag, an indicator or a subfield code: these go into
// the text as they are, where a record terminator splits the record, a line feed its lines and a NUL ends
// the whole text.
bool Consistent(const char* p, int length);

// Whether the bytes are one whole record as it stands: the length in its leader is theirs, it ends with
// the record terminator, and it is Consistent; in a UTF-8 record every byte is also part of a UTF-8
// character.
bool Sound(const QByteArray& record, bool utf8);

// A sound record made of what the damaged one holds: its leader, and the fields of its directory in their
// order, each read up to its own field terminator (from where the directory says it starts when a field
// starts there, else right after the field before it), whatever length the directory gives. NUL bytes, and
// in a UTF-8 record every byte that is no part of a UTF-8 character, become "?"; so does a control
// character as a subfield code, or in a tag; in the leader and the indicators it becomes a blank. A field
// whose terminator was lost ends where the directory starts the next one (when its start and length give
// that place); the indicators are as many as the data fields show before their first subfield. The
// result is Sound, or empty when the bytes hold no leader and directory or the fields cannot be told
// apart (a field runs into the next one where the directory does not say where it ends).
QByteArray Salvage(const QByteArray& record, bool utf8);

} // namespace Iso2709Record
