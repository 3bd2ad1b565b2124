// The smaller controls: combo box, owner-drawn check box, multi-selection tree, check-box group box,
// bitmap button and the painting target of the grids.
#include "ui/CVEYBitmapButton.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYCheckGroupBox.h"
#include "ui/CVEYCheckTree.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYMemDC.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Focus events, and with them the focus colours the tests read, only arrive in an active window,
// so the tests wait for activation here. QVERIFY returns from the function it stands in: a failed
// wait is recorded, but the calling test goes on past Show().
void Show(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// visualItemRect() answers in viewport coordinates, so the click goes to the viewport and not to
// the tree. The item's parents must be expanded and the tree shown first, since an item that is
// not laid out has an empty rectangle.
void Click(CVEYCheckTree* tree, QTreeWidgetItem* item, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, tree->visualItemRect(item).center());
}

// The first press and release reach the tree as an ordinary click before the double click does, as
// with a real mouse. With Ctrl held, that first click therefore also passes through the picking
// code.
void DoubleClick(CVEYCheckTree* tree, QTreeWidgetItem* item, Qt::KeyboardModifiers mods)
{
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, mods, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, mods, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, mods, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, mods, at);
}

} // namespace

// Qt Test runs each private slot as a test of its own. The tests share no members: each builds its
// controls under a local parent, which deletes them when the test returns, so their order does not
// matter.
class TestVeyControls : public QObject {
    Q_OBJECT
private slots:
    void comboEditAndFocusColour();
    void comboCompletionFlag();
    void comboDroppedWidth();
    void checkBox();
    void checkTree();
    void checkTreeDoubleClickAndRemoval();
    void groupBox();
    void groupBoxListedControlsAndCaption();
    void bitmapButton();
    void paintTarget();
};

void TestVeyControls::comboEditAndFocusColour()
{
    QWidget w;
    auto* list = new CVEYComboBox(&w);
    auto* combo = new CVEYComboBox(&w);
    auto* other = new QLineEdit(&w);
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(list);
    lay->addWidget(combo);
    lay->addWidget(other);
    combo->setEditable(true); // the plain edit is replaced before the combo box shows
    list->addItems({QStringLiteral("Uczniowie"), QStringLiteral("Nauczyciele")});
    Show(&w);
    // GetEdit() gives an edit for the editable box only; a plain list has none to return.
    QVERIFY(combo->GetEdit());
    QVERIFY(!list->GetEdit());

    const QColor yellow(255, 255, 0);
    list->setFocus();
    // A box without an edit shows the focus through the Button and ButtonText roles, while an
    // editable one uses Base. A change to the colouring has to keep both ways.
    QCOMPARE(list->palette().color(QPalette::Button), yellow);
    QCOMPARE(list->palette().color(QPalette::ButtonText), QColor(0, 0, 0));
    combo->setFocus();
    QVERIFY(list->palette().color(QPalette::Button) != yellow);
    QCOMPARE(combo->palette().color(QPalette::Base), yellow);
    other->setFocus();
    QVERIFY(combo->palette().color(QPalette::Base) != yellow);
    // The first item added to an empty combo box becomes the current one, so there is a text to
    // read although nothing was chosen.
    QCOMPARE(GetComboText(list), QStringLiteral("Uczniowie"));
}

