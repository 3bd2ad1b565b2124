#pragma once
// A tree in which Ctrl+click picks several items that share one parent. The picked items are shown
// selected and kept, in the order picked, in m_selection, which the owner reads; the item that had the
// caret when the first Ctrl+click came is picked first. A click without Ctrl empties the list. With Ctrl
// held a double click neither expands nor collapses.

#include <QList>
#include <QTreeWidget>

class CVEYCheckTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CVEYCheckTree(QWidget* parent = nullptr);
    ~CVEYCheckTree() override;

    // The picked items; items taken out of the tree leave the list.
    QList<QTreeWidgetItem*> m_selection;
    // Whether Ctrl was held at the last left-button press.
    bool m_bControlHeld = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ForgetRows(const QModelIndex& parent, int first, int last);
};
