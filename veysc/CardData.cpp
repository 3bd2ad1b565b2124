/*
 * Keeps the last UID and card record behind one mutex, which the methods take before touching
 * either. A length asked for earlier can be outdated by the next card, so the copy methods measure
 * again under the lock they copy under. A caller whose buffer is then too small gets the new
 * length and can try again.
 */
#include "CardData.h"

#include <winscard.h>

#include <cstring>

namespace veysc {

CardData::CardData()
{
    std::memset(&m_record, 0, sizeof m_record);
}

void CardData::SetUid(const unsigned char* uid, std::size_t length)
{
    std::vector<unsigned char> copy(uid, uid + length);
    std::lock_guard lock(m_mutex);
    // The old bytes end up in copy, which outlives the lock, so they are freed after the mutex is
    // released.
    m_uid.swap(copy);
}

void CardData::ClearUid()
{
    std::vector<unsigned char> none;
    std::lock_guard lock(m_mutex);
    m_uid.swap(none);
}

unsigned long CardData::UidLength() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned long>(m_uid.size());
}

long CardData::CopyUid(unsigned char* buffer, unsigned long* length) const
{
    if (length == nullptr)
        return SCARD_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    const unsigned long needed = static_cast<unsigned long>(m_uid.size());
    // A null buffer asks for the length; with 7 bytes held, a *length of 4 becomes 7 and nothing
    // is copied.
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return SCARD_E_INSUFFICIENT_BUFFER;
    }
    if (needed > 0)
        std::memcpy(buffer, m_uid.data(), needed);
    *length = needed;
    return SCARD_S_SUCCESS;
}

bool CardData::ParseIdCard(const unsigned char* data, std::size_t size, std::size_t limit)
{
    std::lock_guard lock(m_mutex);
    // Fields of the previous card must not stay readable when this parse fails.
    std::memset(&m_record, 0, sizeof m_record);
    return ParseCardDataObject(data, size, limit, &m_record);
}

unsigned long CardData::FieldLength(int field) const
{
    std::lock_guard lock(m_mutex);
    return StudentCardFieldLength(m_record, field);
}

long CardData::CopyField(char* buffer, unsigned long* length, int field) const
{
    if (length == nullptr)
        return SCARD_E_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    const unsigned long needed = StudentCardFieldLength(m_record, field);
    if (buffer == nullptr || *length < needed) {
        *length = needed;
        return SCARD_E_INSUFFICIENT_BUFFER;
    }
    StudentCardFieldText(m_record, field, buffer);
    *length = needed;
    return SCARD_S_SUCCESS;
}

StudentCardRecord CardData::Record() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

}  // namespace veysc
