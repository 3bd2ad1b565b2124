// The report list: rows and item data, label editing and its Esc case, group lines, colour rules and
// cell tooltips.
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"
#include "ui/CVEYToolTip.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QtTest>

// Drives CVEYListCtrl from outside and checks what its public members report back. Every slot
// builds its own list, so no state passes from one test to the next. MakeList gives the group,
// colour, tooltip and editing tests a two-column list whose second column carries the text under
// test. Show activates the window for the two tests that need real focus or mouse input.
// groupLines_data feeds groupLines one row at a time.
class TestVeyListCtrl : public QObject {
    Q_OBJECT
private slots:
    void rowsAndData();
    void checkBoxes();
    void labelEditing();
    void groupLines_data();
    void groupLines();
    void colours();
    void cellToolTips();
};

namespace {

// Appends one row per entry of groups: a fixed label in column 0, the entry itself in column 1.
// m_nOptions is left alone, so group lines and column colours stay off until a test turns them on.
// With a null parent the caller has to delete the list.
CVEYListCtrl* MakeList(QWidget* parent, const QStringList& groups)
{
    auto* list = new CVEYListCtrl(parent);
    list->InsertColumn(0, QStringLiteral("Nazwa"), Qt::AlignLeft, 120);
    list->InsertColumn(1, QStringLiteral("Stan"), Qt::AlignLeft, 120);
    for (const QString& g : groups) {
        const int row = list->InsertItem(list->GetItemCount(), QStringLiteral("pozycja"));
        list->SetItemText(row, 1, g);
    }
    list->m_nGroupColumn = 1;
    return list;
}

// The tests look the editor up through QApplication::focusWidget(), which is null while no window
// of the program is active, so showing alone is not enough.
void Show(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
}

} // namespace

void TestVeyListCtrl::rowsAndData()
{
    CVEYListCtrl list;
    list.InsertColumn(0, QStringLiteral("Szkoła"));
    list.InsertColumn(1, QStringLiteral("Ilość"), Qt::AlignRight, 60);
    // An index past the end appends: 5 on an empty list gives row 0. The next insert at 0 pushes
    // "SP 1" down to row 1, which is why the checks below read row 1.
    QCOMPARE(list.InsertItem(5, QStringLiteral("SP 1")), 0);
    QCOMPARE(list.InsertItem(0, QStringLiteral("SP 2")), 0);
    QVERIFY(list.SetItemText(1, 1, QStringLiteral("3")));
    QVERIFY(list.SetItemData(1, 4711));
    QCOMPARE(list.GetItemText(1, 0), QStringLiteral("SP 1"));
    QCOMPARE(list.GetItemText(1, 1), QStringLiteral("3"));
    QCOMPARE(list.GetItemText(0, 1), QString());
    QCOMPARE(list.GetItemData(1), 4711);
    // A row that does not exist is refused with false; the write must not create it.
    QVERIFY(!list.SetItemText(7, 0, QStringLiteral("x")));
    list.SelectItem(1);
    QCOMPARE(list.GetSelectedItem(), 1);
    // Removing row 0 moves "SP 1" up from row 1 to row 0, and its item data 4711 has to move with
    // it.
    QVERIFY(list.DeleteItem(0));
    QCOMPARE(list.GetItemCount(), 1);
    QCOMPARE(list.GetItemData(0), 4711);
    list.DeleteAllItems();
    QCOMPARE(list.GetItemCount(), 0);
    QCOMPARE(list.GetSelectedItem(), -1);
}

void TestVeyListCtrl::checkBoxes()
{
    CVEYListCtrl list;
    list.InsertColumn(0, QStringLiteral("Księga"));
    list.InsertItem(0, QStringLiteral("Główna"));
    QVERIFY(!list.SetCheck(0, true)); // no check boxes yet
    list.SetCheckBoxes(true);
    // Row 0 was added before the boxes were switched on and row 1 after, so the checks below cover
    // both kinds of row.
    list.InsertItem(1, QStringLiteral("Podręczniki"));
    QVERIFY(list.SetCheck(1, true));
    QVERIFY(!list.GetCheck(0));
    QVERIFY(list.GetCheck(1));
}

