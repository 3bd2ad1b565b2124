/*
 * Extracts a pupil's card record from BER-encoded bytes and gives its fields back as text.
 * ParseCardDataObject walks the elements to the object identifier, then to the OCTET STRING behind
 * it, and reads the nine fields inside in a fixed order. It does so through Reader, which decodes
 * lengths with DecodeBerLength and checks positions against the size of the data. The length and
 * text functions work on the filled record and must agree, because the caller sizes its buffer by
 * the first and the second writes that many bytes.
 */
#include "StudentCardRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace veysc {

namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kObjectIdentifier = 0x06;
constexpr unsigned char kUtf8String = 0x0C;
constexpr unsigned char kPrintableString = 0x13;
constexpr unsigned char kGeneralizedTime = 0x18;

// 1.2.616.1.101.4.1.1.1
constexpr unsigned char kDataObjectId[9] = {0x2A, 0x84, 0x68, 0x01, 0x65, 0x04, 0x01, 0x01, 0x01};

// Bit 0x20 of a BER tag marks content that is itself made of elements; the searches step into such
// an element instead of over it.
bool IsConstructed(unsigned char tag)
{
    return tag == 0x30 || tag == 0x31 || (tag & 0x20) != 0;
}

// One element of the data object: where its content starts and how long it is.
struct Element {
    // Offsets have 64 bits so that End() cannot wrap where size_t has 32 bits, even with a length
    // of 0xFFFFFFFF. End() may lie beyond the data.
    std::uint64_t content = 0;
    std::uint64_t length = 0;
    std::uint64_t End() const { return content + length; }
};

class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    // Reads the element at pos when it carries the tag.
    bool Take(std::uint64_t pos, unsigned char tag, std::uint64_t limit, Element* element) const
    {
        if (pos >= m_size || m_data[pos] != tag)
            return false;
        return Decode(pos, limit, element);
    }

    // Succeeds when the length octets decode; the content itself may still run past the data,
    // which is why Copy and FirstByte check again.
    bool Decode(std::uint64_t pos, std::uint64_t limit, Element* element) const
    {
        if (pos >= m_size)
            return false;
        std::uint64_t length = 0;
        const std::size_t count = DecodeBerLength(m_data, m_size, static_cast<std::size_t>(pos),
                                                  static_cast<std::size_t>(std::min<std::uint64_t>(limit, m_size)), &length);
        if (count == 0)
            return false;
        // Skips the tag and the length octets: at pos 10 a short form has count 1 and content at
        // 12, while 82 01 00 has count 3 and content at 14.
        element->content = pos + count + 1;
        element->length = length;
        return true;
    }

    // Copies at most width bytes of the element's content, never from beyond the data.
    void Copy(const Element& element, char* field, std::size_t width) const
    {
        if (element.content >= m_size)
            return;
        const std::uint64_t available = m_size - element.content;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({element.length, width, available}));
        // Writes no terminating zero and leaves the rest of the field as it was, so the padding
        // comes from the caller's zeroed record.
        std::memcpy(field, m_data + element.content, n);
    }

    unsigned char FirstByte(const Element& element) const
    {
        if (element.length == 0 || element.content >= m_size)
            return 0;
        return m_data[element.content];
    }

    // Fills two texts from the UTF8Strings at the start of a SEQUENCE; further ones are passed over.
    void CopyNames(const Element& sequence, char* first, char* second, std::size_t width) const
    {
        std::uint64_t pos = sequence.content;
        int index = 0;
        // End() can exceed the data, hence the separate size test. Each pass moves at least two
        // bytes on, tag and length, so the loop ends.
        while (pos < sequence.End() && pos < m_size && m_data[pos] == kUtf8String) {
            Element name;
            if (!Decode(pos, sequence.End(), &name))
                break;
            if (index == 0)
                Copy(name, first, width);
            else if (index == 1)
                Copy(name, second, width);
            ++index;
            pos = name.End();
        }
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

}  // namespace

