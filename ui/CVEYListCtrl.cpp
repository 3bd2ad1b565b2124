/*
 * Gives a QTableWidget the behaviour of a report list. Items are created on demand by Cell, so the
 * const readers can meet an empty slot and return a blank or zero value for it. For painting, the
 * delegate asks CellColors about a cell before it is drawn, and paintEvent then adds the lines
 * chosen by GroupLine on top. For label editing, edit and EditLabel record the row in m_editRow,
 * and closeEditor compares it with m_newRow to decide whether a cancelled edit also removes the
 * row.
 */
#include "CVEYListCtrl.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "CVEYEdit.h"
#include "CVEYToolTip.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Row data is stored on the item in column 0 under a role of its own, apart from the text and
// check state.
constexpr int kDataRole = Qt::UserRole + 1;

// Applies the list's colour rules to each cell and edits labels with the validating edit.
class CVEYListDelegate : public QStyledItemDelegate {
public:
    explicit CVEYListDelegate(CVEYListCtrl* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Only the editor widget is replaced; the base delegate still moves the text between the
        // item and the editor.
        auto* edit = new CVEYEdit(parent);
        edit->setFrame(false);
        return edit;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call fills in the standard look first; run later, it would overwrite the
        // colours set below.
        QStyledItemDelegate::initStyleOption(option, index);
        QColor text, background;
        m_list->CellColors(index.row(), index.column(), &text, &background);
        if (text.isValid()) {
            option->palette.setColor(QPalette::Text, text);
            option->palette.setColor(QPalette::WindowText, text);
        }
        if (background.isValid())
            option->backgroundBrush = background;
    }

private:
    CVEYListCtrl* m_list;
};

} // namespace

