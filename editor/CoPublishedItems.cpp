/*
 * Keeps a list of dictionary marks parallel to an item list owned by the description. That list
 * can change elsewhere, so changes made here first call SyncMarks, which pads with false or trims
 * at the end. Only lengths are matched, so an item in the middle must leave through Remove for the
 * marks to stay with their items.
 */
#include "CoPublishedItems.h"

#include "catalog/CCoPublishedItem.h"

#include <algorithm>

CoPublishedItems::CoPublishedItems(QList<CCoPublishedItem*>* items)
{
    Bind(items);
}

void CoPublishedItems::Bind(QList<CCoPublishedItem*>* items)
{
    m_items = items;
    m_marks.clear();
    SyncMarks();
}

void CoPublishedItems::SyncMarks()
{
    const int n = Count();
    while (m_marks.size() < n)
        m_marks.append(false);
    while (m_marks.size() > n)
        m_marks.removeLast();
}

int CoPublishedItems::Count() const
{
    return m_items ? int(m_items->size()) : 0;
}

CCoPublishedItem* CoPublishedItems::At(int position) const
{
    return position >= 0 && position < Count() ? m_items->at(position) : nullptr;
}

void CoPublishedItems::Append(CCoPublishedItem* item, bool mark)
{
    if (!m_items || !item)
        return;
    SyncMarks();
    m_items->append(item);
    m_marks.append(mark);
}

void CoPublishedItems::Remove(QList<int> positions)
{
    if (!m_items)
        return;
    SyncMarks();
    // Taking an item out shifts those behind it, so the highest position goes first: 3, 1, 3
    // becomes 1, 3, and item 3 is deleted before item 1.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
        const int p = *it;
        if (p < 0 || p >= Count())
            continue;
        delete m_items->takeAt(p);
        m_marks.removeAt(p);
    }
}

bool CoPublishedItems::Mark(int position) const
{
    return position >= 0 && position < m_marks.size() && m_marks.at(position);
}

void CoPublishedItems::SetMark(int position, bool mark)
{
    SyncMarks();
    if (position >= 0 && position < m_marks.size())
        m_marks[position] = mark;
}

QList<bool> CoPublishedItems::Marks() const
{
    QList<bool> out = m_marks;
    while (out.size() < Count())
        out.append(false);
    return out.mid(0, Count());
}
