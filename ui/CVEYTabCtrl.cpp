/*
 * Couples a QTabBar strip with a list of pages, entry i of m_pages being taken as the page of tab
 * i. A user's click or arrow key passes through the strip's handlers to BeforeUserChange, which
 * asks for a veto and hides the old page; QTabBar then switches, and its currentChanged signal
 * leads to OnCurrentChanged, which shows the new page and reports it. Program calls that can move
 * the current tab raise m_internal meanwhile, so that OnCurrentChanged stays silent.
 * LayoutChildren places strip and pages again when tabs, captions, side or size change.
 */
#include "CVEYTabCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabBarBase>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QWheelEvent>

// The strip of tabs: every change of tab that the user makes passes the control's veto first.
class CVEYTabBar : public QTabBar {
public:
    CVEYTabBar(CVEYTabCtrl* ctrl)
        : QTabBar(ctrl)
        , m_ctrl(ctrl)
    {
        // The control's paintEvent draws the frame, so the strip draws no base line itself.
        setDrawBase(false);
        setExpanding(false);
        // LayoutChildren cuts the strip to the control's size; the scroll buttons reach the tabs
        // that do not fit.
        setUsesScrollButtons(true);
    }

protected:
    // The veto is asked before QTabBar sees the event, because its handler switches the tab at
    // once. The style decides whether press or release selects, and only that event asks, so one
    // click does not ask twice.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (SelectsOn(QEvent::MouseButtonPress) && !Allow(e))
            return;
        QTabBar::mousePressEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (SelectsOn(QEvent::MouseButtonRelease) && !Allow(e))
            return;
        QTabBar::mouseReleaseEvent(e);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
            // Left means the previous tab, but in a right-to-left layout Right does. This has to
            // match QTabBar's own rule, or the veto would be asked for a different tab than the
            // one selected.
            const int offset = e->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left) ? -1 : 1;
            const int target = NextEnabled(offset);
            if (target >= 0 && target != currentIndex() && !m_ctrl->BeforeUserChange()) {
                e->accept();
                return;
            }
        }
        QTabBar::keyPressEvent(e);
    }

    // The wheel does not switch tabs (a change the owner could not veto in time).
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

private:
    bool SelectsOn(QEvent::Type type) const
    {
        QStyleOptionTabBarBase opt;
        opt.initFrom(this);
        return style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &opt, this) == type;
    }

    // False means vetoed, and the caller then keeps the event from QTabBar. A click that cannot
    // change the tab (other button, empty strip, current or disabled tab) passes without asking,
    // as BeforeUserChange would already hide the page.
    bool Allow(QMouseEvent* e)
    {
        if (e->button() != Qt::LeftButton)
            return true;
        const int index = tabAt(e->position().toPoint());
        if (index < 0 || index == currentIndex() || !isTabEnabled(index))
            return true;
        if (m_ctrl->BeforeUserChange())
            return true;
        e->accept();
        return false;
    }

    // Finds the tab an arrow key would reach, without wrapping round: with tab 1 of 0 to 3
    // disabled, going right from 0 gives 2, and going left from 0 gives -1.
    int NextEnabled(int offset) const
    {
        for (int i = currentIndex() + offset; i >= 0 && i < count(); i += offset) {
            if (isTabEnabled(i) && isTabVisible(i))
                return i;
        }
        return -1;
    }

    CVEYTabCtrl* m_ctrl;
};

CVEYTabCtrl::CVEYTabCtrl(QWidget* parent)
    : QWidget(parent)
{
    m_bar = new CVEYTabBar(this);
    // This one connection reports both user and program changes; m_internal tells them apart.
    connect(m_bar, &QTabBar::currentChanged, this, &CVEYTabCtrl::OnCurrentChanged);
}

CVEYTabCtrl::~CVEYTabCtrl()
{
    // Has to run before QWidget's destructor, which deletes the remaining children and with them
    // the pages that belong to the owner.
    RemoveAllPages();
}

// Calling setCurrentIndex on the returned strip skips m_internal: OnCurrentChanged then reports a
// change for which no veto was asked. SelectPage and SetCurSel avoid that.
QTabBar* CVEYTabCtrl::TabBar() const
{
    return m_bar;
}

const CVEYTabCtrl::Page* CVEYTabCtrl::PageAt(int index) const
{
    return index >= 0 && index < m_pages.size() ? &m_pages[index] : nullptr;
}

