#pragma once
// The tab control of the program's dialogs and forms: a strip of tabs over a display area. Each tab may
// own a page window (normally a CVEYTabPage) that the control sizes to its display area and shows while
// its tab is selected, remembering for every page which control had the focus. The control can also be
// used for its tabs only (InsertItem, SetCurSel, SetItemText), the owner showing its own controls on
// SelChanging / SelChange.
//
// A change of tab by the user (mouse or arrow keys) first emits TabChanging, which a directly connected
// slot may veto; after the change TabChanged is delivered through the event queue.
//
// Pages added with AddPage stay the owner's: when the control is destroyed they are hidden and handed
// back to the control's own parent. Pages added with AddPageEx(..., true) are deleted with the control.

#include <QList>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

class QTabBar;
class CVEYTabBar;

class CVEYTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CVEYTabCtrl(QWidget* parent = nullptr);
    ~CVEYTabCtrl() override;

    // Adds a tab with its page at the end; -1 when page is null (no tab is left behind). The page becomes
    // a child of the control; the first page is shown, later ones stay hidden until selected.
    int AddPage(const QString& title, quint32 data, QWidget* page);
    int AddPageEx(const QString& title, quint32 data, QWidget* page, bool deleteOnDestroy);
    // Selects a tab from the program: no veto, no signals. False for an index that is not a tab.
    bool SelectPage(int index);
    // Places a tab's page in the display area of a control of width x height.
    void SizePage(int index, int width, int height);
    QWidget* GetPage(int index) const;
    quint32 GetPageData(int index) const;
    // The control that gets the focus when the tab's page is shown.
    QWidget* GetFocusWindow(int index) const;
    int GetPageCount() const { return int(m_pages.size()); }

    // Plain tab operations (no notifications).
    int InsertItem(int index, const QString& title);
    bool DeleteItem(int index);
    void DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    // Returns the previously selected tab.
    int SetCurSel(int index);
    void SetItemText(int index, const QString& title);
    QString GetItemText(int index) const;

    // Where the tabs stand: North (default), South, West or East.
    void SetTabPosition(QTabWidget::TabPosition position);
    QTabWidget::TabPosition TabPosition() const { return m_position; }
    QTabBar* TabBar() const;
    // The display area for the current size.
    QRect PageRect() const;

    // Whether the control fills its background before painting; on by default.
    void SetEraseBackground(bool erase);
    bool EraseBackground() const { return m_erase; }

    // Destroys the pages (last first), calling OnPageRemoving for each. The destructor calls it; a derived
    // class that overrides OnPageRemoving calls it from its own destructor.
    void RemoveAllPages();

signals:
    // Before a change of tab by the user ("WM_VEYTABCHANGING": the control and the index of the tab being
    // left). A directly connected slot sets *veto to true to keep the current tab.
    void TabChanging(CVEYTabCtrl* ctrl, int current, bool* veto);
    // After a change of tab by the user, through the event queue ("WM_VEYTABCHANGED": the control and
    // the index of the new tab).
    void TabChanged(CVEYTabCtrl* ctrl, int index);
    // The tab strip's own notifications as the owner sees them: a change not vetoed is about to happen /
    // has happened.
    void SelChanging(int current);
    void SelChange(int index);

protected:
    // After a tab with a page has been added: true makes the page's first focusable control the tab's
    // focus window, false the control that has the focus now.
    virtual bool OnPageAdded(int index, quint32 data);
    // After a user's change of tab has shown the new page.
    virtual void OnPageActivated(int index, quint32 data);
    // Before a user's change of tab hides the page being left.
    virtual void OnPageDeactivating(int index, quint32 data);
    // For each tab, last first, when the pages are removed.
    virtual void OnPageRemoving(int index, quint32 data);

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    friend class CVEYTabBar;
    struct Page {
        QPointer<QWidget> page;
        bool deleteOnDestroy = false;
        QPointer<QWidget> focus;
        quint32 data = 0;
    };

    bool BeforeUserChange();
    void OnCurrentChanged(int index);
    void StoreFocus(int index);
    void ShowPage(int index);
    void LayoutChildren();
    const Page* PageAt(int index) const;
    Page* PageAt(int index);

    CVEYTabBar* m_bar = nullptr;
    QList<Page> m_pages;
    QTabWidget::TabPosition m_position = QTabWidget::North;
    bool m_erase = true;
    int m_internal = 0; // programmatic changes of the strip in progress
};
