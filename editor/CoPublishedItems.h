#pragma once
// The co-published items of a description (its fields 501) as the co-published items page lists them.
// An item is identified by its position: row i of the page is item i of the description's list, and the
// number shown is the position plus one, so the numbers are 1 to n after every change and "Zmień" and
// "Usuń" always act on the item of the row chosen (numbers kept from when the page opened could repeat
// after a removal followed by an addition). Each item carries the mark that adds its statement of
// responsibility to the dictionary when printed music is saved; the marks follow the items.

#include <QList>
#include <QString>

class CCoPublishedItem;

class CoPublishedItems {
public:
    // The description's list; items are owned by it.
    explicit CoPublishedItems(QList<CCoPublishedItem*>* items = nullptr);
    void Bind(QList<CCoPublishedItem*>* items);

    int Count() const;
    CCoPublishedItem* At(int position) const;
    // The number the list shows for a position (position + 1).
    static int NumberOf(int position) { return position + 1; }

    // Appends an item (taking ownership) with its dictionary mark.
    void Append(CCoPublishedItem* item, bool mark);
    // Removes and deletes the items at the positions given (in any order, repeats ignored).
    void Remove(QList<int> positions);

    bool Mark(int position) const;
    void SetMark(int position, bool mark);
    QList<bool> Marks() const;

private:
    void SyncMarks();

    QList<CCoPublishedItem*>* m_items = nullptr;
    QList<bool> m_marks;
};