CVEYListCtrl::CVEYListCtrl(QWidget* parent)
    : QTableWidget(parent)
{
    setItemDelegate(new CVEYListDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting would move rows as their text is set, and the row numbers returned by InsertItem or
    // held in m_newRow would then point to other rows.
    setSortingEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    m_toolTip = new CVEYToolTip(this);
    // The cell tips use the application font once the settings have made it.
    const CProgramSettings* settings = VeyApp().m_settings;
    m_toolTip->SetTipFont(settings && settings->AppFont() ? *settings->AppFont() : font());
}

CVEYListCtrl::~CVEYListCtrl() = default;

int CVEYListCtrl::InsertColumn(int column, const QString& title, Qt::Alignment align, int width)
{
    column = qBound(0, column, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(title);
    header->setTextAlignment(align | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    // Inserted at the column's own index so that the alignments of later columns shift along with
    // them. Cell reads this list only when it creates an item, so existing items keep their
    // alignment.
    m_columnAlign.insert(column, align);
    if (width >= 0)
        setColumnWidth(column, width);
    return column;
}

// Returns the item at a position, creating it if the slot is empty, and null only when the
// position lies outside the table. New items take on the column's alignment, the rule that only
// column 0 is editable, and the current check box setting.
QTableWidgetItem* CVEYListCtrl::Cell(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        it->setTextAlignment(m_columnAlign.value(column, Qt::AlignLeft) | Qt::AlignVCenter);
        if (column != 0)
            it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        if (column == 0 && m_checkBoxes) {
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
        setItem(row, column, it);
    }
    return it;
}

int CVEYListCtrl::InsertItem(int row, const QString& text)
{
    // Without a column, Cell would return null for column 0 and the setText below would fail.
    if (columnCount() == 0)
        insertColumn(0);
    // With 3 rows, a row of 99 becomes 3 and appends, and a negative row becomes 0.
    row = qBound(0, row, rowCount());
    insertRow(row);
    Cell(row, 0)->setText(text);
    return row;
}

bool CVEYListCtrl::SetItemText(int row, int column, const QString& text)
{
    QTableWidgetItem* it = Cell(row, column);
    if (!it)
        return false;
    it->setText(text);
    return true;
}

QString CVEYListCtrl::GetItemText(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

bool CVEYListCtrl::SetItemData(int row, qint64 data)
{
    QTableWidgetItem* it = Cell(row, 0);
    if (!it)
        return false;
    it->setData(kDataRole, data);
    return true;
}

qint64 CVEYListCtrl::GetItemData(int row) const
{
    const QTableWidgetItem* it = item(row, 0);
    // A row without an item and a row whose data was not set both give 0, so a stored 0 cannot be
    // told apart from them.
    return it ? it->data(kDataRole).toLongLong() : 0;
}

bool CVEYListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    removeRow(row);
    return true;
}

void CVEYListCtrl::DeleteAllItems()
{
    setRowCount(0);
}

int CVEYListCtrl::GetSelectedItem() const
{
    int first = -1;
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // The order of selectedRows is not tied to the order on screen, so the smallest row number is
    // searched for.
    for (const QModelIndex& i : rows) {
        if (first < 0 || i.row() < first)
            first = i.row();
    }
    return first;
}

void CVEYListCtrl::SelectItem(int row)
{
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        return;
    }
    selectRow(row);
}

void CVEYListCtrl::SetCheckBoxes(bool on)
{
    m_checkBoxes = on;
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem* it = Cell(r, 0);
        if (on) {
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // Only items without a state are unticked, so calling this again while the boxes are
            // on keeps the user's ticks.
            if (it->data(Qt::CheckStateRole).isNull())
                it->setCheckState(Qt::Unchecked);
        } else {
            it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
            // A box is drawn as long as the item has a check state, so removing the flag alone
            // would leave it visible. This also forgets the tick.
            it->setData(Qt::CheckStateRole, QVariant());
        }
    }
}

bool CVEYListCtrl::SetCheck(int row, bool checked)
{
    QTableWidgetItem* it = m_checkBoxes ? Cell(row, 0) : nullptr;
    if (!it)
        return false;
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

bool CVEYListCtrl::GetCheck(int row) const
{
    const QTableWidgetItem* it = item(row, 0);
    return m_checkBoxes && it && it->checkState() == Qt::Checked;
}

void CVEYListCtrl::SetEditLabels(bool on)
{
    setEditTriggers(on ? (QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked)
                       : QAbstractItemView::NoEditTriggers);
}

bool CVEYListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Only the label (the first column) is edited.
    if (index.isValid() && index.column() != 0)
        return false;
    const bool started = QTableWidget::edit(index, trigger, event);
    if (started)
        m_editRow = index.row();
    return started;
}

bool CVEYListCtrl::EditLabel(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    QTableWidgetItem* it = Cell(row, 0);
    scrollToItem(it);
    setCurrentItem(it);
    // This overload ends up in the edit override above with a trigger that does not depend on the
    // edit triggers, so a label can be edited from code even while SetEditLabels is off.
    QTableWidget::edit(indexFromItem(it));
    m_editRow = row;
    return state() == QAbstractItemView::EditingState;
}

int CVEYListCtrl::AddItemAndEditLabel(const QString& text)
{
    const int row = InsertItem(rowCount(), text);
    // Marks the row as added for this edit, which lets closeEditor remove it on cancel. If no
    // editor opens, the mark is cleared and the row stays, so that a later cancelled edit does not
    // delete it.
    m_newRow = row;
    if (!EditLabel(row)) {
        m_newRow = -1;
        return row;
    }
    return row;
}

void CVEYListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Both rows are copied and reset before the base call, because that call can open an editor on
    // another item and record a new m_editRow, which a later reset would wipe out.
    const int edited = m_editRow;
    const int added = m_newRow;
    m_editRow = -1;
    m_newRow = -1;
    QTableWidget::closeEditor(editor, hint);
    // A cancelled edit removes only the row that was added for it.
    if (hint == QAbstractItemDelegate::RevertModelCache && added >= 0 && added == edited && added < rowCount())
        removeRow(added);
}

QString CVEYListCtrl::GroupText(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    return GetItemText(row, m_nGroupColumn);
}

