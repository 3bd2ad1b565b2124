/*
 * Shows one dictionary in a grid and hands the chosen entry back through the dialog's members. The
 * kind in m_nKind must be set before the first show, because OnInitDialog then configures the
 * grid, title and buttons from it. Buttons, double click and keys lead to the same handlers;
 * OnPick stores the result and accepts, so callers read the members after the dialog closes.
 * Editable decides whether marking, adding, modifying and deleting are available.
 */
#include "CDictionaryDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYGrid.h"
#include "DictionaryGrid.h"
#include "DictionaryKinds.h"
#include "DictionaryStore.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

// A null connection means the application's main connection. The kind is not read here, so the
// separator controls start hidden and the grid stays unconfigured until the first show.
CDictionaryDlg::CDictionaryDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    m_pick = DictionaryGrid::Button(this, QStringLiteral("&Pobierz"), 1818);
    m_delete = DictionaryGrid::Button(this, QStringLiteral("&Usuń"), 1734);
    m_close = DictionaryGrid::Button(this, QStringLiteral("&Zamknij"), 1815);
    m_modify = DictionaryGrid::Button(this, QStringLiteral("&Modyfikuj"), 1831);
    m_add = DictionaryGrid::Button(this, QStringLiteral("&Dodaj"), 1832);
    m_separatorFrame = new QGroupBox(QStringLiteral("Separator:"), this);
    m_separatorFrame->setObjectName(QStringLiteral("1834"));
    m_separatorFrame->resize(90, 40);
    m_semicolon = new QCheckBox(QStringLiteral("Średnik"), this);
    m_semicolon->setObjectName(QStringLiteral("1835"));
    m_semicolon->resize(70, 18);
    m_separatorFrame->hide();
    m_semicolon->hide();
    m_grid = DictionaryGrid::CreateGrid(this, m_connection, this);

    connect(m_pick, &QPushButton::clicked, this, &CDictionaryDlg::OnPick);
    connect(m_delete, &QPushButton::clicked, this, &CDictionaryDlg::OnDelete);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_modify, &QPushButton::clicked, this, &CDictionaryDlg::OnModify);
    connect(m_add, &QPushButton::clicked, this, &CDictionaryDlg::OnAdd);
    connect(m_semicolon, &QCheckBox::clicked, this, &CDictionaryDlg::OnSemicolon);
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnPick(); });
}

