// The tab control: pages shown and hidden, the owner's veto before a change, the notice after it, the
// focus kept per page, and Enter/Esc on a page reaching the owning dialog.
#include "ui/CVEYEdit.h"
#include "ui/CVEYTabCtrl.h"
#include "ui/CVEYTabPage.h"
#include "tests/support/LayoutCheck.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Drives CVEYTabCtrl with mouse, keys and program calls, and checks selection, page visibility,
// focus and signals. Most tests build a Fixture, a dialog with two pages of line edits, call Show
// and then act on it; extra widgets go in before Show. A change by the user sends TabChanging
// first, where a veto stops everything after it, and TabChanged follows later through the event
// queue. SelectPage sends neither of the two. The tests for destruction and for tabs without pages
// build the control directly.
struct Fixture {
    QDialog dlg;
    CVEYTabCtrl* tabs;
    CVEYTabPage* page0;
    CVEYTabPage* page1;
    QLineEdit* a0;
    QLineEdit* b0;
    QLineEdit* a1;

    // The pages are created without a parent, and AddPage puts them under the tab control. a0 is
    // created before b0, which makes it the first edit of its page. The numbers 10 and 11 are the
    // page data that GetPageData returns.
    Fixture()
    {
        auto* lay = new QVBoxLayout(&dlg);
        tabs = new CVEYTabCtrl(&dlg);
        lay->addWidget(tabs);
        page0 = new CVEYTabPage;
        a0 = new QLineEdit(page0);
        b0 = new QLineEdit(page0);
        auto* l0 = new QVBoxLayout(page0);
        l0->addWidget(a0);
        l0->addWidget(b0);
        page1 = new CVEYTabPage;
        a1 = new QLineEdit(page1);
        (new QVBoxLayout(page1))->addWidget(a1);
        tabs->AddPage(QStringLiteral("Dane"), 10, page0);
        tabs->AddPage(QStringLiteral("Zdjęcie"), 11, page1);
        dlg.resize(400, 300);
    }
    // AddPage leaves the pages with the caller, so they are deleted here after the control. dlg is
    // a member and is destroyed after this body; by then the three have left its child list and
    // are not deleted twice.
    ~Fixture()
    {
        delete tabs;
        delete page0;
        delete page1;
    }
    // Kept apart from the constructor so that a test can add buttons or edits first. The focus
    // checks need an active window.
    void Show()
    {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
    }
    // Sends a real click to the strip, so the change takes the user's path with its notices,
    // unlike SelectPage.
    void ClickTab(int index)
    {
        QTabBar* bar = tabs->TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    }
};

} // namespace

class TestVeyTabCtrl : public QObject {
    Q_OBJECT
private slots:
    void addPage();
    void userChangeSendsNotices();
    void vetoKeepsTheTab();
    void focusComesBackPerPage();
    void selectPageFromProgram();
    void pageGeometry();
    void captionsWholeInTheWindowFont();
    void enterAndEscReachTheDialog();
    void invalidEditOnLeftPageDoesNotHoldTheFocus();
    void pagesOnDestruction();
    void tabsOnly();
};

void TestVeyTabCtrl::addPage()
{
    CVEYTabCtrl tabs;
    // A null page is refused with -1 and must not leave an empty tab behind.
    QCOMPARE(tabs.AddPage(QStringLiteral("x"), 0, nullptr), -1);
    QCOMPARE(tabs.GetItemCount(), 0);

    Fixture f;
    f.Show();
    QCOMPARE(f.tabs->GetItemCount(), 2);
    QVERIFY(f.page0->isVisible());
    QVERIFY(!f.page1->isVisible());
    QCOMPARE(f.page0->parentWidget(), f.tabs);
    QCOMPARE(f.tabs->GetPageData(1), 11u);
    // With nothing focused by the test, the page's first edit is its focus widget.
    QCOMPARE(f.tabs->GetFocusWindow(0), f.a0);
}