// Follows m_nAllowCompletion through a run of keys: it is 1 after a typed character or an arrow
// key and 0 after a key that deletes, so that completion would not put back what the user has just
// removed.
void TestVeyControls::comboCompletionFlag()
{
    QWidget w;
    auto* combo = new CVEYComboBox(&w);
    (new QVBoxLayout(&w))->addWidget(combo);
    combo->SetEditable(true);
    Show(&w);
    combo->setFocus();
    QTest::keyClicks(combo, QStringLiteral("ab"));
    QCOMPARE(GetComboText(combo), QStringLiteral("ab"));
    QCOMPARE(combo->m_nAllowCompletion, 1);
    QTest::keyClick(combo, Qt::Key_Backspace);
    QCOMPARE(combo->m_nAllowCompletion, 0);
    QCOMPARE(GetComboText(combo), QStringLiteral("a"));
    // The caret already stands at the end of "a", so Right moves nothing and Delete below finds
    // nothing to remove. The flag still changes both times: it depends on the key, not on its
    // effect on the text.
    QTest::keyClick(combo, Qt::Key_Right);
    QCOMPARE(combo->m_nAllowCompletion, 1);
    QTest::keyClick(combo, Qt::Key_Delete);
    QCOMPARE(combo->m_nAllowCompletion, 0);
    // With tracking off the flag keeps its last value. Typing "c" would otherwise have raised it
    // from 0 to 1, as "ab" did above.
    combo->m_nKeyTracking = 0;
    QTest::keyClicks(combo, QStringLiteral("c"));
    QCOMPARE(combo->m_nAllowCompletion, 0);
}

void TestVeyControls::comboDroppedWidth()
{
    QWidget parent;
    // A plain widget has no margins, so contentsRect() is the full 200 pixels wide and the upper
    // limit below can be worked out without showing anything.
    parent.resize(200, 100);
    auto* combo = new CVEYComboBox(&parent);
    const QFontMetrics fm(combo->font());
    // With no items the width is just the spare room of one "0".
    QCOMPARE(combo->AdjustDroppedWidth(), fm.horizontalAdvance(QStringLiteral("0")));
    combo->addItem(QString(80, QLatin1Char('W')));
    // Eighty letters W are far wider than the parent, so the width stops at the parent's inner
    // width less the width of "123".
    QCOMPARE(combo->AdjustDroppedWidth(), parent.contentsRect().width() - fm.horizontalAdvance(QStringLiteral("123")));
    combo->clear();
    combo->addItem(QStringLiteral("ab"));
    const int scrollBar = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
    // Below the limit the width is the text, the scroll bar and one "0" of spare room. The metrics
    // come from the combo's own font and style, so the test does not depend on the platform.
    QCOMPARE(combo->AdjustDroppedWidth(),
             fm.horizontalAdvance(QStringLiteral("ab")) + scrollBar + fm.horizontalAdvance(QStringLiteral("0")));
}

void TestVeyControls::checkBox()
{
    QWidget w;
    auto* box = new CVEYCheckBox(QStringLiteral("Zapisz w słowniku"), &w);
    auto* other = new QLineEdit(&w);
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(box);
    lay->addWidget(other);
    Show(&w);

    // Any value but 0 counts as checked: 2 is stored and read back as 1.
    box->SetCheck(2);
    QCOMPARE(box->GetCheck(), 1);
    box->SetCheck(0);
    QCOMPARE(box->GetCheck(), 0);
    // Two pixels from the right edge is well past the text in a box stretched by the layout, so
    // the whole width of the control must take the click.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() - 2, box->height() / 2));
    QCOMPARE(box->GetCheck(), 1);

    box->SetToolTipText(QStringLiteral("Zapisz w słowniku oznaczeń odpowiedzialności"));
    // An empty text is ignored and the earlier tool tip stays.
    box->SetToolTipText(QString());
    QCOMPARE(box->toolTip(), QStringLiteral("Zapisz w słowniku oznaczeń odpowiedzialności"));

    box->setFocus();
    QCOMPARE(box->InnerColor(), QColor(255, 255, 0));
    other->setFocus();
    QCOMPARE(box->InnerColor(), QColor(Qt::white));
    // Being disabled is tested with the focus elsewhere; the inside of the box then takes the
    // button colour instead of white.
    box->setEnabled(false);
    QCOMPARE(box->InnerColor(), box->palette().color(QPalette::Button));

    QCOMPARE(box->BoxRect().left(), 3);
    box->SetLeftText(true);
    // With the text on the left the box moves to the right edge, 16 pixels in: in a control 200
    // pixels wide it would start at 184 instead of 3.
    QCOMPARE(box->BoxRect().left(), box->width() - 16);
}

