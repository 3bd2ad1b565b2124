#include "CommandButton.h"

#include "CVEYGrid.h"

#include <QPushButton>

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
