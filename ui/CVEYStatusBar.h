#pragma once
// A status bar with one tooltip over its whole area.
#include <QStatusBar>

class CVEYStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CVEYStatusBar(QWidget* parent = nullptr);
};