// The pointer leads into m_pages and holds only until the list changes. Null also stands for a tab
// that has no page entry.
CVEYTabCtrl::Page* CVEYTabCtrl::PageAt(int index)
{
    return index >= 0 && index < m_pages.size() ? &m_pages[index] : nullptr;
}

int CVEYTabCtrl::AddPage(const QString& title, quint32 data, QWidget* page)
{
    return AddPageEx(title, data, page, false);
}

int CVEYTabCtrl::AddPageEx(const QString& title, quint32 data, QWidget* page, bool deleteOnDestroy)
{
    if (!page)
        return -1;
    // The first tab added to an empty strip becomes current and makes QTabBar emit currentChanged;
    // the guard keeps that from being reported as a user's change.
    ++m_internal;
    const int index = m_bar->addTab(title);
    --m_internal;
    Page entry;
    entry.page = page;
    entry.deleteOnDestroy = deleteOnDestroy;
    entry.data = data;
    m_pages.append(entry);
    const int slot = int(m_pages.size()) - 1;
    page->setParent(this); // hides it
    if (!rect().isEmpty())
        SizePage(slot, width(), height());
    QWidget* focus = nullptr;
    if (OnPageAdded(slot, data)) {
        // The page's first control that takes the focus.
        for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
            // A bit test: TabFocus, StrongFocus and WheelFocus pass, while ClickFocus and NoFocus
            // do not.
            if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
                focus = w;
                break;
            }
        }
        if (!focus)
            focus = page;
    } else {
        // May be null or lie outside the page; ShowPage then leaves the focus alone.
        focus = QApplication::focusWidget();
    }
    m_pages[slot].focus = focus;
    if (slot == 0)
        page->show();
    else
        page->hide();
    LayoutChildren();
    return index;
}

bool CVEYTabCtrl::OnPageAdded(int, quint32)
{
    return true;
}

void CVEYTabCtrl::OnPageActivated(int, quint32) {}
void CVEYTabCtrl::OnPageDeactivating(int, quint32) {}
void CVEYTabCtrl::OnPageRemoving(int, quint32) {}

// Focus outside the page leaves the earlier remembered control in place. Call it before hiding the
// page, since hiding takes the focus away from its controls.
void CVEYTabCtrl::StoreFocus(int index)
{
    Page* p = PageAt(index);
    QWidget* focus = QApplication::focusWidget();
    if (p && p->page && focus && (focus == p->page || p->page->isAncestorOf(focus)))
        p->focus = focus;
}

void CVEYTabCtrl::ShowPage(int index)
{
    Page* p = PageAt(index);
    if (!p || !p->page)
        return;
    SizePage(index, width(), height());
    p->page->show();
    p->page->raise();
    // The control may have been deleted (the QPointer is then null) or moved elsewhere; only one
    // still on this page may pull the focus here.
    if (p->focus && (p->focus == p->page || p->page->isAncestorOf(p->focus)))
        p->focus->setFocus(Qt::OtherFocusReason);
}

// Does by hand what a user's change does through signals: store the focus, hide, switch, show. The
// OnPage hooks are not called, and selecting the current tab changes nothing.
bool CVEYTabCtrl::SelectPage(int index)
{
    if (index < 0 || index >= m_bar->count())
        return false;
    const int current = m_bar->currentIndex();
    if (index == current)
        return true;
    if (Page* p = PageAt(current); p && p->page) {
        StoreFocus(current);
        p->page->hide();
    }
    ++m_internal;
    m_bar->setCurrentIndex(index);
    --m_internal;
    ShowPage(index);
    return true;
}

// Runs before the strip switches, so the current index is still the tab being left. True lets the
// change go on, with the old page already hidden; a caller that gets true must let QTabBar handle
// the event.
bool CVEYTabCtrl::BeforeUserChange()
{
    const int current = m_bar->currentIndex();
    if (current < 0)
        return true;
    bool veto = false;
    // The slot writes to a local variable, so its answer counts only if given during the emit.
    emit TabChanging(this, current, &veto);
    if (veto)
        return false;
    if (!m_pages.isEmpty()) {
        if (Page* p = PageAt(current)) {
            // The hook sees the page still visible and focused. It must not add or remove pages,
            // because p points into m_pages.
            OnPageDeactivating(current, p->data);
            if (p->page) {
                StoreFocus(current);
                p->page->hide();
            }
        }
    }
    emit SelChanging(current);
    return true;
}

