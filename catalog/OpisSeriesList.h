/*
 * Wraps a list of series copies addressed by index. The index goes to the QList as given, so
 * callers keep it from 0 to GetSize() - 1, and RemoveAt moves the later entries down by one.
 */
#pragma once
// The series of one level of a description, held by value.

#include "OpisSeries.h"

#include <QList>

class OpisSeriesList {
public:
    OpisSeries GetAt(int index) const { return m_items.at(index); }
    int Add(const OpisSeries& entry);
    void SetAt(int index, const OpisSeries& entry) { m_items[index] = entry; }
    void RemoveAt(int index) { m_items.removeAt(index); }
    int GetSize() const { return int(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    void RemoveAll() { m_items.clear(); }

private:
    QList<OpisSeries> m_items;
};
