// The card record of a pupil's electronic ID card and the parsing of its data object.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veysc {

// The fields of the last ID card read. Text fields are byte strings padded with zeros, with no
// zero when the value fills the field.
struct StudentCardRecord {
    int32_t field0;        // first content byte of an INTEGER (0..255)
    char field1[16];       // PrintableString
    char field2[128];      // UTF8String
    char field3[2][28];    // the first two UTF8Strings of a SEQUENCE
    char field4[2][24];    // the first two UTF8Strings of a second SEQUENCE
    char field5[16];       // PrintableString
    char field6;           // first content byte of a PrintableString
    char field7[11];       // PrintableString
    char field8[20];       // GeneralizedTime, its characters as they stand
};
static_assert(sizeof(StudentCardRecord) == 300, "the card record is 300 bytes");

constexpr int kStudentCardFields = 9;

// Reads the length octets of the element whose tag is at data[p]. Returns the count of length
// octets (1 for the short form) and sets *length to the content length, which starts at
// p + count + 1; returns 0 when the length does not decode: a long form with no octets or
// reaching p + n >= limit, or octets beyond the size bytes of data. Lengths that do not fit
// 32 bits read as 0xFFFFFFFF.
std::size_t DecodeBerLength(const unsigned char* data, std::size_t size, std::size_t p, std::size_t limit,
                            std::uint64_t* length);

// Finds the data object (identifier 1.2.616.1.101.4.1.1.1 and the OCTET STRING after it, both
// starting below limit) in the size bytes of data, and reads its nine fields into record, which
// the caller has zeroed. Returns true when all nine were read; on failure the fields read before
// stay. Nothing is read from beyond data[size - 1].
bool ParseCardDataObject(const unsigned char* data, std::size_t size, std::size_t limit, StudentCardRecord* record);

// The length of a field (0..8) as getData gives it; 0 for another field.
unsigned long StudentCardFieldLength(const StudentCardRecord& record, int field);

// Writes exactly StudentCardFieldLength(record, field) bytes of the field's text to out.
void StudentCardFieldText(const StudentCardRecord& record, int field, char* out);

}  // namespace veysc