// Walks through the ways an edit can end. The editor is looked up again through the focus for each
// edit, so the test does not rely on the same editor object being used twice.
void TestVeyListCtrl::labelEditing()
{
    QWidget w;
    auto* list = MakeList(&w, {QStringLiteral("a")});
    (new QVBoxLayout(&w))->addWidget(list);
    list->SetItemText(0, 0, QStringLiteral("Kowalski"));
    Show(&w);

    // Esc on an existing row leaves it alone.
    QVERIFY(list->EditLabel(0));
    // The cast does two jobs: it finds the editor and proves that EditLabel gave the focus to a
    // CVEYEdit.
    auto* editor = qobject_cast<CVEYEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("xyz"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(list->GetItemCount(), 1);
    QCOMPARE(list->GetItemText(0, 0), QStringLiteral("Kowalski"));

    // A row added for the edit goes away again on Esc.
    const int row = list->AddItemAndEditLabel();
    // The list held one row, so the new one is appended as row 1.
    QCOMPARE(row, 1);
    QCOMPARE(list->GetItemCount(), 2);
    editor = qobject_cast<CVEYEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(list->GetItemCount(), 1);

    // Enter writes the typed text back.
    list->AddItemAndEditLabel();
    editor = qobject_cast<CVEYEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("Nowak"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Polled, so a write-back that arrives only through the event loop passes too.
    QTRY_COMPARE(list->GetItemText(1, 0), QStringLiteral("Nowak"));
    QCOMPARE(list->GetItemCount(), 2);

    // Only the label column is edited.
    list->setCurrentCell(0, 1);
    // Calls the view's own edit() rather than EditLabel, so the refusal has to hold for edits
    // started by the view as well.
    list->edit(list->model()->index(0, 1));
    QVERIFY(!qobject_cast<CVEYEdit*>(QApplication::focusWidget()));
}

void TestVeyListCtrl::groupLines_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("lines"); // per row: - none, T top, B bottom

    // Rows 0 and 2 start a group and get T. Row 1 continues "A" because case does not count, and
    // row 3 continues "B" but is the last row, so it gets the bottom line.
    QTest::newRow("groups, case ignored") << QStringList{"A", "a", "B", "b"} << "T-TB";
    // Row 2 is both the start of a group and the last row. A row has a single line value, and the
    // top one wins.
    QTest::newRow("last row differs") << QStringList{"A", "A", "B"} << "T-T";
    // An empty group text opens no group, so row 0 gets no top line; only "C" in row 2 does.
    QTest::newRow("empty first group") << QStringList{"", "", "C"} << "--T";
    // No top line for the empty text, but as the last row it still closes the list with a bottom
    // line.
    QTest::newRow("single empty row") << QStringList{""} << "B";
}

void TestVeyListCtrl::groupLines()
{
    QFETCH(QStringList, groups);
    QFETCH(QString, lines);
    CVEYListCtrl* list = MakeList(nullptr, groups);
    // Spells the line of each row as one letter. It asks the list anew on every call, so the same
    // lambda serves before and after the option is set.
    auto drawn = [list]() {
        QString s;
        for (int r = 0; r < list->GetItemCount(); ++r) {
            const CVEYListCtrl::Line line = list->GroupLine(r);
            s += line == CVEYListCtrl::Line::Top ? QLatin1Char('T')
                 : line == CVEYListCtrl::Line::Bottom ? QLatin1Char('B')
                                                       : QLatin1Char('-');
        }
        return s;
    };
    QCOMPARE(drawn(), QString(lines.size(), QLatin1Char('-'))); // option off
    list->m_nOptions = CVEYListCtrl::GroupLines;
    QCOMPARE(drawn(), lines);
    delete list;
}

void TestVeyListCtrl::colours()
{
    CVEYListCtrl* list = MakeList(nullptr, {QStringLiteral("Wypożyczona"), QStringLiteral("wolna")});
    // The text and colour lists go together by index. Both texts match row 0 when case is ignored,
    // so entry 1, blue on cyan, has to beat entry 0. The match sits in column 1 yet also colours
    // column 0.
    list->m_aHighlightTexts = {QStringLiteral("wypożyczona"), QStringLiteral("WYPOŻYCZONA")};
    list->m_aRowTextColors = {Qt::red, Qt::blue};
    list->m_aRowBkColors = {Qt::yellow, Qt::cyan};
    list->m_aColoredColumns = {1};
    list->m_aColumnColors = {Qt::green};
    QColor text, bk;
    list->CellColors(0, 0, &text, &bk);
    QCOMPARE(text, QColor(Qt::blue)); // a later match wins
    QCOMPARE(bk, QColor(Qt::cyan));
    // text and bk still hold the colours of the previous call, so this also proves that CellColors
    // resets them when no rule applies.
    list->CellColors(1, 0, &text, &bk);
    QVERIFY(!text.isValid() && !bk.isValid());
    list->CellColors(0, 1, &text, &bk);
    QCOMPARE(bk, QColor(Qt::cyan)); // column colours are off
    list->m_nOptions = CVEYListCtrl::ColumnColors;
    list->CellColors(0, 1, &text, &bk);
    // The column rule replaces only the background; the text colour still comes from the row rule.
    QCOMPARE(text, QColor(Qt::blue));
    QCOMPARE(bk, QColor(Qt::green));

    // Disabling the list drops the row colours, while the column background stays.
    list->setEnabled(false);
    list->CellColors(0, 0, &text, &bk);
    QVERIFY(!text.isValid() && !bk.isValid());
    list->CellColors(0, 1, &text, &bk);
    QCOMPARE(bk, QColor(Qt::green));
    delete list;
}

void TestVeyListCtrl::cellToolTips()
{
    QWidget w;
    auto* list = MakeList(&w, {QStringLiteral("bardzo długi opis stanu egzemplarza"), QStringLiteral("drugi")});
    (new QVBoxLayout(&w))->addWidget(list);
    list->m_bCellToolTips = true;
    Show(&w);
    QWidget* vp = list->viewport();
    // visualRect is in viewport coordinates, which is also where the mouse moves are sent.
    auto centre = [&](int row, int col) { return list->visualRect(list->model()->index(row, col)).center(); };

    QTest::mouseMove(vp, centre(0, 0));
    // A second move inside the cell, because a first move onto a cell can leave the tip empty
    // anyway, as column 1 shows below.
    QTest::mouseMove(vp, centre(0, 0) + QPoint(1, 0));
    QCOMPARE(list->ToolTip()->GetText(), QString()); // the first column has no tip

    QTest::mouseMove(vp, centre(0, 1));
    QCOMPARE(list->ToolTip()->GetText(), QString()); // a cell of a new size: nothing yet
    QTest::mouseMove(vp, centre(0, 1) + QPoint(1, 0));
    QCOMPARE(list->ToolTip()->GetText(), QStringLiteral("bardzo długi opis stanu egzemplarza"));
    // Going down within the column, a single move is enough to change the text.
    QTest::mouseMove(vp, centre(1, 1));
    QCOMPARE(list->ToolTip()->GetText(), QStringLiteral("drugi"));
}

QTEST_MAIN(TestVeyListCtrl)
#include "tst_vey_listctrl.moc"