// The grid is closed here, while the dialog's own members still exist; as a child widget it would
// be destroyed only after them.
CDictionaryDlg::~CDictionaryDlg()
{
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

// This is a range test, so it relies on the order of the DICT_ values: a kind numbered between
// these two becomes editable too.
bool CDictionaryDlg::Editable() const
{
    return m_nKind >= DICT_PUBLISHERS && m_nKind <= DICT_RESPONSIBILITY;
}

// Goes straight to the store without the grid, so the dialog need not have been shown, but m_nKind
// must be set.
bool CDictionaryDlg::AutoAdd(const QString& text, const QString& separator)
{
    return DictionaryStore(m_nKind, m_connection).AutoAdd(text, separator);
}

// Set-up runs on the first show only; showing the dialog again keeps the grid as it was.
void CDictionaryDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDictionaryDlg::OnInitDialog()
{
    m_initialised = true;
    m_close->setText(QStringLiteral("&Anuluj"));
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    const DictionaryConfig config = DictionaryConfigFor(m_nKind);
    if (m_grid->IsOpen())
        m_grid->Close(true);
    // The search text is handed over before the grid opens; the seek further down needs the open
    // grid.
    if (!m_strText.isEmpty())
        m_grid->SetSearchText(m_strText);
    if (Editable()) {
        m_grid->SetMarkColumns(1, 0, true);
        if (m_nKind == DICT_RESPONSIBILITY) {
            m_separatorFrame->show();
            m_semicolon->show();
        }
    }
    // This kind is set up by hand because its rows are limited to one KSINW_ID, so m_nInvBookId
    // must also be set before the first show.
    if (m_nKind == DICT_WITHDRAWALS) {
        m_grid->SetColumnCount(6, 5);
        m_grid->m_table = config.table;
        m_grid->m_selectList = config.selectList;
        m_grid->SetFilter(QStringLiteral("KSINW_ID = %1").arg(m_nInvBookId));
        m_grid->SetColumn(0, QStringLiteral("Nr.ub."), 6, 1, 2);
        m_grid->SetColumn(1, QStringLiteral("Autor"), 25, 1);
        m_grid->SetColumn(2, QStringLiteral("Opis"), 47, 1);
        m_grid->SetColumn(3, QStringLiteral("Rodz.ub."), 11, 1, 1);
        m_grid->SetColumn(4, QStringLiteral("Data.ub."), 11, 1, 1);
        m_grid->m_sortColumn = 0;
        m_grid->Open();
    } else if (config.valid()) {
        DictionaryGrid::SetUp(m_grid, config, config.caption);
    }
    if (!m_strText.isEmpty() && m_grid->IsOpen()) {
        m_grid->Seek(m_strText);
        // A seek that lands beyond the end is brought back to the last row: row 12 with a last row
        // of 11 becomes 11.
        m_grid->SetCurRow(qMin(m_grid->GetCurRow(), m_grid->LastRow()));
    }
    setWindowTitle(config.title);
    resize(640, 440);
    // The move needs the new size: at 640 x 440 rect().center() is (319, 219), so a parent window
    // centred on (900, 500) puts the dialog at (581, 281).
    if (QWidget* p = parentWidget())
        move(p->window()->geometry().center() - rect().center());
    else if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    UpdateButtons();
    if (!Editable()) {
        m_modify->hide();
        m_delete->hide();
        m_add->hide();
    }
}

// Must be called after each change to the rows. The add button is left alone, since an empty
// dictionary can still be added to.
void CDictionaryDlg::UpdateButtons()
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    m_modify->setEnabled(rows);
    m_delete->setEnabled(rows);
    m_pick->setEnabled(rows);
}

// Marked entries take precedence over the current row and set m_strText only; the id members keep
// their earlier values. With no marks and no rows the dialog stays open.
void CDictionaryDlg::OnPick()
{
    if (Editable() && m_grid->MarkCount() > 0) {
        const QString separator = m_nKind == DICT_RESPONSIBILITY ? (m_bSemicolon ? QStringLiteral("; ") : QStringLiteral(", "))
                                                                 : QStringLiteral(" ; ");
        QString text;
        bool first = true;
        m_grid->BeginMarkIteration();
        while (m_grid->NextMark()) {
            // Each key goes in front of the text, so the result runs opposite to the iteration:
            // marks A, B, C with ", " give "A", then "B, A", then "C, B, A".
            text = first ? m_grid->GetCurrentKey() : m_grid->GetCurrentKey() + separator + text;
            first = false;
        }
        m_strText = text;
        QDialog::accept();
        return;
    }
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    m_strText = m_grid->GetCellText(0, row);
    if (m_nKind == DICT_SERIES)
        m_nPickedId = m_grid->GetCellInt(1, row);
    if (m_nKind == DICT_WITHDRAWALS) {
        m_strWithdrawalNumber = m_grid->GetCellText(0, row);
        // The two-argument arg fills both places in one pass, so a "%1" inside the description is
        // not replaced by the author.
        m_strTitleAuthor = QStringLiteral("%1/%2").arg(m_grid->GetCellText(2, row), m_grid->GetCellText(1, row));
        // These ids are read by position, so a change to the column order in config.selectList
        // must be matched here.
        m_nWithdrawalId = m_grid->GetCellInt(5, row);
        m_nCopyId = m_grid->GetCellInt(6, row);
        m_nDescriptionId = m_grid->GetCellInt(7, row);
    }
    QDialog::accept();
}

void CDictionaryDlg::OnAdd()
{
    if (!Editable())
        return;
    DictionaryGrid::RunEntryDialog(this, m_grid, DictionaryConfigFor(m_nKind), false, m_connection);
    UpdateButtons();
}

