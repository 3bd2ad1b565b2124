/*
 * Drives a grid over one dictionary table for its host windows: it creates the grid, fills it from
 * a DictionaryConfig, lays out the buttons and runs adds, changes and deletes. CreateGrid comes
 * first, then SetUp, and only then the calls that read the current row. Deletes go through
 * DictionaryStore, adds and changes through the entry dialog, and afterwards the grid is placed
 * again by a search. Nothing is stored here between calls; the position lives in the grid.
 */
#include "DictionaryGrid.h"
#include "ui/CommandButton.h"

#include "CDictionaryEntryDlg.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "db/Convert.h"
#include "DictionaryStore.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>

namespace DictionaryGrid {

QPushButton* Button(QWidget* parent, const QString& text, int id)
{
    return MakeCommandButton(parent, text, id);
}

CVEYGrid* CreateGrid(QWidget* parent, CSQLConnection* connection, QObject* keyFilter)
{
    auto* grid = new CVEYGrid(parent, QRect(10, 10, 420, 300), true);
    grid->SetConnection(connection);
    // An event filter sees only the events of the object it is installed on, so the grid, its
    // viewport and the search box each need it.
    grid->installEventFilter(keyFilter);
    grid->viewport()->installEventFilter(keyFilter);
    if (grid->SearchBox())
        grid->SearchBox()->installEventFilter(keyFilter);
    return grid;
}

int PressedKey(QEvent* event)
{
    return event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
}

void CloseWindow(QWidget* window)
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        frame->close();
    else
        window->close();
}

void CentreFrame(QWidget* window, int width, int height)
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        frame->resize(width, height);
        // In an area of 1000 by 700 a frame of 640 by 480 goes to (180, 110). In a smaller area
        // qMax keeps the top left corner in view.
        if (QWidget* area = frame->parentWidget())
            frame->move(qMax(0, (area->width() - width) / 2), qMax(0, (area->height() - height) / 2));
    }
}

int LayOut(int width, int height, CVEYGrid* grid, QPushButton* close, const QList<QPushButton*>& rightToLeft, int* top)
{
    int w = width, h = height;
    if (w < 100)
        w = 200;
    if (h < 100)
        h = 100;
    FitCommandButton(close);
    const int bh = close->height();
    const int y = h - 8 - bh;
    int x = w - 8 - close->width();
    // A window of 600 by 400 with buttons of 75 by 23 has them at y 369, the close button at x 517
    // and the next one at 434.
    close->move(x, y);
    for (QPushButton* b : rightToLeft) {
        FitCommandButton(b);
        x -= 8 + b->width();
        b->move(x, y);
    }
    Place(grid, w, y);
    if (top)
        *top = y;
    return x;
}

void SetUp(CVEYGrid* grid, const DictionaryConfig& config, const QString& caption)
{
    if (grid->IsOpen())
        grid->Close(true);
    grid->SetColumnCount(2, 1);
    grid->m_table = config.table;
    grid->m_selectList = config.selectList;
    grid->SetColumn(0, caption, 100, 1);
    grid->m_sortColumn = 2;
    grid->Open();
}

void Place(CVEYGrid* grid, int width, int buttonsTop)
{
    // The 16 taken off are the margins above and below the grid: a buttonsTop of 369 gives a
    // height of 353, while 69 gives the minimum of 60.
    grid->PlaceInArea(QRect(8, 8, width - 24, qMax(60, buttonsTop - 8 - 8)));
}

void SeekEntry(CVEYGrid* grid, const QString& shown)
{
    QString text, prefix;
    SplitNumberPrefix(shown, text, prefix);
    grid->Seek(text);
}

bool RunEntryDialog(QWidget* parent, CVEYGrid* grid, const DictionaryConfig& config, bool modify,
                    CSQLConnection* connection)
{
    CDictionaryEntryDlg dlg(parent, connection);
    dlg.m_strTable = config.table;
    dlg.m_strTextColumn = config.textColumn;
    dlg.m_strDodatColumn = config.prefixColumn;
    if (modify) {
        const int row = grid->GetCurRow();
        dlg.m_bAddMode = false;
        dlg.m_strText = grid->GetCellText(0, row);
        dlg.m_strIdColumn = config.idColumn;
        dlg.m_strId = QString::number(grid->GetCellInt(1, row));
    }
    if (dlg.exec() != QDialog::Accepted)
        return false;
    SeekEntry(grid, dlg.m_strText);
    return true;
}

void DeleteCurrent(CVEYGrid* grid, const DictionaryConfig& config, CSQLConnection* connection)
{
    const int row = grid->GetCurRow();
    const QString shown = grid->GetCellText(0, row);
    const int id = grid->GetCellInt(1, row);
    // A failed delete is not reported: the grid reopens on what the table holds.
    DictionaryStore(config.kind, connection).Delete(id);
    StandAfterDelete(grid, shown, row);
}

void StandAfterDelete(CVEYGrid* grid, const QString& shown, int row)
{
    // Reopened first, so that a table left empty shows no rows.
    if (grid->IsOpen())
        grid->Close(false);
    if (grid->Open() && grid->GetRowCount() > 0)
        SeekEntry(grid, shown);
    // After the last of five rows is deleted, row is 4 and LastRow 3, so the grid stands on 3.
    // This comes after the seek, which moves the position itself.
    grid->SetCurRow(qMin(row, grid->LastRow()));
}

void DeleteIds(CVEYGrid* grid, const DictionaryConfig& config, const QList<int>& ids, CSQLConnection* connection)
{
    DictionaryStore store(config.kind, connection);
    for (int id : ids)
        store.Delete(id);
    grid->ClearMarks();
    grid->Seek(QString());
    grid->SetCurRow(0);
}

} // namespace DictionaryGrid