void TestVeyControls::checkTree()
{
    QWidget w;
    auto* tree = new CVEYCheckTree(&w);
    (new QVBoxLayout(&w))->addWidget(tree);
    auto* a = new QTreeWidgetItem(tree, {QStringLiteral("Rocznik 2023")});
    auto* a1 = new QTreeWidgetItem(a, {QStringLiteral("nr 1")});
    auto* a2 = new QTreeWidgetItem(a, {QStringLiteral("nr 2")});
    auto* a3 = new QTreeWidgetItem(a, {QStringLiteral("nr 3")});
    auto* b = new QTreeWidgetItem(tree, {QStringLiteral("Rocznik 2024")});
    auto* b1 = new QTreeWidgetItem(b, {QStringLiteral("nr 1")});
    tree->expandAll();
    Show(&w);

    Click(tree, a1);
    QCOMPARE(tree->currentItem(), a1);
    Click(tree, a2, Qt::ControlModifier);
    // The item clicked without Ctrl joins the list too: the first Ctrl+click picks the current
    // item and the clicked one together, in that order.
    QCOMPARE(tree->m_selection, (QList<QTreeWidgetItem*>{a1, a2}));
    QVERIFY(a1->isSelected() && a2->isSelected());
    QCOMPARE(tree->currentItem(), a2);

    Click(tree, b1, Qt::ControlModifier); // another parent: nothing changes
    QCOMPARE(tree->m_selection, (QList<QTreeWidgetItem*>{a1, a2}));
    QVERIFY(!b1->isSelected());

    Click(tree, a3, Qt::ControlModifier);
    QCOMPARE(tree->m_selection, (QList<QTreeWidgetItem*>{a1, a2, a3}));

    Click(tree, a1, Qt::ControlModifier); // picked again: leaves the selection, no caret
    QCOMPARE(tree->m_selection, (QList<QTreeWidgetItem*>{a2, a3}));
    QVERIFY(!a1->isSelected());
    // The clicked item has just left the selection, so the caret must not rest on it, nor does it
    // move to a2 or a3.
    QCOMPARE(tree->currentItem(), nullptr);

    Click(tree, b1); // a plain click clears every picked item
    QVERIFY(tree->m_selection.isEmpty());
    QVERIFY(!a2->isSelected() && !a3->isSelected());
    // An item chosen by a plain click is selected in the tree but not listed in m_selection, which
    // holds only what Ctrl+click picked.
    QCOMPARE(tree->selectedItems(), (QList<QTreeWidgetItem*>{b1}));

    // The first Ctrl+click holds to the caret's parent as well: issues of two volumes, or a volume and an
    // issue of it, are never picked together.
    Click(tree, a2, Qt::ControlModifier);
    QVERIFY(tree->m_selection.isEmpty());
    QCOMPARE(tree->selectedItems(), (QList<QTreeWidgetItem*>{b1}));
    Click(tree, a);
    Click(tree, a1, Qt::ControlModifier);
    QVERIFY(tree->m_selection.isEmpty());
    // The two parents differ here because a is a top-level item, while the parent of a1 is a
    // itself.
    QCOMPARE(tree->selectedItems(), (QList<QTreeWidgetItem*>{a}));
}

