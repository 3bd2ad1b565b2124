/*
 * Gives the collection windows their common layout, key handling, closing and printing. A key
 * press reaches the derived window's HandleKey through keyPressEvent, or through eventFilter for
 * children that the window filters; a key it declines takes its usual course.
 */
#include "CCollectionForm.h"

#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CommandButton.h"
#include "ui/CVEYPrinter.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

QPushButton* CCollectionForm::Button(int id) const
{
    for (QPushButton* b : m_buttons)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

int CCollectionForm::LayOutGrid(CVEYGrid* grid, const QList<QPushButton*>& rightToLeft, int bottomHeight)
{
    int w = width(), h = height();
    if (w < 100)
        w = 200;
    if (h < 100)
        h = 100;
    const int y = h - 8 - 23;
    int x = w - 8;
    for (QPushButton* b : rightToLeft) {
        FitCommandButton(b);
        x -= b->width();
        b->move(x, y);
        x -= 8;
    }
    // At h = 440 and bottomHeight 23 the grid is 377 high and ends at 385, above the buttons at
    // 409.
    grid->PlaceInArea(QRect(8, 8, w - 24, qMax(60, h - 40 - bottomHeight)));
    return y;
}

void CCollectionForm::CloseWindow()
{
    // The close waits for the event loop, so the key or click handler that asked for it finishes
    // first.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        QTimer::singleShot(0, frame, &QWidget::close);
    else
        QTimer::singleShot(0, this, &QWidget::close);
}

void CCollectionForm::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event->key()))
        QWidget::keyPressEvent(event);
}

bool CCollectionForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CCollectionForm::PrintLaidOut(CVEYPrinter& printer)
{
    if (printer.PrintDoc())
        printer.Reset();
    else
        VeyMessageBox(QStringLiteral("Podczas wydruku wystąpił błąd"), Vey::MB_OK | Vey::MB_ICONERROR);
}
