#pragma once
// One saved view of the data-bound grid: its whole query state, its columns and its search box, so that
// a form can show another list in the same grid and come back to the same place (PushView / PopView).

#include "CVEYGridColumn.h"

#include <QList>
#include <QString>

struct CVEYGridView {
    bool showSearchBox = true;
    QString filter;
    QString firstRowKey;
    QString prevAnchor;
    int curRow = 0;
    bool headerClick = false;
    int selectedHeader = -1;
    QString table, selectList;
    bool ascending = true;
    QString groupBy, orderBy;
    int sortColumn = -1;
    bool completion = false;
    QString fullSQL;
    int firstShownColumn = 0, shownColumnCount = 0;
    bool horzScrolling = false;
    QList<CVEYGridColumn> columns;
    int toolTipMode = 3;
    QString toolTipText;
    QString boxText;
    int boxSelStart = 0, boxSelEnd = 0;
    bool boxChangeHandling = true;
    int boxMaskType = 0;
    QString boxAllowedChars;
    int boxMin = 0, boxMax = 0;
    QString boxMinDate, boxMaxDate;
    QString boxToolTipText;
};
