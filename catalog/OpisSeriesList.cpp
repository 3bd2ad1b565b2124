/*
 * Appends a copy of a series and returns the index it got.
 */
#include "OpisSeriesList.h"

int OpisSeriesList::Add(const OpisSeries& entry)
{
    m_items.append(entry);
    return int(m_items.size()) - 1;
}
