#pragma once
// The program's report list: rows and columns with grid lines and whole-row selection, item data per
// row, optional check boxes, label editing of the first column with a CVEYEdit, lines between groups of
// rows, row and column colours by rules that the owner sets, and hover tooltips with a cell's text.

#include <QColor>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QTableWidget>

class CVEYToolTip;

class CVEYListCtrl : public QTableWidget {
    Q_OBJECT
public:
    // Bits of m_nOptions.
    enum Options : unsigned {
        GroupLines = 1,   // a line where the group column's text changes, and under the last row
        ColumnColors = 2, // the listed columns get their own background
    };

    explicit CVEYListCtrl(QWidget* parent = nullptr);
    ~CVEYListCtrl() override;

    // Rules that the owner sets directly.
    int m_nGroupColumn = 0;
    unsigned m_nOptions = 0;
    // Rows whose group-column text equals m_aHighlightTexts[i] (case ignored) get the colours of entry i.
    QStringList m_aHighlightTexts;
    QList<QColor> m_aRowTextColors;
    QList<QColor> m_aRowBkColors;
    // With ColumnColors, column m_aColoredColumns[i] gets the background m_aColumnColors[i].
    QList<int> m_aColoredColumns;
    QList<QColor> m_aColumnColors;
    // Hover tooltips with the text of the cell under the pointer (not in the first column).
    bool m_bCellToolTips = false;

    // Columns and rows.
    int InsertColumn(int column, const QString& title, Qt::Alignment align = Qt::AlignLeft, int width = -1);
    // Inserts a row with the text in column 0; returns its index (appended when row is past the end).
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    bool SetItemData(int row, qint64 data);
    qint64 GetItemData(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const { return rowCount(); }
    // The first selected row, -1 when none.
    int GetSelectedItem() const;
    void SelectItem(int row);

    // Check boxes in the first column.
    void SetCheckBoxes(bool on);
    bool HasCheckBoxes() const { return m_checkBoxes; }
    bool SetCheck(int row, bool checked);
    bool GetCheck(int row) const;

    // Label editing: with SetEditLabels the user may edit the first column (F2, click on the selected row).
    void SetEditLabels(bool on);
    // Edits the label of an existing row; Esc leaves the row as it was.
    bool EditLabel(int row);
    // Appends a row and edits its label; Esc removes the row again. Returns the row.
    int AddItemAndEditLabel(const QString& text = QString());

    // The rules as the painting applies them.
    enum class Line { None, Top, Bottom };
    Line GroupLine(int row) const;
    // The colours of a cell; an invalid colour leaves the standard one.
    void CellColors(int row, int column, QColor* text, QColor* background) const;

    CVEYToolTip* ToolTip() const { return m_toolTip; }

    using QTableWidget::edit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QTableWidgetItem* Cell(int row, int column);
    QString GroupText(int row) const;

    QList<Qt::Alignment> m_columnAlign;
    bool m_checkBoxes = false;
    int m_editRow = -1; // the row whose label is being edited
    int m_newRow = -1;  // a row added for the edit under way
    QSize m_lastCell;
    CVEYToolTip* m_toolTip = nullptr;
};
