#pragma once
// What the dictionary dialog and the dictionary windows do alike with their grid: set it up over one
// dictionary (the entry as shown in column 0, its id in column 1, sorted and searched by the bare text
// in column 2), run the entry dialog to add or change the current entry and stand on the result, and
// delete entries keeping the row position; and the frame around the grid: the command buttons, the
// keys typed in the grid and the layout.

#include "DictionaryKinds.h"

#include <QList>
#include <QString>

class CSQLConnection;
class CVEYGrid;
class QEvent;
class QObject;
class QPushButton;
class QWidget;

namespace DictionaryGrid {

// A command button named by its control id, 75 x 23, never the default button.
QPushButton* Button(QWidget* parent, const QString& text, int id);
// The grid with its search box over the connection; keys typed in the grid, its viewport and its search
// box reach keyFilter first.
CVEYGrid* CreateGrid(QWidget* parent, CSQLConnection* connection, QObject* keyFilter);
// The key of a key press; 0 for any other event.
int PressedKey(QEvent* event);
// Closes the MDI frame holding the window, or the window itself when it has none.
void CloseWindow(QWidget* window);
// Gives the MDI frame holding the window the size and centres it in its area; nothing without a frame.
void CentreFrame(QWidget* window, int width, int height);
// Lays out a window of the given size (taken as at least 200 x 100 when smaller than 100): the close
// button in the lower right corner, the other buttons right to left before it, the grid and its search
// box above them. Returns the left edge of the last button placed; top gets the buttons' top.
int LayOut(int width, int height, CVEYGrid* grid, QPushButton* close, const QList<QPushButton*>& rightToLeft,
           int* top = nullptr);

// Closes the grid when open, sets it up for a one-column kind and opens it.
void SetUp(CVEYGrid* grid, const DictionaryConfig& config, const QString& caption);
// The grid and its search box placed at (8, 8), width less 24, above a row of buttons buttonsTop high.
void Place(CVEYGrid* grid, int width, int buttonsTop);
// Runs the entry dialog to add (modify false) or change the current row; on OK the grid stands on the
// saved entry. True on OK.
bool RunEntryDialog(QWidget* parent, CVEYGrid* grid, const DictionaryConfig& config, bool modify,
                    CSQLConnection* connection);
// Deletes the current row and keeps the row index (the last row when fewer remain).
void DeleteCurrent(CVEYGrid* grid, const DictionaryConfig& config, CSQLConnection* connection);
// After a delete: reopens the grid at the deleted entry's place with the same row index (the last row
// when fewer remain).
void StandAfterDelete(CVEYGrid* grid, const QString& shown, int row);
// Deletes the given ids and reopens the grid at its first row.
void DeleteIds(CVEYGrid* grid, const DictionaryConfig& config, const QList<int>& ids, CSQLConnection* connection);
// Seeks the bare text of a shown entry (its filing prefix left out).
void SeekEntry(CVEYGrid* grid, const QString& shown);

} // namespace DictionaryGrid
