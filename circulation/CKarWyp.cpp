#include "CKarWyp.h"
#include "ui/CommandButton.h"
#include "CopyTypeIcons.h"

#include "CExtendLoanDlg.h"
#include "CPeriodicalLoanDlg.h"
#include "CUDS.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"
#include "ui/VeyResources.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

std::function<void(QWidget*, int)> CKarWyp::s_showIssue;

namespace {

// The private message that processes the opening code once the card is shown.
const QEvent::Type kOpeningCode = QEvent::Type(QEvent::User + 0x081A);


} // namespace

CKarWyp::CKarWyp(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CKarWyp"));
    resize(780, 475);
    m_codeBox = new CVEYEdit(this);
    m_codeBox->setObjectName(QStringLiteral("1008"));
    m_codeBox->resize(140, 23);
    m_views = new CVEYComboBox(this);
    m_views->setObjectName(QStringLiteral("1143"));
    m_views->resize(160, 23);
    m_ok = MakeCommandButton(this, QStringLiteral("Wyp./Zwr."), 1);
    m_close = MakeCommandButton(this, QStringLiteral("&Zamknij"), 2);
    m_term = MakeCommandButton(this, QStringLiteral("&Termin"), 1067);
    m_lendIssues = MakeCommandButton(this, QStringLiteral("Wyp. &cz."), 1413);
    m_lendReserved = MakeCommandButton(this, QStringLiteral("Wyp. Zam."), 1808);
    m_undo = MakeCommandButton(this, QStringLiteral("Usuń wyp."), 1809);
    m_info = MakeCommandButton(this, QStringLiteral("I&nfo"), 1810);
    m_info->hide();
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("1746"));
    m_summary->hide();
    m_photo = new QLabel(this);
    m_photo->setObjectName(QStringLiteral("1833"));
    m_photo->hide();
    m_countLine = new QLabel(QStringLiteral("Wypożyczonych"), this);
    m_countLine->setObjectName(QStringLiteral("1927"));
    m_grid = new CVEYGrid(this, QRect(8, 8, 600, 300), false);
    m_grid->SetConnection(&VeyApp().m_mainConnection);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_view == 0) {
            WypozZwrot();
            UpdateReserved();
        }
    });
    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_term, &QPushButton::clicked, this, [this] { ChangeReturnDate(); });
    connect(m_lendIssues, &QPushButton::clicked, this, [this] { LendIssues(); });
    connect(m_lendReserved, &QPushButton::clicked, this, [this] { LendReserved(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { Undo(); });
    connect(m_info, &QPushButton::clicked, this, [this] { ShowInfo(); });
    connect(m_views, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { SwitchView(index); });
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) {
        if (m_view == 0)
            WypozZwrot();
        else
            ShowInfo();
    });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { UpdateInfo(); });
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int previous, CVEYGrid*) { OnHeaderClick(previous); });
    connect(m_grid, &CVEYGrid::MenuCommand, this, [this](int id) {
        if (id == 1067)
            ChangeReturnDate();
    });
    // The card hears the keys and clicks of all its controls, also of those made later (the view list's
    // drop-down list, the grid's menu): a code scanned while any of them has the keyboard goes whole to
    // the code field.
    qApp->installEventFilter(this);
    // Keys typed while the card opens, or over its questions, wait for it in the desk's key buffer.
    DeskKeys::Buffer::Instance().AddDeskWindow(this);
}

CKarWyp::~CKarWyp()
{
    qApp->removeEventFilter(this);
}

