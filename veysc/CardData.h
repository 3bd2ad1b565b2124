// What the worker read from the cards: the last UID and the card record of the last ID card.
// The worker writes, the exports read, from different threads.
#pragma once

#include "StudentCardRecord.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace veysc {

class CardData {
public:
    CardData();

    // Replaces the UID; throws std::bad_alloc when there is no memory for the new one (the old
    // one then stays).
    void SetUid(const unsigned char* uid, std::size_t length);
    void ClearUid();
    unsigned long UidLength() const;
    // The buffer rule of getUid.
    long CopyUid(unsigned char* buffer, unsigned long* length) const;

    // Zeroes the card record and parses the data object into it.
    bool ParseIdCard(const unsigned char* data, std::size_t size, std::size_t limit);
    unsigned long FieldLength(int field) const;
    // The buffer rule of getData.
    long CopyField(char* buffer, unsigned long* length, int field) const;
    StudentCardRecord Record() const;

private:
    mutable std::mutex m_mutex;
    std::vector<unsigned char> m_uid;
    StudentCardRecord m_record;
};

}  // namespace veysc
