/*
 * Appends and linearly searches id and text records in memory; Add goes through AddWithFlag with
 * flag 0, so there is one place that builds an element.
 */
#include "CIdNameList.h"

bool CIdNameList::Add(int id, const QString& name, const QString& name2)
{
    return AddWithFlag(id, name, name2, 0);
}

bool CIdNameList::AddWithFlag(int id, const QString& name, const QString& name2, int flag)
{
    m_items.append(IdNameItem{id, name, name2, flag});
    return true;
}

int CIdNameList::FindIdByName(const QString& key) const
{
    for (const IdNameItem& item : m_items)
        if (item.name2.compare(key, Qt::CaseInsensitive) == 0)
            return item.id;
    // An element whose own id is -1 would look the same as no match.
    return -1;
}

int CIdNameList::FindIndexById(int id) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            return i;
    return -1;
}

QString CIdNameList::GetNameAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return QString();
    return m_items[index].name;
}