QString CKarWyp::Today() const
{
    if (m_today)
        return m_today();
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

bool CKarWyp::AlternativeReturnMode() const
{
    const CProgramSettings* s = VeyApp().m_settings;
    return s && s->m_nReturnMode == 1;
}

int CKarWyp::exec()
{
    if (!m_initialised && !OnInitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

bool CKarWyp::OnInitDialog()
{
    m_initialised = true;
    m_data = std::make_unique<CLoanCardData>(m_readerId, m_uds);
    if (m_czyt.LoadById(m_readerId) == Loaded::Failed) {
        Sql::TellReadFailure(QStringLiteral("danych czytelnika"), QString());
        return false;
    }
    QString tail = QStringLiteral("[");
    const QString school = m_czyt.GetSzk();
    int lead = 0;
    while (lead < school.size() && school.at(lead).isSpace())
        ++lead;
    if (lead < school.size())
        tail += school.mid(lead) + QStringLiteral(", ");
    tail += m_czyt.GetKlasa() + QStringLiteral("]");
    if (!m_czyt.GetUwagi().isEmpty())
        tail += QStringLiteral(" ") + m_czyt.GetUwagi();
    tail.replace(QStringLiteral("\r\n"), QStringLiteral("."));
    setWindowTitle(m_czyt.GetNazw() + QStringLiteral(" ") + m_czyt.GetImie() + QStringLiteral(" ") + tail);
    // The card keeps its own copy of the picture for this opening.
    m_fotoBytes = m_czyt.GetFoto().left(qMax(0, m_czyt.GetFotoLen() > 0 ? m_czyt.GetFotoLen() : int(m_czyt.GetFoto().size())));
    if (const CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);

    const CProgramSettings* s = VeyApp().m_settings;
    m_views->clear();
    m_views->addItems(CLoanCardData::ViewNames(s && s->m_bWebOrders == 1));
    m_views->setCurrentIndex(0);
    SwitchView(0);
    const bool reserved = m_data->CurrentReservations() > 0;
    m_lendReserved->setVisible(reserved);
    m_lendReserved->setEnabled(reserved);
    m_undoEnabled = false;
    m_undo->setEnabled(false);
    m_undo->show();
    m_info->show();
    Layout();
    WriteCountLine();
    m_grid->setFocus();
    if (!AlternativeReturnMode() || m_code.isEmpty())
        ShowFoto();
    return true;
}

// ---- layout ----

void CKarWyp::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Layout();
}

void CKarWyp::Layout()
{
    // The controls at their usual sizes (buttons 75 x 23, the view list 160 wide, the count line 18 high),
    // larger where the window's font needs more for their texts.
    int rowHeight = 23;
    for (QWidget* c : std::initializer_list<QWidget*>{m_close, m_ok, m_term, m_lendIssues, m_lendReserved, m_undo, m_info,
                                                      m_views, m_codeBox})
        rowHeight = qMax(rowHeight, c->sizeHint().height());
    const int lineHeight = qMax(18, qMax(m_countLine->sizeHint().height(), m_summary->sizeHint().height()));
    // The window at least as wide as its bottom row: the view list, the code field at its narrowest and
    // the buttons shown.
    int need = 8 + qMax(160, m_views->sizeHint().width()) + 8 + 60 + 8;
    for (QPushButton* b : {m_close, m_ok, m_term, m_lendIssues, m_lendReserved, m_undo, m_info})
        if (!b->isHidden())
            need += qMax(75, b->sizeHint().width()) + 8;
    if (minimumWidth() != need)
        setMinimumWidth(need);
    const int w = width(), h = height();
    const int y = h - 8 - rowHeight;
    int x = w - 8;
    for (QPushButton* b : {m_close, m_ok, m_term, m_lendIssues, m_lendReserved, m_undo, m_info}) {
        if (b->isHidden())
            continue;
        b->resize(qMax(75, b->sizeHint().width()), rowHeight);
        x -= b->width();
        b->move(x, y);
        x -= 8;
    }
    m_views->setGeometry(8, y, qMax(160, m_views->sizeHint().width()), rowHeight);
    // The code field in the room left of the buttons, at most its usual 140 pixels.
    const int codeX = 8 + m_views->width() + 8;
    m_codeBox->setGeometry(codeX, y, qBound(60, x - codeX, 140), rowHeight);
    m_countLine->setGeometry(8, y - 8 - lineHeight, qMax(100, w / 2), lineHeight);
    m_summary->setGeometry(w / 2, y - 8 - lineHeight, qMax(100, w / 2 - 8), lineHeight);
    m_grid->MoveWindow(8, 8, qMax(50, w - 16), qMax(50, y - 8 - lineHeight - 8 - 8));
    if (m_fotoShown && !m_fotoPixmap.isNull())
        m_photo->move(8, h - 8 - m_photo->height());
    FitRows();
}

void CKarWyp::FitRows()
{
    // The grid has no search box of its own to follow its size: read as many rows as it now shows.
    if (!m_grid->IsOpen() || !isVisible())
        return;
    const int rows = m_grid->GetVisibleRowCount();
    if (rows <= 0 || rows == m_grid->GetRowCount() || (rows > m_grid->GetRowCount() && m_grid->GetRowCount() >= m_grid->m_totalRows))
        return;
    const int current = m_grid->GetRowCount() > 0 ? CurrentCopy() : 0;
    m_grid->ResizeRowset(rows);
    SelectRowOfCopy(current);
}

void CKarWyp::PlaceRow()
{
    Layout();
}

// ---- views ----

void CKarWyp::SetUpGrid(int view)
{
    const LoanCardView v = CLoanCardData::View(view, m_readerId);
    if (QMenu* menu = m_grid->GetPopupMenu())
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Termin zwrotu"))
                menu->removeAction(a);
    m_grid->m_headerClick = true;
    m_grid->m_selectedHeader = 3;
    m_grid->m_sortColumn = 3;
    m_grid->m_ascending = true;
    m_grid->m_orderBy.clear();
    m_grid->SetMarkColumns(-1, -1, false);
    m_grid->m_marking = false;
    m_grid->m_table = v.table;
    m_grid->m_selectList = v.selectList;
    m_grid->SetFilter(v.filter);
    m_grid->SetColumnCount(v.columnCount, v.shownCount);
    for (int i = 0; i < v.shownCount; ++i)
        m_grid->SetColumn(i, v.titles.value(i), v.widths.value(i), 1, v.alignments.value(i), true);
    CVEYGridColumn& number = m_grid->m_columns[0];
    number.m_iconColumn = true;
    number.m_iconWithText = true;
    number.m_iconSourceColumn = v.typeColumn;
    SetCopyTypeIcons(number);
    if (v.marks) {
        m_grid->SetMarkColumns(v.copyColumn, 0, true);
        m_grid->m_marking = true;
        m_grid->AppendMenuItem(1067, QStringLiteral("Termin zwrotu"));
        CVEYGridColumn& ret = m_grid->m_columns[4];
        ret.m_iconColumn = true;
        ret.m_iconWithText = true;
        ret.m_iconSourceColumn = 10;
        ret.m_icons = {VeyResources::Icon(207), VeyResources::Icon(453)};
        ret.m_iconMap = {{0, 0}, {1, 1}};
    }
}

void CKarWyp::SwitchView(int view)
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_view = view;
    m_info->show();
    if (view == 0) {
        SetUpGrid(0);
        m_codeBox->show();
        m_ok->show();
        m_term->show();
        m_term->setEnabled(true);
        m_lendIssues->show();
        m_lendIssues->setEnabled(true);
        m_summary->hide();
        UpdateReserved();
        m_undo->show();
        m_undo->setEnabled(m_undoEnabled);
    } else {
        if (m_undo->isVisible() || !m_undo->isHidden())
            m_undoEnabled = m_undo->isEnabled();
        SetUpGrid(view == 1 ? 1 : view);
        for (QWidget* w : {static_cast<QWidget*>(m_codeBox), static_cast<QWidget*>(m_ok)})
            w->hide();
        for (QPushButton* b : {m_term, m_lendIssues, m_lendReserved, m_undo}) {
            b->hide();
            b->setEnabled(false);
        }
        if (view == 1) {
            const CProgramSettings* s = VeyApp().m_settings;
            m_summary->setText(m_data->HistorySummary(s ? s->m_strYearStart : QString(), s ? s->m_strYearEnd : QString()));
            m_summary->show();
        } else {
            m_summary->hide();
        }
    }
    Layout();
    m_grid->Open();
    m_grid->setFocus();
    if (view == 0)
        UpdateTerm();
    UpdateInfo();
}

void CKarWyp::Reopen()
{
    if (m_grid->IsOpen())
        m_grid->Close(false);
    m_grid->Open();
}

void CKarWyp::UpdateTerm()
{
    m_term->setEnabled(GridHasRows(m_grid));
}

void CKarWyp::UpdateReserved(bool keepVisible)
{
    const bool any = m_data->CurrentReservations() > 0;
    if (!keepVisible)
        m_lendReserved->setVisible(any);
    m_lendReserved->setEnabled(any);
    Layout();
}

void CKarWyp::UpdateInfo()
{
    const LoanCardView v = CLoanCardData::View(m_view, m_readerId);
    const bool issue = GridHasRows(m_grid) && m_grid->GetCellInt(v.zasTypColumn, m_grid->GetCurRow()) == 1;
    m_info->setEnabled(issue);
}

void CKarWyp::WriteCountLine()
{
    m_countLine->setText(m_data->CountLine());
}

int CKarWyp::CurrentCopy() const
{
    if (!GridHasRows(m_grid))
        return 0;
    return m_grid->GetCellInt(CLoanCardData::View(m_view, m_readerId).copyColumn, m_grid->GetCurRow());
}

void CKarWyp::SelectRowOfCopy(int copyId)
{
    // By the copy's id: two rows may show one number (a book whose letter mark the desk cannot read).
    if (copyId <= 0 || !GridHasRows(m_grid))
        return;
    m_grid->OnKeyDown(Qt::Key_Home, Qt::NoModifier);
    int lastCopy = -1;
    int lastRow = -1;
    for (int guard = 0; guard < 1000000; ++guard) {
        const int row = m_grid->GetCurRow();
        const int copy = CurrentCopy();
        if (copy == copyId)
            return;
        if (row == lastRow && copy == lastCopy)
            return;
        lastRow = row;
        lastCopy = copy;
        m_grid->OnKeyDown(Qt::Key_Down, Qt::NoModifier);
    }
}

void CKarWyp::SelectLastHandled()
{
    const QList<int>& batch = m_czyt.GetLastBatch();
    if (!batch.isEmpty())
        m_lastCopy = batch.last();
    SelectRowOfCopy(m_lastCopy);
}

// ---- lending and returns ----

void CKarWyp::WypozZwrot(int copyId)
{
    m_czyt.m_returnedElsewhere = false;
    const QString text = m_codeBox->text();
    if (!text.isEmpty()) {
        if (GridHasRows(m_grid)) {
            const int kind = copyId > 0 ? 0 : m_czyt.FindInwKod(text.trimmed(), false);
            SelectRowOfCopy(copyId > 0 ? copyId : m_data->FindLoanCopy(text, kind));
        }
        if (AlternativeReturnMode())
            ShowFoto();
        // A copy named by its id (found on this reader's account by the readers list) is returned; a
        // code lends, or returns what is on this reader's account.
        m_refusedCode.Mended();
        if (copyId > 0 ? m_czyt.ZwrotEgz(copyId, text, m_readerId, true) : m_czyt.Wypoz(text, m_readerId)) {
            m_codeBox->clear();
            Reopen();
            SelectLastHandled();
            UpdateTerm();
            UpdateReserved();
            if (copyId <= 0) {
                m_undoEnabled = true;
                m_undo->setEnabled(true);
            }
        } else {
            // The refused code stays in view; the next code typed or scanned takes its place, not its end
            // (the selection alone would not hold: the window's return from the message clears it).
            m_refusedCode.Ran();
            m_codeBox->selectAll();
        }
        if (AlternativeReturnMode())
            HideFoto();
    } else if (GridHasRows(m_grid)) {
        if (m_grid->MarkCount() > 0) {
            if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz zwrócić zaznaczone pozycje ?"),
                              Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
                bool any = false;
                const QMap<int, QString> marks = m_grid->m_numMarks;
                for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
                    const int type = m_data->CopyType(it.key());
                    if (type == 0)
                        any = m_czyt.ZwrotEgz(it.key(), it.value(), m_readerId, false) || any;
                    else if (type == 1)
                        any = m_czyt.ZwrotCz(it.key(), m_readerId, false) || any;
                    else
                        VeyMessageBox(QStringLiteral("CKarWyp::WypozZwrot() nie książka/czasopismo."));
                }
                if (any) {
                    Reopen();
                    UpdateTerm();
                }
                m_grid->ClearMarks();
                m_grid->viewport()->update();
            }
        } else {
            const int row = m_grid->GetCurRow();
            const int type = m_grid->GetCellInt(9, row);
            if (type == 0) {
                if (m_czyt.ZwrotEgz(m_grid->GetCellInt(7, row), m_grid->GetCellText(0, row), m_readerId, true)) {
                    Reopen();
                    UpdateTerm();
                }
            } else if (type == 1) {
                if (m_czyt.ZwrotCz(m_grid->GetCellInt(7, row), m_readerId, true))
                    Reopen();
            } else {
                VeyMessageBox(QStringLiteral("CKarWyp::WypozZwrot() nie książka/czasopismo."));
            }
        }
    }
    // A loan returned meanwhile at another desk leaves the card: it is read again.
    if (m_czyt.m_returnedElsewhere) {
        Reopen();
        UpdateTerm();
    }
    // A card left empty (the last copy returned) has no loan to take back.
    if (!GridHasRows(m_grid)) {
        m_undoEnabled = false;
        m_undo->setEnabled(false);
    }
    WriteCountLine();
}

