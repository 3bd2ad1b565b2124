/*
 * Shows the series titles in a grid and turns buttons, keys and double clicks into changes of the
 * dictionary. Each action takes the title or id from the current grid row where it needs one, asks
 * the user through a dialog or message box, lets a short-lived SeriesDictionary do the database
 * work and then moves the grid to the affected entry. The grid is opened on the first show, and
 * the buttons that need a row follow its row count.
 */
#include "CSerieForm.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "CSeriesDialogs.h"
#include "ui/CVEYGrid.h"
#include "DictionaryGrid.h"
#include "SeriesDictionary.h"
#include "db/VeyMessageBox.h"
#include "ui/VeyResources.h"

#include <QKeyEvent>
#include <QPushButton>

CSerieForm::CSerieForm(QWidget* parent, CSQLConnection* connection)
    : QWidget(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    m_close = DictionaryGrid::Button(this, QStringLiteral("&Zamknij"), 1890);
    m_add = DictionaryGrid::Button(this, QStringLiteral("&Dodaj"), 1832);
    m_modify = DictionaryGrid::Button(this, QStringLiteral("&Modyfikuj"), 1831);
    m_delete = DictionaryGrid::Button(this, QStringLiteral("Usuń"), 1734);
    m_replace = DictionaryGrid::Button(this, QStringLiteral("Z&amień"), 1892);
    m_grid = DictionaryGrid::CreateGrid(this, m_connection, this);
    setWindowTitle(QStringLiteral("Słownik tytułów serii"));
    resize(640, 440);
    connect(m_close, &QPushButton::clicked, this, &CSerieForm::OnClose);
    connect(m_add, &QPushButton::clicked, this, &CSerieForm::OnAdd);
    connect(m_modify, &QPushButton::clicked, this, &CSerieForm::OnModify);
    connect(m_delete, &QPushButton::clicked, this, &CSerieForm::OnDelete);
    connect(m_replace, &QPushButton::clicked, this, &CSerieForm::OnReplace);
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnModify(); });
}

// The grid is a child widget that the base class destroys later, so it still exists here and can
// be closed first.
CSerieForm::~CSerieForm()
{
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CSerieForm::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitialUpdate();
    QWidget::showEvent(event);
}

// Can be called again: an open grid is closed before its columns and query are set, and Open comes
// last so that it works with the finished setup.
void CSerieForm::SetUpGrid()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(3, 1);
    m_grid->m_table = QStringLiteral("SERIA");
    // The order matters, because cells are read by position from 0: 0 is the displayed title, 1
    // the id that OnDelete and OnReplace use, 4 the icon value named as m_iconSourceColumn below.
    // A new field belongs at the end, or these indexes must change too.
    m_grid->m_selectList = QStringLiteral("SER_DODAT || SER_TEKST, SER_ID, SER_TEKST, SER_TYP_DOK, SER_ICON");
    m_grid->SetColumn(0, QStringLiteral("Tytuły serii"), 100, 1);
    CVEYGridColumn& c = m_grid->m_columns[0];
    c.m_iconColumn = true;
    c.m_iconWithText = true;
    c.m_iconSourceColumn = 4;
    c.m_icons = {QIcon(), VeyResources::Icon(324), VeyResources::Icon(325)};
    // Pairs SER_ICON values with positions in m_icons: 0 goes with entry 1 (icon 324) and 1 with
    // entry 2 (icon 325). Entry 0 is an empty icon.
    c.m_iconMap = {{0, 1}, {1, 2}};
    m_grid->m_sortColumn = 2;
    m_grid->Open();
}

void CSerieForm::OnInitialUpdate()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    SetUpGrid();
    setWindowTitle(QStringLiteral("Słownik tytułów serii"));
    DictionaryGrid::CentreFrame(this, 640, 440);
    UpdateButtons();
}

void CSerieForm::UpdateButtons()
{
    // The grid is asked for its row count only when open. Adding stays enabled on an empty
    // dictionary, as it needs no row.
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    m_modify->setEnabled(rows);
    m_delete->setEnabled(rows);
    m_replace->setEnabled(rows);
}

void CSerieForm::ShowFailure(const SeriesDictionary& s)
{
    if (!s.Message().isEmpty())
        VeyMessageBox(s.Message(), Vey::MB_OK | s.MessageFlags());
}

