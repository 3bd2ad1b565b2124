/*
 * Shows a free-text dictionary in a grid and lets the user add, change and delete its entries. The
 * kind given to the constructor selects a DictionaryConfig, and that configuration goes with every
 * grid operation, so the form itself holds no table names. Buttons and keys lead to the same On...
 * methods, which leave the work to DictionaryGrid and then refresh the buttons. The grid is set up
 * at the first show, not in the constructor.
 */
#include "CDictionaryForm.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYGrid.h"
#include "DictionaryGrid.h"
#include "db/VeyMessageBox.h"

#include <QKeyEvent>
#include <QPushButton>

CDictionaryForm::CDictionaryForm(int kind, const QString& caption, QWidget* parent, CSQLConnection* connection)
    : QWidget(parent)
    , m_config(DictionaryConfigFor(kind))
    , m_caption(caption)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    m_delete = DictionaryGrid::Button(this, QStringLiteral("Usuń"), 1734);
    m_close = DictionaryGrid::Button(this, QStringLiteral("&Zamknij"), 1815);
    m_modify = DictionaryGrid::Button(this, QStringLiteral("&Modyfikuj"), 1831);
    m_add = DictionaryGrid::Button(this, QStringLiteral("&Dodaj"), 1832);
    m_grid = DictionaryGrid::CreateGrid(this, m_connection, this);
    setWindowTitle(m_config.title);
    resize(640, 440);
    connect(m_add, &QPushButton::clicked, this, &CDictionaryForm::OnAdd);
    connect(m_modify, &QPushButton::clicked, this, &CDictionaryForm::OnModify);
    connect(m_delete, &QPushButton::clicked, this, &CDictionaryForm::OnDelete);
    connect(m_close, &QPushButton::clicked, this, &CDictionaryForm::OnClose);
}

CDictionaryForm::~CDictionaryForm()
{
    // The grid was opened on a connection this form does not own, so it is closed here, before
    // QWidget destroys it as a child.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CDictionaryForm::showEvent(QShowEvent* event)
{
    // A window can be shown many times; the flag keeps a later show from setting the grid up again
    // and losing the user's position.
    if (!m_initialised)
        OnInitialUpdate();
    QWidget::showEvent(event);
}

void CDictionaryForm::OnInitialUpdate()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    DictionaryGrid::SetUp(m_grid, m_config, m_caption);
    setWindowTitle(m_config.title);
    DictionaryGrid::CentreFrame(this, 640, 440);
    UpdateButtons();
}

// Modify and Delete need a current row, so they follow the row count. Every command that can
// change the rows ends with this call; a new one must do the same.
void CDictionaryForm::UpdateButtons()
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    m_modify->setEnabled(rows);
    m_delete->setEnabled(rows);
}

void CDictionaryForm::OnAdd()
{
    // The fourth argument selects the mode: false adds an entry, true in OnModify changes the
    // current one.
    DictionaryGrid::RunEntryDialog(this, m_grid, m_config, false, m_connection);
    UpdateButtons();
}

void CDictionaryForm::OnModify()
{
    if (m_grid->GetRowCount() > 0)
        DictionaryGrid::RunEntryDialog(this, m_grid, m_config, true, m_connection);
    UpdateButtons();
}

void CDictionaryForm::OnDelete()
{
    // The row count is tested first, so an empty grid brings up no question.
    if (m_grid->GetRowCount() > 0 &&
        VeyMessageBox(QStringLiteral("Czy na pewno usunąć zapis?"), Vey::MB_ICONQUESTION | Vey::MB_YESNO) == Vey::IDYES)
        DictionaryGrid::DeleteCurrent(m_grid, m_config, m_connection);
    UpdateButtons();
}

void CDictionaryForm::OnClose()
{
    DictionaryGrid::CloseWindow(this);
}

// Returns true when the key is used up. Enter and Delete are used up even without rows, so they do
// not travel on to other widgets. Insert needs no rows, since it is the way to fill an empty
// dictionary.
bool CDictionaryForm::HandleKey(int key)
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    switch (key) {
    case Qt::Key_Insert: OnAdd(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (rows)
            OnModify();
        return true;
    case Qt::Key_Delete:
        if (rows)
            OnDelete();
        return true;
    case Qt::Key_Escape: OnClose(); return true;
    default: return false;
    }
}

void CDictionaryForm::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event->key()))
        QWidget::keyPressEvent(event);
}

bool CDictionaryForm::eventFilter(QObject* watched, QEvent* event)
{
    // A key of 0 stands for an event that is not a key press to handle. Handled keys are stopped
    // here, before the watched widget sees them; the others take the normal path.
    if (const int key = DictionaryGrid::PressedKey(event); key != 0 && HandleKey(key))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CDictionaryForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Positions are worked out from the current size at each resize, as the form uses no Qt
    // layout.
    DictionaryGrid::LayOut(width(), height(), m_grid, m_close, {m_modify, m_add, m_delete});
}

// This class and the two below differ only in the kind and the grid caption they pass on. A
// separate class for each gives every window its own Qt meta-object.
CFormSlownWyd::CFormSlownWyd(QWidget* parent, CSQLConnection* connection)
    : CDictionaryForm(DICT_PUBLISHERS, QStringLiteral("Wydawcy"), parent, connection)
{
}

CFormSlownMscWyd::CFormSlownMscWyd(QWidget* parent, CSQLConnection* connection)
    : CDictionaryForm(DICT_PLACES, QStringLiteral("Miejsca wydań"), parent, connection)
{
}

CFormSlownOznOdp::CFormSlownOznOdp(QWidget* parent, CSQLConnection* connection)
    : CDictionaryForm(DICT_RESPONSIBILITY, QStringLiteral("Oznaczenia odpowiedzialności"), parent, connection)
{
}
