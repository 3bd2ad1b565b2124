/*
 * Shows a single grid at two levels: the titles (m_level 0) and the descriptions of one title
 * (m_level 1). Enter or a double-click goes down a level, and from the descriptions calls the
 * editor function set through AccessionsEditDescription(). Esc goes back up, and at the titles
 * closes the window. How the titles come back depends on how they were left: a double-click saves
 * their view and sets m_savedView, while Enter closes them, so they are queried again.
 */
#include "CAkcesjaForm.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/VeyResources.h"
#include "ui/UiHelpers.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {

// The numbers double as the buttons' object names, by which Button() finds them; an id missing
// from the constructor's list would give a null pointer at its first use.
enum ButtonId { BtnClose = 1605, BtnDelete = 1606, BtnEdit = 1607, BtnAdd = 1608, BtnBack = 1609 };

} // namespace

// Returned by reference so that other code can assign the editor to it; it is empty until then, so
// test it before calling. A static inside the function is created at the first call, which makes
// it usable even while other files' globals are being initialised.
std::function<void(QWidget*, int, int)>& AccessionsEditDescription()
{
    static std::function<void(QWidget*, int, int)> edit;
    return edit;
}

CAkcesjaForm::CAkcesjaForm(QWidget* parent, CSQLConnection* connection)
    : CCollectionForm(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setObjectName(QStringLiteral("343"));
    const QList<QPair<int, QString>> buttons = {{BtnClose, QStringLiteral("Zamknij")}, {BtnDelete, QStringLiteral("Usuń")},
                                                {BtnEdit, QStringLiteral("Edytuj")},   {BtnAdd, QStringLiteral("Dodaj")},
                                                {BtnBack, QStringLiteral("Wstecz")}};
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        b->resize(75, 23);
        m_buttons.append(b);
    }
    m_grid = new CVEYGrid(this, QRect(10, 10, 500, 300), true);
    m_grid->SetConnection(m_connection);
    // Key presses go to the child that has the focus. The filters let the base class offer them to
    // HandleKey first, so Enter and Esc work from the list and from the search box alike.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    if (m_grid->SearchBox())
        m_grid->SearchBox()->installEventFilter(this);
    setWindowTitle(QStringLiteral("Akcesja czasopism"));
    resize(640, 440);
    connect(Button(BtnClose), &QPushButton::clicked, this, &CAkcesjaForm::CloseWindow);
    connect(Button(BtnBack), &QPushButton::clicked, this, &CAkcesjaForm::ShowTitles);
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnDoubleClick(); });
}

CAkcesjaForm::~CAkcesjaForm()
{
    // The grid is a child widget and is deleted only later, by the QWidget destructor, so it can
    // still be closed here.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CAkcesjaForm::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        m_level = 0;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        ShowTitles();
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            FillWorkAreaSoon(frame);
        m_grid->setFocus();
    }
    QWidget::showEvent(event);
}

void CAkcesjaForm::ShowTitles()
{
    for (int id : {BtnAdd, BtnDelete, BtnEdit}) {
        Button(id)->hide();
        Button(id)->setEnabled(false);
    }
    Button(BtnBack)->hide();
    // A saved view is popped as it was; otherwise the query is set up anew. Clearing m_savedView
    // keeps one saved view from being popped twice.
    if (m_savedView && m_level != 0) {
        m_grid->PopView(true);
        m_savedView = false;
    } else {
        if (m_grid->IsOpen())
            m_grid->Close(true);
        m_grid->SetColumnCount(3, 1);
        m_grid->m_table = QStringLiteral("KAT_TYTUL");
        // Only column 0 is given a heading; column 1, KTYT_ID, is there for ShowDescriptions to
        // read.
        m_grid->m_selectList = QStringLiteral("KTYT_DODAT || KTYT_TEKST, KTYT_ID, KTYT_TEKST");
        // The pattern takes codes of nine characters with 1 in the first and third places:
        // 101000000 matches, 110000000 does not.
        m_grid->SetFilter(QStringLiteral(" ( KTYT_TYP_DOK LIKE '1_1______') "));
        m_grid->m_sortColumn = 2;
        m_grid->m_ascending = true;
        m_grid->SetColumn(0, QStringLiteral("Tytuły"), 100, 1, 0, true);
        m_grid->m_horzScrolling = true;
        m_grid->Open();
    }
    m_level = 0;
    setWindowTitle(QStringLiteral("Akcesja czasopism"));
}