void TestVeyControls::checkTreeDoubleClickAndRemoval()
{
    QWidget w;
    auto* tree = new CVEYCheckTree(&w);
    (new QVBoxLayout(&w))->addWidget(tree);
    auto* a = new QTreeWidgetItem(tree, {QStringLiteral("Rocznik 2023")});
    auto* a1 = new QTreeWidgetItem(a, {QStringLiteral("nr 1")});
    // Gives a1 something to expand; it starts collapsed, which the first check relies on.
    new QTreeWidgetItem(a1, {QStringLiteral("wkładka")});
    auto* a2 = new QTreeWidgetItem(a, {QStringLiteral("nr 2")});
    a->setExpanded(true);
    Show(&w);

    DoubleClick(tree, a1, Qt::ControlModifier);
    QVERIFY(!a1->isExpanded());
    DoubleClick(tree, a1, Qt::NoModifier);
    QVERIFY(a1->isExpanded());

    // The plain click drops whatever the double clicks above left picked, so the count of 2 comes
    // from these two clicks alone.
    Click(tree, a1);
    Click(tree, a2, Qt::ControlModifier);
    QCOMPARE(tree->m_selection.size(), 2);
    // The item is deleted directly, not through a method of the tree, and its pointer must still
    // leave m_selection; a stale one would be used at the next click.
    delete a2;
    QCOMPARE(tree->m_selection, (QList<QTreeWidgetItem*>{a1}));
    tree->clear();
    QVERIFY(tree->m_selection.isEmpty());
}

void TestVeyControls::groupBox()
{
    QDialog dlg;
    dlg.resize(420, 300);
    auto* group = new CVEYCheckGroupBox(QStringLiteral(" Drukuj karty "), &dlg);
    // The frame covers x 10 to 209 and y 10 to 159 of the dialog. The first edit lies wholly
    // inside; the crossing one runs from x 150 to 249 and so passes the right edge.
    group->setGeometry(10, 10, 200, 150);
    auto* inside = new QLineEdit(&dlg);
    inside->setGeometry(30, 50, 100, 25);
    auto* child = new QLineEdit(group);
    // This edit is a child of the group, so its position counts from the group's corner: (20, 90)
    // is (30, 100) in the dialog.
    child->setGeometry(20, 90, 100, 25);
    auto* crossing = new QLineEdit(&dlg);
    crossing->setGeometry(150, 100, 100, 25);
    auto* outside = new QLineEdit(&dlg);
    outside->setGeometry(250, 200, 100, 25);
    auto* hidden = new QLineEdit(&dlg);
    hidden->setGeometry(30, 120, 100, 20);
    // Lies within the frame but is hidden, and is missing from the expected set below for that
    // reason alone.
    hidden->hide();
    // Init() goes by the position of the controls, so they are placed before it is called.
    group->Init();
    Show(&dlg);

    QCheckBox* box = group->CheckBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral(" Drukuj karty "));
    // The caption moves to the check box; left in the group as well, it would be drawn twice.
    QVERIFY(group->title().isEmpty());
    QVERIFY(box->isChecked());
    QCOMPARE(box->geometry().topLeft(), QPoint(10, 0));
    // If the box followed its own state, unchecking it would disable it and no click could check
    // it again.
    QVERIFY(!group->FollowingControls().contains(box));
    const QList<QWidget*> following = group->FollowingControls();
    QCOMPARE(QSet<QWidget*>(following.begin(), following.end()), (QSet<QWidget*>{inside, child}));

    // The dialog hears of the click after the box has changed and before the controls follow.
    bool stateSeen = true, insideSeen = false;
    // Both flags start at the opposite of what is expected, so the checks below fail if this
    // handler never runs.
    connect(group, &CVEYCheckGroupBox::CheckClicked, &dlg, [&]() {
        stateSeen = box->isChecked();
        insideSeen = inside->isEnabled();
    });
    QSignalSpy clicked(group, &CVEYCheckGroupBox::CheckClicked);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!stateSeen);
    QVERIFY(insideSeen);
    QVERIFY(!inside->isEnabled());
    QVERIFY(!child->isEnabled());
    QVERIFY(crossing->isEnabled());
    QVERIFY(outside->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    QVERIFY(inside->isEnabled() && child->isEnabled());

    group->SetCheck(0);
    // Setting the state from code makes the controls follow but does not emit the signal, so the
    // count stays at the 2 real clicks.
    QCOMPARE(clicked.count(), 2);
    QVERIFY(!box->isChecked());
    QVERIFY(!inside->isEnabled());
    group->SetCheck(1);
    QVERIFY(inside->isEnabled());
}

