#pragma once
// The base of every tab page: a child form shown by a CVEYTabCtrl. A page never closes itself: Enter
// and Esc typed on it reach the dialog that owns the tab control, which answers them as its own OK and
// Cancel; the owner connects to the page's controls directly.

#include <QWidget>

class CVEYTabPage : public QWidget {
    Q_OBJECT
public:
    explicit CVEYTabPage(QWidget* parent = nullptr);
    ~CVEYTabPage() override;
};