std::size_t DecodeBerLength(const unsigned char* data, std::size_t size, std::size_t p, std::size_t limit,
                            std::uint64_t* length)
{
    // The order matters: p >= size is ruled out first, so size - p cannot wrap.
    if (data == nullptr || p >= size || size - p < 2)
        return 0;
    const unsigned char first = data[p + 1];
    if (first < 0x80) {
        *length = first;
        return 1;
    }
    // The low seven bits count the length octets that follow. The byte 0x80 gives n = 0, the
    // indefinite form, which is refused.
    const std::size_t n = first & 0x7F;
    if (n == 0 || p + n >= limit)
        return 0;
    // The last length octet is data[p + 1 + n], one further than the limit test looks, so it needs
    // its own check against size.
    if (p + 1 + n >= size)
        return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Big-endian: 82 01 2C gives 1, then 0x12C = 300. Capping at 32 bits keeps the next shift
        // from overflowing.
        value = (value << 8) | data[p + 2 + i];
        if (value > 0xFFFFFFFFu) {
            value = 0xFFFFFFFFu;
            break;
        }
    }
    *length = value;
    // Counts all length octets even when the loop stopped early, so the content position stays
    // right.
    return n + 1;
}

bool ParseCardDataObject(const unsigned char* data, std::size_t size, std::size_t limit, StudentCardRecord* record)
{
    if (data == nullptr || record == nullptr)
        return false;
    // With limit at most size, pos < limit is enough to read data[pos] in both searches.
    limit = std::min(limit, size);
    const Reader reader(data, size);

    // 1. The object identifier, searched through the constructed elements.
    std::uint64_t pos = 0;
    bool found = false;
    // No stack is needed: stepping into a constructed element leads through its children, and the
    // end of the last child is where the next sibling starts.
    while (pos < limit && !found) {
        Element element;
        if (!reader.Decode(pos, limit, &element))
            return false;
        const unsigned char tag = data[pos];
        if (IsConstructed(tag)) {
            pos = element.content;
        } else if (tag == kObjectIdentifier) {
            // Keeps the comparison below inside the data. End() is at least 2, so the subtraction
            // cannot wrap.
            if (element.End() - 1 >= limit)   // position + count + length
                return false;
            found = element.length == sizeof kDataObjectId &&
                    std::memcmp(data + element.content, kDataObjectId, sizeof kDataObjectId) == 0;
            pos = element.End();
        } else {
            pos = element.End();
        }
    }
    if (!found)
        return false;

    // 2. The OCTET STRING behind it.
    found = false;
    while (pos < limit && !found) {
        Element element;
        if (!reader.Decode(pos, limit, &element))
            return false;
        const unsigned char tag = data[pos];
        if (IsConstructed(tag)) {
            pos = element.content;
        } else if (tag == kOctetString) {
            // Goes to the content, not the end, because the fields are encoded inside the OCTET
            // STRING.
            pos = element.content;
            found = true;
        } else {
            pos = element.End();
        }
    }
    if (!found)
        return false;

    // 3. The fields, in this order.
    Element element;
    if (!reader.Take(pos, kSequence, limit, &element))
        return false;
    // Enters the outer SEQUENCE; from here each field starts where the one before it ends.
    pos = element.content;

    if (!reader.Take(pos, kInteger, limit, &element))
        return false;
    record->field0 = reader.FirstByte(element);
    pos = element.End();

    if (!reader.Take(pos, kPrintableString, limit, &element))
        return false;
    reader.Copy(element, record->field1, sizeof record->field1);
    // Moves by the encoded length, not the copied one, so a value cut to the field's width does
    // not upset the next field.
    pos = element.End();

    if (!reader.Take(pos, kUtf8String, limit, &element))
        return false;
    reader.Copy(element, record->field2, sizeof record->field2);
    pos = element.End();

    if (!reader.Take(pos, kSequence, limit, &element))
        return false;
    reader.CopyNames(element, record->field3[0], record->field3[1], sizeof record->field3[0]);
    // Skips the whole SEQUENCE, however many names were taken from it.
    pos = element.End();

    if (!reader.Take(pos, kSequence, limit, &element))
        return false;
    reader.CopyNames(element, record->field4[0], record->field4[1], sizeof record->field4[0]);
    pos = element.End();

    if (!reader.Take(pos, kPrintableString, limit, &element))
        return false;
    reader.Copy(element, record->field5, sizeof record->field5);
    pos = element.End();

    if (!reader.Take(pos, kPrintableString, limit, &element))
        return false;
    record->field6 = static_cast<char>(reader.FirstByte(element));
    pos = element.End();

    if (!reader.Take(pos, kPrintableString, limit, &element))
        return false;
    reader.Copy(element, record->field7, sizeof record->field7);
    pos = element.End();

    if (!reader.Take(pos, kGeneralizedTime, limit, &element))
        return false;
    reader.Copy(element, record->field8, sizeof record->field8);
    return true;
}

