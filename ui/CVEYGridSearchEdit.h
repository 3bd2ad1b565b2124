#pragma once
// The search box below a data-bound grid: what is typed positions the grid (or its key list), arrows and
// page keys go to the grid, a space completes the next word of the current row's key, and with the
// grid's completion flag every character completes the whole key.

#include "CVEYEdit.h"

class CVEYGrid;

class CVEYGridSearchEdit : public CVEYEdit {
    Q_OBJECT
public:
    CVEYGridSearchEdit(CVEYGrid* grid, QWidget* parent);

    CVEYGrid* m_grid = nullptr;
    bool m_changeHandling = true;

    void OnChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnChar(QKeyEvent* event);
};
