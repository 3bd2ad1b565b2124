#pragma once
// A dictionary table in memory (inventory books, users, ...): elements in the order they were appended,
// indexes from 0, lookups by id and by the second text. Ids and texts need not be unique: every lookup
// gives the first match.

#include "IdNameItem.h"

#include <QList>

class CIdNameList {
public:
    bool Add(int id, const QString& name, const QString& name2 = QString());
    bool AddWithFlag(int id, const QString& name, const QString& name2, int flag);
    // The id of the first element whose name2 equals key, case ignored (Polish letters included); -1 when none.
    int FindIdByName(const QString& key) const;
    // The index of the first element with that id; -1 when none.
    int FindIndexById(int id) const;
    // The element's name; "" for an index out of range.
    QString GetNameAt(int index) const;
    // The element itself; the index must be within 0..GetCount() - 1.
    IdNameItem& GetAt(int index) { return m_items[index]; }
    const IdNameItem& GetAt(int index) const { return m_items[index]; }
    int GetCount() const { return int(m_items.size()); }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    void RemoveAll() { m_items.clear(); }

private:
    QList<IdNameItem> m_items;
};