void TestVeyControls::groupBoxListedControlsAndCaption()
{
    QDialog dlg;
    auto* group = new CVEYCheckGroupBox(QStringLiteral("Okresy"), &dlg);
    group->setGeometry(10, 10, 200, 150);
    QFont big = group->font();
    big.setPixelSize(40);
    group->setFont(big);
    auto* inside = new QLineEdit(&dlg);
    inside->setGeometry(30, 60, 100, 25);
    auto* outside = new QLineEdit(&dlg);
    outside->setGeometry(250, 200, 100, 25);
    group->Init();
    // The box grows with the caption font; the small font in the second dialog shows the lower
    // limit of 20 pixels.
    QCOMPARE(group->CheckBox()->height(), QFontMetrics(big).height());
    // Once a control is listed by hand the list replaces the geometry: the edit outside the frame
    // now follows the box, and the one inside it no longer does.
    QCOMPARE(group->AddControl(outside), 1);
    group->SetCheck(0);
    QVERIFY(!outside->isEnabled());
    QVERIFY(inside->isEnabled());

    QDialog small;
    auto* g2 = new CVEYCheckGroupBox(QStringLiteral("Okresy"), &small);
    QFont tiny = g2->font();
    tiny.setPixelSize(8);
    g2->setFont(tiny);
    g2->setGeometry(0, 0, 100, 100);
    g2->Init();
    QCOMPARE(g2->CheckBox()->height(), 20);
}

void TestVeyControls::bitmapButton()
{
    CVEYBitmapButton button(QStringLiteral("&Odsyłacze"));
    QVERIFY(!button.HasBitmaps());
    // Each picture is one solid colour, so a single pixel tells which of them is in use.
    QPixmap normal(16, 16), disabled(16, 16);
    normal.fill(Qt::red);
    disabled.fill(Qt::gray);
    button.SetBitmaps(normal, QPixmap(), disabled);
    QCOMPARE(button.CurrentBitmap().toImage().pixelColor(0, 0), QColor(Qt::red));
    button.setDown(true); // no pressed picture: the normal one
    QCOMPARE(button.CurrentBitmap().toImage().pixelColor(0, 0), QColor(Qt::red));
    button.setDown(false);
    button.setEnabled(false);
    QCOMPARE(button.CurrentBitmap().toImage().pixelColor(0, 0), QColor(Qt::gray));
    button.LoadBitmaps(392);
    QVERIFY(button.HasBitmaps());
    button.LoadBitmaps(0);
    QVERIFY(!button.HasBitmaps()); // a plain push button with its text again
}

void TestVeyControls::paintTarget()
{
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setBackground(Qt::blue);
        CVEYMemDC dc(&p, QRect(10, 10, 20, 20));
        QVERIFY(!dc.IsPrinting());
        // The block destroys dc before p, as locals go in reverse order, and the image is read
        // only after both are gone.
        QCOMPARE(dc.Rect(), QRect(10, 10, 20, 20));
    }
    // The given rectangle is filled with the painter's background; (15, 15) lies in it, and (5, 5)
    // outside it keeps its white.
    QCOMPARE(image.pixelColor(15, 15), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
    {
        QPainter p(&image);
        p.setClipRect(QRect(0, 0, 8, 8));
        CVEYMemDC dc(&p);
        // Without a rectangle the target takes the area from the painter's clip.
        QCOMPARE(dc.Rect(), QRect(0, 0, 8, 8));
    }
    QTemporaryDir dir;
    // The folder is declared before the writer, so it is removed only after the writer is gone.
    QPdfWriter pdf(dir.filePath(QStringLiteral("t.pdf")));
    QPainter p(&pdf);
    CVEYMemDC dc(&p);
    QVERIFY(dc.IsPrinting());
}

QTEST_MAIN(TestVeyControls)
#include "tst_vey_controls.moc"