void CDictionaryDlg::OnModify()
{
    if (!Editable() || m_grid->GetRowCount() <= 0)
        return;
    DictionaryGrid::RunEntryDialog(this, m_grid, DictionaryConfigFor(m_nKind), true, m_connection);
    UpdateButtons();
}

void CDictionaryDlg::OnDelete()
{
    if (!Editable() || m_grid->GetRowCount() <= 0)
        return;
    if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć zaznaczony(e) zapis(y)?"),
                      Vey::MB_ICONQUESTION | Vey::MB_YESNO) == Vey::IDYES) {
        const DictionaryConfig config = DictionaryConfigFor(m_nKind);
        if (m_grid->MarkCount() > 0) {
            // The ids are collected before anything is deleted, so the deletion cannot disturb the
            // walk over the marks.
            QList<int> ids;
            m_grid->BeginMarkIteration();
            while (m_grid->NextMark())
                ids.append(m_grid->GetCurrentId());
            DictionaryGrid::DeleteIds(m_grid, config, ids, m_connection);
        } else {
            DictionaryGrid::DeleteCurrent(m_grid, config, m_connection);
        }
    }
    UpdateButtons();
}

// The flag OnPick reads is the master and the check box is set to match it. setChecked does not
// emit clicked, so this slot is not entered again.
void CDictionaryDlg::OnSemicolon()
{
    m_bSemicolon = !m_bSemicolon;
    m_semicolon->setChecked(m_bSemicolon);
}

// Returns whether the key is used up. Delete in an empty editable list is swallowed without
// effect, while in a read-only one it passes on. Enter is used up even without rows, so QDialog
// never presses a default button for it.
bool CDictionaryDlg::HandleKey(int key)
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    switch (key) {
    case Qt::Key_Delete:
        if (Editable() && rows)
            OnDelete();
        return Editable();
    case Qt::Key_Insert:
        if (Editable())
            OnAdd();
        return Editable();
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (rows)
            OnPick();
        return true;
    default:
        return false;
    }
}

void CDictionaryDlg::keyPressEvent(QKeyEvent* event)
{
    if (HandleKey(event->key()))
        return;
    QDialog::keyPressEvent(event);
}

// Keys pressed in a watched widget get the same treatment before that widget sees them; 0 from
// PressedKey means there is no key to handle.
bool CDictionaryDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (const int key = DictionaryGrid::PressedKey(event); key != 0 && HandleKey(key))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Only the pick button is passed on for read-only kinds, so the hidden buttons take no room in the
// row.
void CDictionaryDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    QList<QPushButton*> buttons{m_pick};
    if (Editable())
        buttons << m_modify << m_add << m_delete;
    int top = 0;
    int x = DictionaryGrid::LayOut(width(), height(), m_grid, m_close, buttons, &top);
    if (Editable() && m_nKind == DICT_RESPONSIBILITY) {
        // The frame holds its title over the check box, as large as the window's font needs (90 x 40 at
        // the least); its bottom edge lines up with the buttons' bottom edge, and the list with its search
        // field ends above it.
        const QSize box = m_semicolon->sizeHint();
        const int title = m_separatorFrame->fontMetrics().height();
        const int frameWidth = qMax(90, qMax(m_separatorFrame->minimumSizeHint().width(), box.width() + 20));
        const int frameHeight = qMax(40, title + box.height() + 6);
        // With a title 16 high and a check box 20 high the frame is 42 high; a button row at 400
        // with buttons 28 high then gives a frame top of 386.
        const int frameTop = top + m_close->height() - frameHeight;
        x -= 8 + frameWidth;
        m_separatorFrame->setGeometry(x, frameTop, frameWidth, frameHeight);
        m_semicolon->setGeometry(x + 10, frameTop + title + 2, box.width(), box.height());
        DictionaryGrid::Place(m_grid, width() < 100 ? 200 : width(), frameTop);
    }
}