void TestVeyTabCtrl::userChangeSendsNotices()
{
    Fixture f;
    f.Show();
    QSignalSpy changing(f.tabs, &CVEYTabCtrl::TabChanging);
    QSignalSpy changed(f.tabs, &CVEYTabCtrl::TabChanged);
    QSignalSpy selChange(f.tabs, &CVEYTabCtrl::SelChange);
    f.ClickTab(1);
    QCOMPARE(changing.count(), 1);
    // Argument 1 of TabChanging is the tab being left, here 0. For TabChanged below it is the tab
    // arrived at, here 1.
    QCOMPARE(changing.first().at(1).toInt(), 0);
    QCOMPARE(f.tabs->GetCurSel(), 1);
    QVERIFY(f.page1->isVisible());
    QVERIFY(!f.page0->isVisible());
    QCOMPARE(selChange.count(), 1);
    QCOMPARE(changed.count(), 0); // delivered through the event queue
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(1).toInt(), 1);

    // The arrow keys on the strip go the same way.
    f.tabs->TabBar()->setFocus();
    QTest::keyClick(f.tabs->TabBar(), Qt::Key_Left);
    QCOMPARE(f.tabs->GetCurSel(), 0);
    QCOMPARE(changing.count(), 2);
    // The strip now goes from tab 1 back to 0, so the tab being left is 1.
    QCOMPARE(changing.last().at(1).toInt(), 1);
    QTRY_COMPARE(changed.count(), 2);
}

void TestVeyTabCtrl::vetoKeepsTheTab()
{
    Fixture f;
    f.Show();
    // The lambda runs inside the emit and answers through the pointer, so the control has the veto
    // before it goes on to switch.
    connect(f.tabs, &CVEYTabCtrl::TabChanging, f.tabs, [](CVEYTabCtrl*, int, bool* veto) { *veto = true; });
    QSignalSpy changed(f.tabs, &CVEYTabCtrl::TabChanged);
    QSignalSpy selChanging(f.tabs, &CVEYTabCtrl::SelChanging);
    f.ClickTab(1);
    f.tabs->TabBar()->setFocus();
    QTest::keyClick(f.tabs->TabBar(), Qt::Key_Right);
    // TabChanged comes through the event queue, so a count of 0 means something only after the
    // loop has had time to run.
    QTest::qWait(20);
    QCOMPARE(f.tabs->GetCurSel(), 0);
    QVERIFY(f.page0->isVisible());
    QVERIFY(!f.page1->isVisible());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(selChanging.count(), 0);
}

void TestVeyTabCtrl::focusComesBackPerPage()
{
    Fixture f;
    f.Show();
    // b0 rather than a0: coming back to the first edit would not show that the focus was
    // remembered.
    f.b0->setFocus();
    f.ClickTab(1);
    QCOMPARE(QApplication::focusWidget(), f.a1);
    f.ClickTab(0);
    QCOMPARE(QApplication::focusWidget(), f.b0);
}

void TestVeyTabCtrl::selectPageFromProgram()
{
    Fixture f;
    f.Show();
    QSignalSpy changing(f.tabs, &CVEYTabCtrl::TabChanging);
    QSignalSpy changed(f.tabs, &CVEYTabCtrl::TabChanged);
    // Indexes outside the two pages return false. Selecting the page that is already current, as
    // done next, counts as success.
    QVERIFY(!f.tabs->SelectPage(5));
    QVERIFY(!f.tabs->SelectPage(-1));
    QVERIFY(f.tabs->SelectPage(0));
    QVERIFY(f.tabs->SelectPage(1));
    QCOMPARE(f.tabs->GetCurSel(), 1);
    QVERIFY(f.page1->isVisible());
    QVERIFY(!f.page0->isVisible());
    // Gives a queued TabChanged the time to turn up before the count is checked.
    QTest::qWait(20);
    QCOMPARE(changing.count(), 0);
    QCOMPARE(changed.count(), 0);
}

void TestVeyTabCtrl::pageGeometry()
{
    Fixture f;
    f.Show();
    const int band = f.tabs->TabBar()->sizeHint().height();
    const QSize s = f.tabs->size();
    // The page fills what the strip leaves free, with a margin of 4 on every side. For a control
    // of 380 x 280 and a strip 24 high that is x 4, y 28, width 372, height 248, which ends at
    // 276, 4 above the bottom edge.
    QCOMPARE(f.page0->geometry(), QRect(4, band + 4, s.width() - 8, s.height() - band - 8));
    f.tabs->SetTabPosition(QTabWidget::South);
    // With the strip at the bottom only the top edge moves, to 4; the size stays the same.
    QCOMPARE(f.page0->geometry(), QRect(4, 4, s.width() - 8, s.height() - band - 8));
}

// A window shown in the desktop's font and then given a larger one of its own keeps every tab's caption
// whole.
void TestVeyTabCtrl::captionsWholeInTheWindowFont()
{
    Fixture f;
    f.Show();
    QFont larger = f.dlg.font();
    // The size is read through QFontInfo because QFont::pixelSize() returns -1 for a font that was
    // set in points.
    larger.setPixelSize(QFontInfo(larger).pixelSize() * 2);
    larger.setBold(true);
    f.tabs->setFont(larger);
    // Lets pending font and layout events run, so the strip is measured in its new state.
    QApplication::processEvents();
    QCOMPARE(LayoutCheck::CutTextsOf(f.tabs->TabBar()), QStringList());
}

