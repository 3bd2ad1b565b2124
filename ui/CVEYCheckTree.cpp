/*
 * Adds picking of several items with Ctrl and the left button to a tree widget. The picked items
 * are kept as plain pointers in the order of picking, and mouse presses change this list together
 * with the items' selected look. Items can be picked together only when they share a parent. The
 * model's removal and reset signals take entries out of the list before their items go.
 */
#include "CVEYCheckTree.h"

#include <QMouseEvent>

CVEYCheckTree::CVEYCheckTree(QWidget* parent)
    : QTreeWidget(parent)
{
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &CVEYCheckTree::ForgetRows);
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this]() { m_selection.clear(); });
}

CVEYCheckTree::~CVEYCheckTree()
{
    // The base class empties the model after this object's members are gone.
    disconnect(model(), nullptr, this, nullptr);
}

void CVEYCheckTree::ForgetRows(const QModelIndex& parent, int first, int last)
{
    // Goes backwards so that removeAt does not shift entries still to be looked at.
    for (qsizetype i = m_selection.size() - 1; i >= 0; --i) {
        // Climbs from the picked item to the root, because removing an ancestor removes the item
        // too. If top-level row 2 goes, a picked child of it matches at the second step.
        for (QModelIndex idx = indexFromItem(m_selection[i]); idx.isValid(); idx = idx.parent()) {
            if (idx.parent() == parent && idx.row() >= first && idx.row() <= last) {
                m_selection.removeAt(i);
                break;
            }
        }
    }
}

void CVEYCheckTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // Kept for mouseDoubleClickEvent, which swallows a double click after a Ctrl press so that it
    // does not expand or collapse the item.
    m_bControlHeld = event->modifiers().testFlag(Qt::ControlModifier);
    if (!m_bControlHeld) {
        for (QTreeWidgetItem* item : std::as_const(m_selection))
            item->setSelected(false);
        m_selection.clear();
        QTreeWidget::mousePressEvent(event);
        return;
    }
    QTreeWidgetItem* hit = itemAt(event->position().toPoint());
    if (!hit) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The caret leaves its item, which keeps the selected look and becomes the first picked item: from that
    // first pick on, only items of its parent can join.
    QTreeWidgetItem* caret = currentItem();
    const QTreeWidgetItem* first = m_selection.isEmpty() ? caret : m_selection.first();
    // Checked before anything changes, so a refused item leaves the caret and the picks as they
    // were. Top-level items all have a null parent and so may be picked together.
    if (first && hit->parent() != first->parent())
        return;
    // NoUpdate takes away the current item without touching the selected look.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    if (caret)
        caret->setSelected(true);
    viewport()->update();
    if (m_selection.isEmpty() && caret)
        m_selection.append(caret);
    // Also reached by a first Ctrl click on the caret itself: it was just selected and listed
    // above, and is now taken out again, leaving no current item.
    if (hit->isSelected()) {
        hit->setSelected(false);
        m_selection.removeAll(hit);
        return;
    }
    m_selection.append(hit);
    setCurrentItem(hit, 0, QItemSelectionModel::NoUpdate);
    // Sets the look again for the whole list, so that it matches the picks after the current item
    // has moved.
    for (QTreeWidgetItem* item : std::as_const(m_selection))
        item->setSelected(true);
}

void CVEYCheckTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_bControlHeld) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}
