/*
 * Sets up the shared front columns of a description grid: column 0 turns a kind value from the
 * result into an icon, and the six text columns after it take their widths from the caller's
 * record.
 */
#include "DescriptionColumns.h"

#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"
#include "ui/ListIcons.h"

#include <QIcon>
#include <QList>
#include <QString>

void SetDescriptionColumns(CVEYGrid& grid, const DescriptionColumns& columns)
{
    grid.SetColumn(0, QStringLiteral("Typ"), 5, 1);
    CVEYGridColumn& type = grid.m_columns[0];
    type.m_iconColumn = true;
    type.m_iconWithText = false;
    type.m_iconSourceColumn = columns.iconSource;
    // The kinds' icons are read once for the run.
    static const QList<QIcon> kindIcons = [] {
        QList<QIcon> icons;
        LoadListIcons(icons, false);
        return icons;
    }();
    type.m_icons = kindIcons;
    // Clearing first drops mappings left from another firstKind. With firstKind 0, a row whose
    // kind value is 2 gets icon 2; with firstKind 1 the same icon answers to value 3.
    type.m_iconMap.clear();
    for (int k = 0; k < 8; ++k)
        type.m_iconMap.insert(columns.firstKind + k, k);
    const char* const titles[6] = {"Hasło", "Tytuł", "Ozn. tomu", "M. wyd.", "Wydawca", "Data wyd."};
    for (int c = 0; c < 6; ++c)
        grid.SetColumn(c + 1, QString::fromUtf8(titles[c]), columns.widths[c], 1);
}