// For group texts A, A, B, B the rows give Top, None, Top and Bottom. Row 0 is compared with an
// empty string, so it gets a line only if its own text is not empty. The change of text is tested
// first, so a last row that starts a group gives Top.
CVEYListCtrl::Line CVEYListCtrl::GroupLine(int row) const
{
    if (!(m_nOptions & GroupLines) || row < 0 || row >= rowCount())
        return Line::None;
    const QString text = GroupText(row);
    const QString previous = row > 0 ? GroupText(row - 1) : QString();
    if (QString::compare(text, previous, Qt::CaseInsensitive) != 0)
        return Line::Top;
    if (row == rowCount() - 1)
        return Line::Bottom;
    return Line::None;
}

// Later rules win: a later matching highlight entry replaces an earlier one, and a column colour
// replaces the row's background but leaves its text colour. A colour list shorter than its key
// list yields an invalid colour, which means the standard one. A disabled list drops the row
// colours but keeps the column colours.
void CVEYListCtrl::CellColors(int row, int column, QColor* text, QColor* background) const
{
    *text = QColor();
    *background = QColor();
    if (row < 0 || row >= rowCount())
        return;
    const QString group = GroupText(row);
    if (isEnabled()) {
        for (int i = 0; i < m_aHighlightTexts.size(); ++i) {
            if (QString::compare(m_aHighlightTexts[i], group, Qt::CaseInsensitive) == 0) {
                *text = m_aRowTextColors.value(i);
                *background = m_aRowBkColors.value(i);
            }
        }
    }
    if (m_nOptions & ColumnColors) {
        for (int i = 0; i < m_aColoredColumns.size(); ++i) {
            if (m_aColoredColumns[i] == column)
                *background = m_aColumnColors.value(i);
        }
    }
}

void CVEYListCtrl::paintEvent(QPaintEvent* event)
{
    // The cells are painted first, since they would otherwise cover the lines.
    QTableWidget::paintEvent(event);
    if (!(m_nOptions & GroupLines) || columnCount() == 0)
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::WindowText));
    const int left = columnViewportPosition(0);
    const int last = columnCount() - 1;
    const int right = columnViewportPosition(last) + columnWidth(last) - 1;
    const int first = qMax(0, rowAt(0));
    int end = rowAt(viewport()->height() - 1);
    // rowAt gives -1 when the rows end above the bottom of the viewport, so the last row is used.
    // In an empty list end stays -1 and the loop does not run.
    if (end < 0)
        end = rowCount() - 1;
    for (int r = first; r <= end; ++r) {
        const Line line = GroupLine(r);
        if (line == Line::None)
            continue;
        const int top = rowViewportPosition(r);
        // A bottom line lies on the row's last pixel: a row at 40 with height 20 gets it at 59.
        const int y = line == Line::Top ? top : top + rowHeight(r) - 1;
        p.drawLine(left, y, right, y);
    }
}

void CVEYListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bCellToolTips) {
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = indexAt(pos);
        if (index.isValid() && index.column() >= 1) {
            const QRect cell = visualRect(index);
            // The strict comparisons leave out the cell's outermost pixels.
            if (pos.x() > cell.left() && pos.x() < cell.right() && pos.y() > cell.top() && pos.y() < cell.bottom()) {
                // m_lastCell holds a size, not a position, so moving between cells of equal size
                // takes this branch too; the text is therefore read afresh from the cell under the
                // pointer on each such move.
                if (cell.size() == m_lastCell) {
                    m_toolTip->SetText(GetItemText(index.row(), index.column()));
                    m_toolTip->Arm();
                } else {
                    m_toolTip->SetEnabled(true);
                }
                m_lastCell = cell.size();
            }
        }
    }
    // Passed on in every case, because the base class needs the moves for drag selection.
    QTableWidget::mouseMoveEvent(event);
}

void CVEYListCtrl::leaveEvent(QEvent* event)
{
    m_toolTip->SetEnabled(true);
    QTableWidget::leaveEvent(event);
}
