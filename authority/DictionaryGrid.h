#pragma once
// What the dictionary dialog and the dictionary windows do alike with their grid: set it up over one
// dictionary (the entry as shown in column 0, its id in column 1, sorted and searched by the bare text
// in column 2), run the entry dialog to add or change the current entry and stand on the result, and
// delete entries keeping the row position.

#include "DictionaryKinds.h"

#include <QList>
#include <QString>

class CSQLConnection;
class CVEYGrid;
class QWidget;

namespace DictionaryGrid {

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