void CVEYTabCtrl::OnCurrentChanged(int index)
{
    // The index is -1 when the strip has no current tab left.
    if (m_internal || index < 0)
        return;
    if (!m_pages.isEmpty()) {
        ShowPage(index);
        if (const Page* p = PageAt(index))
            OnPageActivated(index, p->data);
    }
    QPointer<CVEYTabCtrl> self(this);
    // Posted, so SelChange below reaches direct slots before TabChanged. The index is captured by
    // value and names the tab of this change even if another follows first.
    QMetaObject::invokeMethod(
        this, [self, index]() {
            if (self)
                emit self->TabChanged(self, index);
        },
        Qt::QueuedConnection);
    emit SelChange(index);
}

// Leaves a margin of 4 on each side beyond the strip's band. With tabs on top, 300 x 200 and a
// strip 25 high, the page gets x 4, y 29, 292 x 167. Without tabs the band is 0.
void CVEYTabCtrl::SizePage(int index, int width, int height)
{
    const Page* p = PageAt(index);
    if (!p || !p->page)
        return;
    const bool vertical = m_position == QTabWidget::West || m_position == QTabWidget::East;
    QRect r;
    if (vertical) {
        const int band = m_bar->count() > 0 ? m_bar->sizeHint().width() : 0;
        const int left = m_position == QTabWidget::East ? 4 : band + 4;
        r = QRect(left, 4, width - band - 8, height - 8);
    } else {
        const int band = m_bar->count() > 0 ? m_bar->sizeHint().height() : 0;
        const int top = m_position == QTabWidget::South ? 4 : band + 4;
        r = QRect(4, top, width - 8, height - band - 8);
    }
    p->page->setGeometry(r);
}

// Same arithmetic as SizePage for the control's own size; change both together, or frame and pages
// part.
QRect CVEYTabCtrl::PageRect() const
{
    const bool vertical = m_position == QTabWidget::West || m_position == QTabWidget::East;
    const int band = m_bar->count() > 0 ? (vertical ? m_bar->sizeHint().width() : m_bar->sizeHint().height()) : 0;
    switch (m_position) {
    case QTabWidget::South: return QRect(4, 4, width() - 8, height() - band - 8);
    case QTabWidget::West: return QRect(band + 4, 4, width() - band - 8, height() - 8);
    case QTabWidget::East: return QRect(4, 4, width() - band - 8, height() - 8);
    default: return QRect(4, band + 4, width() - 8, height() - band - 8);
    }
}

QWidget* CVEYTabCtrl::GetPage(int index) const
{
    const Page* p = PageAt(index);
    return p ? p->page.data() : nullptr;
}

// 0 is also the answer for a tab without a page.
quint32 CVEYTabCtrl::GetPageData(int index) const
{
    const Page* p = PageAt(index);
    return p ? p->data : 0;
}

QWidget* CVEYTabCtrl::GetFocusWindow(int index) const
{
    const Page* p = PageAt(index);
    return p ? p->focus.data() : nullptr;
}

// Adds no entry to m_pages. A tab inserted before tabs with pages would shift their indices away
// from their entries.
int CVEYTabCtrl::InsertItem(int index, const QString& title)
{
    ++m_internal;
    const int at = m_bar->insertTab(index, title);
    --m_internal;
    LayoutChildren();
    return at;
}

bool CVEYTabCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= m_bar->count())
        return false;
    if (index < m_pages.size()) {
        // The entry leaves at the tab's index, so later pages move down with their tabs: after
        // deleting 1, page 2 answers to index 1.
        Page p = m_pages.takeAt(index);
        if (p.page) {
            p.page->hide();
            if (p.deleteOnDestroy)
                delete p.page.data();
        }
    }
    ++m_internal;
    m_bar->removeTab(index);
    --m_internal;
    LayoutChildren();
    return true;
}

void CVEYTabCtrl::DeleteAllItems()
{
    while (m_bar->count() > 0)
        DeleteItem(m_bar->count() - 1);
}

int CVEYTabCtrl::GetItemCount() const
{
    return m_bar->count();
}

int CVEYTabCtrl::GetCurSel() const
{
    return m_bar->currentIndex();
}

