#pragma once
// One column of the data-bound grid: width in pixels or in per cent of its owner's client width, title,
// alignment, header-click and resize flags, and for icon columns the icons and the map from the row's
// value to an icon index. A plain record: the forms read and write its fields directly.

#include <QIcon>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class CVEYGridColumn {
public:
    int m_width = 25;
    int m_widthMode = 0; // 0 pixels, 1 per cent
    QPointer<QWidget> m_owner; // widget whose width a per-cent width refers to
    QList<QIcon> m_icons;
    QMap<int, int> m_iconMap;
    int m_alignment = 0; // 0 left, 1 centre, 2 right
    bool m_headerClick = true;
    bool m_resizable = true;
    QString m_title = QStringLiteral("Kolumna");
    bool m_counted = true;
    bool m_iconWithText = false;
    bool m_iconColumn = false;
    int m_iconSourceColumn = -1;
    int m_iconPlacement = 0; // 0 left, 1 centre, 2 right, 3 before the text, 4 after the text

    // Mode 0 or 1 stores the width and the mode; mode 2: the width is in pixels and the column keeps its
    // mode (a per-cent column stores width * 100 / the owner's width; without an owner nothing changes).
    void SetWidth(int width, int mode);
    // stored FALSE: the pixel width; TRUE: the stored value (per cent for a per-cent column).
    int GetWidth(bool stored = false) const;
    int OwnerWidth() const;
};