void CKarWyp::ChangeReturnDate()
{
    if (m_view != 0 || !GridHasRows(m_grid))
        return;
    const int row = m_grid->GetCurRow();
    const QString current = m_grid->GetCellText(4, row).trimmed();
    QString newDate;
    int days = 0;
    if (!AskDateDialog(newDate, days, QStringLiteral("Termin zwrotu"), current, false, this))
        return;
    if (newDate == current)
        return;
    const QString today = Today();
    if (newDate < today) {
        VeyMessageBox(QStringLiteral("Termin zwrotu nie może być wcześniejszy od aktualnej daty."));
        return;
    }
    if (m_grid->MarkCount() > 0) {
        if (VeyMessageBox(QStringLiteral("Zmienić Termin Zwrotu dla wybranych pozycji?"),
                          Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES) {
            m_grid->ClearMarks();
            m_grid->viewport()->update();
            return;
        }
        const QList<int> copies = m_grid->m_numMarks.keys();
        int returned = 0;
        const int unchanged = m_data->ChangeReturnDates(copies, days, newDate, today, &returned);
        m_czyt.Odwiedziny();
        if (unchanged > 0)
            VeyMessageBox(CLoanCardData::UnchangedMessage(unchanged, returned), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        m_grid->ClearMarks();
        Reopen();
        const int target = row < m_grid->GetRowCount() ? row : 0;
        m_grid->SetCurRow(target);
        m_grid->viewport()->update();
    } else {
        m_lastCopy = m_grid->GetCellInt(7, row);
        // The date goes over the one the card shows: a loan returned meanwhile at another desk, or renewed
        // there, keeps what it has, and the librarian is told.
        QString now;
        const CLoanCardData::DateSet set = m_data->SetReturnDate(m_lastCopy, newDate, current, &now);
        if (set == CLoanCardData::DateSet::Changed)
            VeyMessageBox(QStringLiteral("Termin zwrotu nie został zmieniony: w międzyczasie zmieniono go na innym stanowisku "
                                         "na %1.")
                              .arg(now),
                          Vey::MB_ICONINFORMATION);
        else if (set != CLoanCardData::DateSet::Done)
            VeyMessageBox(QStringLiteral("Termin zwrotu nie został zmieniony."), Vey::MB_ICONINFORMATION);
        Reopen();
        SelectRowOfCopy(m_lastCopy);
        m_czyt.Odwiedziny();
    }
}

void CKarWyp::LendReserved()
{
    const CLoanCardData::Reserved r = m_data->ReservedItems();
    if (!r.read) {
        // Not some of them only.
        Sql::TellReadFailure(QStringLiteral("zamówień czytelnika"), r.error);
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz wypożyczyć pozycje: \n\n") + r.text + QStringLiteral(" ?"),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
        auto lent = [this] {
            m_codeBox->clear();
            Reopen();
            m_undoEnabled = true;
            m_undo->setEnabled(true);
        };
        // Each reserved copy by its id, not by the number it shows.
        for (int i = 0; i < r.copies.size(); ++i)
            if (m_czyt.WypozEgz(r.copies.at(i), r.numbers.value(i), m_readerId))
                lent();
        for (int issue : r.issues)
            if (m_czyt.WypozCz(issue, m_readerId))
                lent();
        UpdateReserved(true);
        SelectLastHandled();
    }
    UpdateTerm();
    WriteCountLine();
}

void CKarWyp::LendIssues()
{
    QList<int> issues;
    bool ok = false;
    if (m_choosePeriodicals) {
        ok = m_choosePeriodicals(this, issues);
    } else {
        CPeriodicalLoanDlg dlg(this);
        ok = dlg.exec() == QDialog::Accepted;
        issues = dlg.Choice().Issues();
    }
    if (ok) {
        // The undo takes back these issues only, not a book lent before them.
        m_czyt.ClearLastBatch();
        bool any = false;
        for (int issue : std::as_const(issues))
            any = m_czyt.WypozCz(issue, m_readerId) || any;
        if (any) {
            m_undoEnabled = true;
            m_undo->setEnabled(true);
            Reopen();
            SelectLastHandled();
        }
    }
    UpdateTerm();
    WriteCountLine();
    UpdateReserved();
}

void CKarWyp::Undo()
{
    if (m_czyt.UsunOstatnieWypozyczenie()) {
        m_undoEnabled = false;
        m_undo->setEnabled(false);
        Reopen();
        UpdateTerm();
    }
    WriteCountLine();
}

void CKarWyp::ShowInfo()
{
    if (!GridHasRows(m_grid))
        return;
    const LoanCardView v = CLoanCardData::View(m_view, m_readerId);
    const int row = m_grid->GetCurRow();
    if (m_grid->GetCellInt(v.zasTypColumn, row) != 1)
        return;
    const int copy = m_grid->GetCellInt(v.copyColumn, row);
    if (s_showIssue)
        s_showIssue(this, copy);
    else
        VeyMessageBox(m_data->IssueDetails(copy), Vey::MB_OK | Vey::MB_ICONINFORMATION, QStringLiteral("Czasopismo"));
    m_grid->setFocus();
}

void CKarWyp::OnHeaderClick(int previousColumn)
{
    const int clicked = m_grid->m_selectedHeader;
    if (clicked < 0)
        return;
    Q_UNUSED(previousColumn);
    if (clicked == m_grid->m_sortColumn) {
        m_grid->m_ascending = !m_grid->m_ascending;
    } else {
        m_grid->m_sortColumn = clicked;
        m_grid->m_ascending = true;
    }
    Reopen();
}

// ---- photo ----

void CKarWyp::ShowFoto()
{
    if (m_fotoBytes.isEmpty()) {
        m_photo->clear();
        return;
    }
    QPixmap pix;
    if (!pix.loadFromData(m_fotoBytes))
        return;
    m_fotoPixmap = pix;
    m_photo->setPixmap(pix);
    m_photo->resize(pix.size());
    m_photo->move(8, height() - 8 - pix.height());
    m_photo->raise();
    m_photo->show();
    m_fotoShown = true;
}

void CKarWyp::HideFoto()
{
    if (!m_fotoShown)
        return;
    m_photo->hide();
    m_photo->clear();
    m_fotoPixmap = QPixmap();
    m_fotoBytes.clear();
    m_fotoShown = false;
}

bool CKarWyp::IsFotoShown() const
{
    return m_fotoShown;
}

// ---- events ----

void CKarWyp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Layout();
    if (m_firstShow) {
        m_firstShow = false;
        if (!m_code.isEmpty())
            QCoreApplication::postEvent(this, new QEvent(kOpeningCode));
    }
}

void CKarWyp::customEvent(QEvent* event)
{
    if (event->type() == kOpeningCode) {
        OnOpeningCode();
        return;
    }
    QDialog::customEvent(event);
}

void CKarWyp::OnOpeningCode()
{
    m_codeBox->setText(m_code);
    WypozZwrot(m_codeCopy);
    m_openingCodeRun = true;
    TakeKeptKeys();
}

void CKarWyp::TakeKeptKeys()
{
    if (isActiveWindow() && (m_openingCodeRun || m_code.isEmpty()))
        DeskKeys::Buffer::Instance().Opened();
}

void CKarWyp::reject()
{
    HideFoto();
    QDialog::reject();
}

void CKarWyp::accept()
{
    // Enter is handled by the key filter; the default button never ends the card.
}

bool CKarWyp::Owns(const QObject* object) const
{
    // A control of the card, or of a drop-down list or menu of one; a dialog the card opens has the
    // keyboard to itself.
    for (const QWidget* w = qobject_cast<const QWidget*>(object); w; w = w->parentWidget()) {
        if (w == this)
            return true;
        if (w->isWindow() && w->windowType() != Qt::Popup)
            return false;
    }
    return false;
}

bool CKarWyp::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (watched == this && t == QEvent::WindowActivate)
        TakeKeptKeys();
    if ((t != QEvent::KeyPress && t != QEvent::MouseButtonPress && t != QEvent::Wheel) || !Owns(watched))
        return QDialog::eventFilter(watched, event);
    if (m_fotoShown)
        HideFoto();
    if (t != QEvent::KeyPress) {
        // A click in the code field: the librarian mends the refused code.
        if (watched == m_codeBox)
            m_refusedCode.Mended();
        return QDialog::eventFilter(watched, event);
    }
    auto* e = static_cast<QKeyEvent*>(event);
    if (watched == m_codeBox) {
        // After a refused code: a new code takes its place; any other key mends it.
        m_refusedCode.Key(*m_codeBox, e);
        if (m_view == 0 && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            if (!m_codeBox->text().isEmpty()) {
                WypozZwrot();
                UpdateReserved();
            } else {
                LendIssues();
            }
            return true;
        }
        if (e->key() == Qt::Key_Up) {
            m_grid->setFocus();
            return true;
        }
        if (e->key() == Qt::Key_Down) {
            m_ok->setFocus();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (!DeskKeys::BeginsCode(e))
        return QDialog::eventFilter(watched, event);
    // A code typed or scanned while another control has the keyboard: every character goes to the code
    // field, which it starts afresh (the code is the one typed now, not joined to what the field held),
    // and the rest of the code follows it there. Without the code field (the history and reservation
    // views) the characters go nowhere: a part of a code in the view list would switch the view and
    // leave the rest to be read as another code.
    if (m_view != 0)
        return true;
    if (QWidget* popup = QApplication::activePopupWidget(); popup && Owns(popup))
        popup->close();
    m_codeBox->setFocus(Qt::OtherFocusReason);
    m_refusedCode.Mended();
    m_codeBox->clear();
    m_codeBox->insert(e->text());
    return true;
}