// Moves only the strip: pages and focus stay as they are, unlike SelectPage. -1 reports an index
// that is not a tab.
int CVEYTabCtrl::SetCurSel(int index)
{
    const int previous = m_bar->currentIndex();
    if (index < 0 || index >= m_bar->count())
        return -1;
    ++m_internal;
    m_bar->setCurrentIndex(index);
    --m_internal;
    return previous;
}

void CVEYTabCtrl::SetItemText(int index, const QString& title)
{
    m_bar->setTabText(index, title);
    LayoutChildren();
}

QString CVEYTabCtrl::GetItemText(int index) const
{
    return m_bar->tabText(index);
}

void CVEYTabCtrl::SetTabPosition(QTabWidget::TabPosition position)
{
    m_position = position;
    switch (position) {
    case QTabWidget::South: m_bar->setShape(QTabBar::RoundedSouth); break;
    case QTabWidget::West: m_bar->setShape(QTabBar::RoundedWest); break;
    case QTabWidget::East: m_bar->setShape(QTabBar::RoundedEast); break;
    default: m_bar->setShape(QTabBar::RoundedNorth); break;
    }
    // The shape turns the strip's size hint between wide and tall, so the layout must follow
    // setShape.
    LayoutChildren();
}

void CVEYTabCtrl::SetEraseBackground(bool erase)
{
    m_erase = erase;
    update();
}

// The tabs themselves stay. A second call finds an empty list, which lets a derived destructor
// call it ahead of the base one.
void CVEYTabCtrl::RemoveAllPages()
{
    for (int i = int(m_pages.size()) - 1; i >= 0; --i) {
        const Page p = m_pages[i];
        OnPageRemoving(i, p.data);
        // Tested after the hook, which may have destroyed the page itself.
        if (!p.page)
            continue;
        if (p.deleteOnDestroy) {
            delete p.page.data();
        } else {
            p.page->hide();
            // Without a parent of the control, the page becomes a hidden window of its own.
            p.page->setParent(parentWidget());
        }
    }
    m_pages.clear();
}

// The strip gets its preferred size, cut to the control: a hint of 420 x 25 in a width of 300
// gives 300 x 25. Hidden pages are sized too.
void CVEYTabCtrl::LayoutChildren()
{
    const QSize hint = m_bar->sizeHint();
    switch (m_position) {
    case QTabWidget::South:
        m_bar->setGeometry(0, height() - hint.height(), qMin(width(), hint.width()), hint.height());
        break;
    case QTabWidget::West: m_bar->setGeometry(0, 0, hint.width(), qMin(height(), hint.height())); break;
    case QTabWidget::East:
        m_bar->setGeometry(width() - hint.width(), 0, hint.width(), qMin(height(), hint.height()));
        break;
    default: m_bar->setGeometry(0, 0, qMin(width(), hint.width()), hint.height()); break;
    }
    for (int i = 0; i < m_pages.size(); ++i)
        SizePage(i, width(), height());
    update();
}

// The strip of tabs asks for other room (its tabs in another font, a caption changed): laid out again, so
// that no caption is cut.
bool CVEYTabCtrl::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        LayoutChildren();
    return QWidget::event(event);
}

void CVEYTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutChildren();
}

void CVEYTabCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_erase)
        painter.fillRect(rect(), palette().color(backgroundRole()));
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(this);
    // Undoes the margin of 4, so the frame surrounds the page and touches the strip.
    opt.rect = PageRect().adjusted(-4, -4, 4, 4);
    switch (m_position) {
    case QTabWidget::South: opt.shape = QTabBar::RoundedSouth; break;
    case QTabWidget::West: opt.shape = QTabBar::RoundedWest; break;
    case QTabWidget::East: opt.shape = QTabBar::RoundedEast; break;
    default: opt.shape = QTabBar::RoundedNorth; break;
    }
    opt.tabBarSize = m_bar->sizeHint();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &painter, this);
}

// Large enough for the strip and the largest page. With tabs on top, a strip of 200 x 25 and a
// page of 300 x 150 give 308 x 183.
QSize CVEYTabCtrl::sizeHint() const
{
    QSize s = m_bar->sizeHint();
    for (const Page& p : m_pages) {
        if (p.page)
            s = s.expandedTo(p.page->sizeHint() + QSize(8, 8 + m_bar->sizeHint().height()));
    }
    return s;
}

QSize CVEYTabCtrl::minimumSizeHint() const
{
    return m_bar->minimumSizeHint();
}