void CSerieForm::OnAdd()
{
    CSeriesTitleDlg dlg(this);
    dlg.m_hOwnerGrid = m_grid;
    if (dlg.exec() == QDialog::Accepted) {
        // The dialog refuses blank titles but returns the text untrimmed, so trimming here can't
        // leave an empty title.
        const QString title = dlg.m_strTitle.trimmed();
        if (SeriesDictionary(m_connection).Add(title) > 0)
            DictionaryGrid::SeekEntry(m_grid, title);
    }
    UpdateButtons();
}

void CSerieForm::OnModify()
{
    if (m_grid->GetRowCount() <= 0)
        return;
    // The old title is kept because Rename finds the entry by its text, not by its id.
    const QString old = m_grid->GetCellText(0, m_grid->GetCurRow());
    CSeriesTitleDlg dlg(this);
    dlg.m_strTitle = old;
    dlg.m_hOwnerGrid = m_grid;
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString title = dlg.m_strTitle.trimmed();
    SeriesDictionary s(m_connection);
    if (!s.Rename(old, title)) {
        ShowFailure(s);
        return;
    }
    // A change of case alone, such as 'Seria' to 'SERIA', compares equal here, so the grid is not
    // moved.
    if (title.compare(old, Qt::CaseInsensitive) != 0)
        DictionaryGrid::SeekEntry(m_grid, title);
}

void CSerieForm::OnDelete()
{
    if (m_grid->GetRowCount() <= 0)
        return;
    // Row, title and id are read before the delete, since StandAfterDelete needs the old position
    // and title to place the cursor.
    const int row = m_grid->GetCurRow();
    const QString title = m_grid->GetCellText(0, row);
    const int id = m_grid->GetCellInt(1, row);
    SeriesDictionary s(m_connection);
    bool used = false;
    // The flag counts only when the call succeeds. A failed check ends the action, so a title
    // whose use is unknown is not deleted.
    if (!s.IsUsed(id, &used)) {
        ShowFailure(s);
        return;
    }
    if (used) {
        VeyMessageBox(QStringLiteral("Tytuł serii nie można usunąć gdyż został użyty w opisie."), Vey::MB_ICONERROR);
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz usunąć serię:\r\n'") + title + QStringLiteral("'"),
                      Vey::MB_ICONINFORMATION | Vey::MB_YESNO) != Vey::IDYES)
        return;
    if (!s.Delete(id)) {
        ShowFailure(s);
    } else {
        DictionaryGrid::StandAfterDelete(m_grid, title, row);
    }
    UpdateButtons();
}

void CSerieForm::OnReplace()
{
    if (m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const int oldId = m_grid->GetCellInt(1, row);
    CSeriesReplaceDlg dlg(this, m_connection);
    dlg.m_strOldTitle = m_grid->GetCellText(0, row);
    dlg.m_hOwnerGrid = m_grid;
    if (dlg.exec() != QDialog::Accepted)
        return;
    SeriesDictionary s(m_connection);
    // The dialog closes with Accepted only with a positive new id and a title that differs from
    // the old one, so neither is checked again here.
    if (!s.Replace(oldId, dlg.m_nNewSeriesId))
        ShowFailure(s);
    else
        DictionaryGrid::SeekEntry(m_grid, dlg.m_strNewTitle);
    UpdateButtons();
}

void CSerieForm::OnClose()
{
    DictionaryGrid::CloseWindow(this);
}

// Shared by keyPressEvent and eventFilter. True means the key is used up, even when the action did
// nothing, as Enter does on an empty grid.
bool CSerieForm::HandleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnModify(); return true;
    case Qt::Key_Insert: OnAdd(); return true;
    case Qt::Key_Delete: OnDelete(); return true;
    case Qt::Key_Escape: OnClose(); return true;
    default: return false;
    }
}

void CSerieForm::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event->key()))
        QWidget::keyPressEvent(event);
}

bool CSerieForm::eventFilter(QObject* watched, QEvent* event)
{
    // A result of 0 stands for an event that carries no key to handle; such events, and keys
    // HandleKey doesn't know, go on to the base class.
    if (const int key = DictionaryGrid::PressedKey(event); key != 0 && HandleKey(key))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CSerieForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int top = 0;
    // LayOut places the grid and the listed buttons and returns in top the height at which the
    // replace button goes, so the move must follow it.
    DictionaryGrid::LayOut(width(), height(), m_grid, m_close, {m_add, m_modify, m_delete}, &top);
    m_replace->move(8, top);
}