// Each key closes the dialog, so each block gets a Fixture of its own.
void TestVeyTabCtrl::enterAndEscReachTheDialog()
{
    {
        Fixture f;
        auto* ok = new QPushButton(QStringLiteral("OK"), &f.dlg);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &f.dlg, &QDialog::accept);
        // The button sits in the dialog's layout, outside the tab control, so Return has to travel
        // from the page's edit up to the dialog to press it.
        f.dlg.layout()->addWidget(ok);
        f.Show();
        f.a0->setFocus();
        QTest::keyClick(f.a0, Qt::Key_Return);
        QVERIFY(!f.dlg.isVisible());
        QCOMPARE(f.dlg.result(), int(QDialog::Accepted));
    }
    {
        Fixture f;
        f.Show();
        f.a0->setFocus();
        // No button is needed here: QDialog itself turns Esc into a reject.
        QTest::keyClick(f.a0, Qt::Key_Escape);
        QVERIFY(!f.dlg.isVisible());
        QCOMPARE(f.dlg.result(), int(QDialog::Rejected));
    }
}

void TestVeyTabCtrl::invalidEditOnLeftPageDoesNotHoldTheFocus()
{
    Fixture f;
    auto* bad = new CVEYEdit(f.page0);
    f.page0->layout()->addWidget(bad);
    bad->SetType(3, false); // empty: invalid
    f.Show();
    bad->setFocus();
    f.ClickTab(1);
    // Time for an edit that takes the focus back with a delay to do so; without the wait such a
    // case would go unnoticed.
    QTest::qWait(30);
    QCOMPARE(f.tabs->GetCurSel(), 1);
    QCOMPARE(QApplication::focusWidget(), f.a1);
}

void TestVeyTabCtrl::pagesOnDestruction()
{
    QWidget owner;
    auto* tabs = new CVEYTabCtrl(&owner);
    // A QPointer becomes null when its object is deleted, so it shows after the delete which page
    // survived.
    QPointer<QWidget> kept = new QWidget;
    QPointer<QWidget> owned = new QWidget;
    tabs->AddPage(QStringLiteral("a"), 0, kept);
    // The last argument hands the page to the control, which then deletes it along with itself.
    // The page added with AddPage only moves up to the control's parent.
    tabs->AddPageEx(QStringLiteral("b"), 0, owned, true);
    delete tabs;
    QVERIFY(owned.isNull());
    QVERIFY(!kept.isNull());
    QCOMPARE(kept->parentWidget(), &owner);
}

// Uses the control as a bare strip, with items that have no page behind them.
void TestVeyTabCtrl::tabsOnly()
{
    CVEYTabCtrl tabs;
    tabs.resize(300, 200);
    tabs.InsertItem(0, QStringLiteral("Pierwsza"));
    tabs.InsertItem(1, QStringLiteral("Druga"));
    tabs.SetItemText(1, QStringLiteral("Trzecia"));
    QCOMPARE(tabs.GetItemText(1), QStringLiteral("Trzecia"));
    QSignalSpy selChange(&tabs, &CVEYTabCtrl::SelChange);
    QSignalSpy selChanging(&tabs, &CVEYTabCtrl::SelChanging);
    // Returns the previous selection, 0. A change by the program sends no SelChange; the click
    // further down does.
    QCOMPARE(tabs.SetCurSel(1), 0);
    QCOMPARE(selChange.count(), 0);
    tabs.show();
    QTest::mouseClick(tabs.TabBar(), Qt::LeftButton, Qt::NoModifier, tabs.TabBar()->tabRect(0).center());
    QCOMPARE(tabs.GetCurSel(), 0);
    QCOMPARE(selChanging.count(), 1);
    // SelChanging carries the tab being left, 1, not the one clicked.
    QCOMPARE(selChanging.first().at(0).toInt(), 1);
    QCOMPARE(selChange.count(), 1);
    QVERIFY(tabs.DeleteItem(0));
    QCOMPARE(tabs.GetItemCount(), 1);
    QCOMPARE(tabs.EraseBackground(), true);
    tabs.SetEraseBackground(false);
    QCOMPARE(tabs.EraseBackground(), false);
}

QTEST_MAIN(TestVeyTabCtrl)
#include "tst_vey_tabctrl.moc"
