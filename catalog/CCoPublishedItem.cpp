/*
 * Finds the member that holds a subfield's text by its one-letter code. The pointer leads into the
 * item itself, so writing through it changes the item, and it must not be used after the item is
 * deleted. Codes a, c and x give nullptr.
 */
#include "CCoPublishedItem.h"

CCoPublishedItem::CCoPublishedItem() = default;

CCoPublishedItem::~CCoPublishedItem() = default;

QString* CCoPublishedItem::SubfieldText(QChar code)
{
    switch (code.unicode()) {
    case 'b': return &uniformTitle;
    case '0': return &field0;
    case 'm': return &medium;
    case 'n': return &number;
    case 'p': return &partName;
    case 'r': return &key;
    case 'k': return &form;
    case 's': return &version;
    case 'l': return &language;
    case 'o': return &arranged;
    case 'f': return &date;
    default: return nullptr;
    }
}