void CAkcesjaForm::ShowDescriptions(bool saveView)
{
    if (m_level != 0 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    // The title's text and id are read before the grid is pushed or closed, because the filter and
    // the window title below need them once the titles are gone.
    const int row = m_grid->GetCurRow();
    const QString text = m_grid->GetCellText(0, row);
    m_titleId = m_grid->GetCellInt(1, row);
    if (saveView) {
        m_grid->PushView(true);
        m_savedView = true;
        // The button appears only when a view was saved; after Enter it stays hidden and Esc leads
        // back.
        Button(BtnBack)->show();
    } else if (m_grid->IsOpen()) {
        m_grid->Close(true);
    }
    m_level = 1;
    m_grid->SetColumnCount(6, 3);
    m_grid->m_table = QStringLiteral("K_TYTUL");
    m_grid->m_selectList = QStringLiteral("OPIS_TYP, OPIS_AUTOR, OPIS_TYTUL, OPIS_ID, (opis_typ / 10) - 1, WST_KTYT_ID");
    m_grid->SetFilter(QStringLiteral("(WST_KTYT_ID = %1) AND ( OPIS_TYP = 70)").arg(m_titleId));
    m_grid->m_sortColumn = 1;
    m_grid->m_ascending = true;
    m_grid->SetColumn(0, QStringLiteral("Typ"), 5, 1, 1, true);
    m_grid->SetColumn(1, QStringLiteral("Hasło"), 45, 1, 0, true);
    m_grid->SetColumn(2, QStringLiteral("Tytuł"), 50, 1, 0, true);
    CVEYGridColumn& type = m_grid->m_columns[0];
    type.m_iconColumn = true;
    // The icon is chosen by column 4, (opis_typ / 10) - 1. The filter admits only type 70, which
    // gives 70 / 10 - 1 = 6, and the map leads from 6 to the icon at position 6, number 209.
    type.m_iconSourceColumn = 4;
    type.m_icons.clear();
    type.m_iconMap.clear();
    int i = 0;
    for (int icon : {212, 211, 210, 206, 214, 220, 209, 460}) {
        type.m_icons.append(VeyResources::Icon(icon));
        type.m_iconMap.insert(i, i);
        ++i;
    }
    m_grid->m_horzScrolling = true;
    m_grid->Open();
    setWindowTitle(QStringLiteral("Katalog tytułowy - <%1>").arg(text));
}

void CAkcesjaForm::EditDescription()
{
    if (m_level != 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    // Column 3 is OPIS_ID and column 0 OPIS_TYP, so the order of the select list in
    // ShowDescriptions must be kept.
    if (AccessionsEditDescription())
        AccessionsEditDescription()(this, m_grid->GetCellInt(3, row), m_grid->GetCellInt(0, row));
    // The grid is reopened to read the list again after editing. The table and filter are still
    // those set by ShowDescriptions, so the same title's descriptions come back, with the search
    // text emptied.
    m_grid->SetSearchText(QString());
    m_grid->Close(false);
    m_grid->Open();
    for (int id : {BtnAdd, BtnDelete, BtnEdit}) {
        Button(id)->hide();
        Button(id)->setEnabled(false);
    }
}

void CAkcesjaForm::OnDoubleClick()
{
    if (m_level == 0)
        ShowDescriptions(true);
    else
        EditDescription();
}

// True means the key is used up, even if nothing happened, as with Enter on an empty list. Other
// keys return false and go on to the control that has the focus.
bool CAkcesjaForm::HandleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_level == 0)
            ShowDescriptions(false);
        else
            EditDescription();
        return true;
    case Qt::Key_Escape:
        if (m_level == 0)
            CloseWindow();
        else
            ShowTitles();
        return true;
    default: return false;
    }
}

void CAkcesjaForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first button listed stands furthest right. Hidden buttons are placed too and keep their
    // room in the row; the back button is set apart at the left edge, level with them.
    const int y = LayOutGrid(m_grid, {Button(BtnClose), Button(BtnDelete), Button(BtnEdit), Button(BtnAdd)}, 23);
    Button(BtnBack)->move(8, y);
}
