#pragma once
// What the collection windows over a grid share: the grid with its search box above a row of buttons
// along the bottom, closing through their MDI frame, their keys handled wherever the focus is in the
// window, and printing what was laid out in the window's printer.

#include <QList>
#include <QWidget>

class CVEYGrid;
class CVEYPrinter;
class QPushButton;

class CCollectionForm : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The command button with that id (its object name); null when the window has none.
    QPushButton* Button(int id) const;

protected:
    // Places the grid and its search box over the window, the buttons (right to left) at the bottom right
    // of a bottom row bottomHeight high; returns the top of that row.
    int LayOutGrid(CVEYGrid* grid, const QList<QPushButton*>& rightToLeft, int bottomHeight);
    void CloseWindow();
    // A key the window acts on, from the window itself or from a child it filters; false passes it on.
    virtual bool HandleKey(int key) = 0;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Prints the printout laid out in the printer and empties it; a failure is reported.
    static void PrintLaidOut(CVEYPrinter& printer);

    QList<QPushButton*> m_buttons;
};
