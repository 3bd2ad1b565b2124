/*
 * Sorts the subfields common to the record readers into the strings each reader has named. Read
 * picks the target pointer by tag and code, and Store writes through it or passes over a null one,
 * so a reader sets just the pointers it needs.
 */
#include "RecordFields.h"

namespace {

void Store(QString* target, const QString& value)
{
    if (target)
        *target = value;
}

} // namespace

bool RecordFields::Read(int tag, char code, const QString& value) const
{
    switch (tag) {
    case 250:
        if (code == 'a')
            Store(edition, value);
        return true;
    case 254:
        if (code == 'a')
            Store(musicPresentation, value);
        return true;
    case 256:
        if (code == 'a')
            Store(fileType, value);
        return true;
    case 260:
        // A code outside the chain gives a null target: 260 b goes to publisher, 260 z is dropped.
        // The tag still counts as read, so the result stays true and the caller need not handle it
        // again.
        Store(code == 'a' ? place : code == 'b' ? publisher : code == 'c' ? date : nullptr, value);
        return true;
    case 300:
        Store(code == 'a'   ? extent
              : code == 'b' ? otherPhysical
              : code == 'c' ? dimensions
              : code == 'e' ? accompanying
                            : nullptr,
              value);
        return true;
    case 830:
        Store(code == 'a' ? hostTitle : code == 'c' ? hostResponsibility : code == 'n' ? hostNumber : nullptr, value);
        return true;
    case 840:
        Store(code == 'a' ? sourceYear : code == 'b' ? sourceNumber : code == 'c' ? sourcePages : nullptr, value);
        return true;
    default:
        return false;
    }
}
