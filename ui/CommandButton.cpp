/*
 * Creates and sizes command buttons and tells whether a grid has rows to act on.
 */
#include "CommandButton.h"

#include "CVEYGrid.h"

#include <QPushButton>
#include <QStyle>

QPushButton* MakeCommandButton(QWidget* parent, const QString& text, int id)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    b->resize(75, 23);
    return b;
}

bool GridHasRows(const CVEYGrid* grid)
{
    return grid->IsOpen() && (grid->m_totalRows > 0 || grid->GetRowCount() > 0);
}

void FitCommandButton(QPushButton* button)
{
    QString text = button->text();
    // A doubled ampersand is a literal one, so it is parked as \x01 while the single shortcut
    // marks are removed: "&Save && Close" is measured as "Save & Close".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    const QStyle* style = button->style();
    int need = button->fontMetrics().horizontalAdvance(text) +
               2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                    style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    // The 4 pixels are room between picture and text.
    if (!button->icon().isNull())
        need += button->iconSize().width() + 4;
    if (need > button->width())
        button->resize(need, button->height());
}
