#pragma once
// Small pieces the windows over a grid build their controls with.

class CVEYGrid;
class QPushButton;
class QString;
class QWidget;

// A command button of a window: the text, the command id as its object name, 75 x 23, never default.
QPushButton* MakeCommandButton(QWidget* parent, const QString& text, int id);
// Widens a button whose text (and picture) does not fit in its width in its present font; its height
// stays.
void FitCommandButton(QPushButton* button);

// The grid holds rows (its count, or the rows of its block when the count is unknown).
bool GridHasRows(const CVEYGrid* grid);