namespace {

// A text field: its bytes up to the first zero, within its width.
struct Text {
    // Points into the record, so it must not outlive it.
    const char* bytes;
    std::size_t length;
};

Text FieldTextOf(const char* field, std::size_t width)
{
    // A value that fills its field has no zero, so the width has to bound the search.
    return {field, strnlen(field, width)};
}

// Fields 3 and 4: two texts joined by one blank when the second is not empty.
unsigned long PairLength(const char* first, const char* second, std::size_t width)
{
    const std::size_t l1 = strnlen(first, width);
    const std::size_t l2 = strnlen(second, width);
    // Lengths 4 and 5 give 4 + 1 + 5 = 10; with an empty second text the result is 4.
    return static_cast<unsigned long>(l2 == 0 ? l1 : l1 + 1 + l2);
}

// Must follow the same rule for the blank as PairLength, or it would write more or less than the
// caller made room for.
void PairText(const char* first, const char* second, std::size_t width, char* out)
{
    const std::size_t l1 = strnlen(first, width);
    const std::size_t l2 = strnlen(second, width);
    std::memcpy(out, first, l1);
    if (l2 > 0) {
        out[l1] = ' ';
        std::memcpy(out + l1 + 1, second, l2);
    }
}

bool SingleText(const StudentCardRecord& record, int field, Text* text)
{
    switch (field) {
    case 1: *text = FieldTextOf(record.field1, sizeof record.field1); return true;
    case 2: *text = FieldTextOf(record.field2, sizeof record.field2); return true;
    case 5: *text = FieldTextOf(record.field5, sizeof record.field5); return true;
    // Length 1 even when the byte is zero, unlike the other text fields, which are then empty.
    case 6: *text = {&record.field6, 1}; return true;
    case 7: *text = FieldTextOf(record.field7, sizeof record.field7); return true;
    case 8: *text = FieldTextOf(record.field8, sizeof record.field8); return true;
    default: return false;
    }
}

}  // namespace

unsigned long StudentCardFieldLength(const StudentCardRecord& record, int field)
{
    if (field == 0) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(record.field0));
        return n > 0 ? static_cast<unsigned long>(n) : 0;
    }
    if (field == 3)
        return PairLength(record.field3[0], record.field3[1], sizeof record.field3[0]);
    if (field == 4)
        return PairLength(record.field4[0], record.field4[1], sizeof record.field4[0]);
    Text text;
    return SingleText(record, field, &text) ? static_cast<unsigned long>(text.length) : 0;
}

// Adds no terminating zero, and writes nothing for an unknown field.
void StudentCardFieldText(const StudentCardRecord& record, int field, char* out)
{
    if (field == 0) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(record.field0));
        // n leaves out the zero that snprintf adds, so only the digits are copied.
        if (n > 0)
            std::memcpy(out, digits, static_cast<std::size_t>(n));
        return;
    }
    if (field == 3) {
        PairText(record.field3[0], record.field3[1], sizeof record.field3[0], out);
        return;
    }
    if (field == 4) {
        PairText(record.field4[0], record.field4[1], sizeof record.field4[0], out);
        return;
    }
    Text text;
    if (SingleText(record, field, &text))
        std::memcpy(out, text.bytes, text.length);
}

}  // namespace veysc
