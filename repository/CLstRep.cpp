/*
 * Runs the window over the central repository's reader list: a grid with its search box, a row of
 * buttons and one reader dialog that is reused for each reader opened. The constructor sets
 * default callbacks, connects and creates the grid; OnInitialUpdate must follow, because it opens
 * the list. When the connection fails m_grid stays null, so the commands test it before use. After
 * a saved reader, a deletion or a synchronisation the list is sought again and EnableData adjusts
 * the "Dane" button.
 */
#include "CLstRep.h"

#include "circulation/CGlobalStatsDlg.h"
#include "circulation/CStatsDlg.h"
#include "CRepositoryReaderDlg.h"
#include "CRepositorySyncDlg.h"
#include "circulation/CUDS.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {
QPushButton* Button(QWidget* parent, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    // 90 by 23 pixels, or wider where the caption needs it at the desktop's font.
    b->resize(qMax(90, b->sizeHint().width()), qMax(23, b->sizeHint().height()));
    return b;
}
} // namespace

CLstRep::CLstRep(QWidget* parent, CSQLConnection* repository, CSQLConnection* main, std::function<bool()> connectRepository)
    : QWidget(parent), m_repo(repository), m_main(main), m_connect(std::move(connectRepository))
{
    setWindowTitle(QStringLiteral("Centralne repozytorium"));
    // Asked again at each use, so a changed setting takes effect while the window is open. Without
    // settings it gives 0, which Registered treats as no institution.
    m_school = [] { return VeyApp().m_settings ? VeyApp().m_settings->m_nRepoSchoolId : 0; };
    m_exec = [](QDialog& d) { return d.exec(); };
    m_runSync = [this] {
        CProgramSettings* s = VeyApp().m_settings;
        if (!m_connect || !m_connect()) {
            VeyMessageBox(QStringLiteral("Brak połączenia"));
            return;
        }
        // The dialog gets only the connection parameters, not the open connection objects.
        const CRepositorySyncDlg::Source repo{m_repo->m_dsn, m_repo->m_user, m_repo->m_password};
        const CRepositorySyncDlg::Source lib{m_main->m_dsn, m_main->m_user, m_main->m_password};
        CRepositorySyncDlg dlg(this, repo, lib, m_school(), s ? s->m_strRepoSyncDate : QString());
        m_exec(dlg);
        // The copy in memory must follow the new stamp, because the next run in this session is
        // given its stamp from there.
        if (s && dlg.m_libraryStampChanged) {
            // The run stored the new stamp itself.
            s->m_strRepoSyncDate = dlg.m_newLibraryStamp;
            s->MarkStored(PAR_REPO_SYNC_DATE);
        }
    };
    m_stats = Button(this, QStringLiteral("Statystyka"));
    m_close = Button(this, QStringLiteral("&Zamknij"));
    m_new = Button(this, QStringLiteral("&Nowy"));
    m_data = Button(this, QStringLiteral("&Dane"));
    m_sync = Button(this, QStringLiteral("S&ynchronizuj"));
    connect(m_close, &QPushButton::clicked, this, &CLstRep::CloseWindow);
    connect(m_new, &QPushButton::clicked, this, &CLstRep::OnNowy);
    connect(m_data, &QPushButton::clicked, this, &CLstRep::OnDane);
    connect(m_sync, &QPushButton::clicked, this, &CLstRep::OnSynchronizuj);
    connect(m_stats, &QPushButton::clicked, this, &CLstRep::OnStatystyka);

    // Created before the connection is tried, because OpenReader uses m_dlg without testing it.
    // The school passed here is only a first value; OpenReader sets it again.
    m_dlg = new CRepositoryReaderDlg(this, m_repo, m_main, m_school());
    if (!m_connect || !m_connect()) {
        VeyMessageBox(QStringLiteral("Brak połączenia"));
        // Without the repository only "Zamknij" stays usable.
        for (QPushButton* b : {m_stats, m_new, m_data, m_sync})
            b->setEnabled(false);
        return;
    }
    m_grid = new CVEYGrid(this, QRect(10, 10, 420, 300), true);
    m_grid->SetConnection(m_repo);
    // Key presses go to whichever widget has the focus, so the grid, its viewport and the search
    // box each need the filter for Delete and Escape to reach this window.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    if (m_grid->SearchBox())
        m_grid->SearchBox()->installEventFilter(this);
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnRowDblClk(); });
    m_grid->setFocus();
}

CLstRep::~CLstRep()
{
    // The grid's statements go before the connection they run on.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
    // The grid is a child widget, and Qt would delete it only after this body, when the connection
    // is already closed. Deleting it here keeps the order.
    delete m_grid;
    m_grid = nullptr;
    if (m_repo)
        m_repo->Close();
    if (m_onDestroyed)
        m_onDestroyed();
}

void CLstRep::OnInitialUpdate()
{
    SetupGrid();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QWidget* area = frame->parentWidget()) {
            // An area of 1600 by 1000 gives a frame of 1500 by 900, placed at 50, 50.
            const int w = area->width() * 15 / 16, h = area->height() * 9 / 10;
            frame->resize(w, h);
            frame->move((area->width() - w) / 2, (area->height() - h) / 2);
        }
        frame->setWindowTitle(QStringLiteral("Centralne repozytorium"));
    }
}

// Can be called again: an open list is closed before its columns and source are set anew. Without
// a grid it does nothing.
void CLstRep::SetupGrid()
{
    if (!m_grid)
        return;
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(8, 6);
    const struct {
        const char* title;
        int width;
        int align;
    } cols[] = {{"Placówka", 14, 1}, {"Szkoła", 9, 1}, {"Klasa", 8, 1}, {"Nazwisko", 23, 0}, {"Imię", 23, 0}, {"Uwagi", 23, 0}};
    for (int i = 0; i < 6; ++i)
        m_grid->SetColumn(i, QString::fromUtf8(cols[i].title), cols[i].width, 1, cols[i].align, false, true);
    // With * the column positions come from LSTCZYT2 itself. Cell 7 is read elsewhere as the
    // reader's id and cell 8 as the key for Seek, so a change of column order there breaks opening
    // and deleting.
    m_grid->m_table = QStringLiteral("LSTCZYT2");
    m_grid->m_selectList = QStringLiteral("*");
    m_grid->m_filter.clear();
    m_grid->m_sortColumn = 8;
    m_grid->Open();
    EnableData();
    if (m_grid->SearchBox())
        m_grid->SearchBox()->setFocus();
}

void CLstRep::EnableData()
{
    m_data->setEnabled(m_grid && m_grid->IsOpen() && m_grid->GetRowCount() > 0);
}

bool CLstRep::Registered()
{
    if (m_school() >= 1)
        return true;
    VeyMessageBox(QStringLiteral("Nie wprowadzono nazwy Placówki!\nWprowadź nazwę Placówki w Ustawieniach programu\nw "
                                 "zakładce Organizacja roku szkolnego"),
                  Vey::MB_OK | Vey::MB_ICONINFORMATION);
    return false;
}

// An id of 0 opens the dialog for a new reader. The dialog object lives as long as the window, so
// the school, id and user are set before each run; otherwise those of the previous reader would
// remain.
void CLstRep::OpenReader(int id)
{
    m_dlg->SetSchool(m_school());
    m_dlg->m_repositoryId = id;
    m_dlg->m_userId = m_userId ? m_userId() : 0;
    if (CUDS* uds = GetUDS())
        m_dlg->m_schools = &uds->m_schools;
    if (m_exec(*m_dlg) == QDialog::Accepted && m_dlg->m_changed && m_grid) {
        m_grid->Seek(QString());
        const auto& r = m_dlg->Reader().Loaded();
        // The list is ordered by the name key: the saved reader is sought by it.
        m_grid->Seek(r.NAZW + QLatin1Char(' ') + r.IMIE);
        // The saved reader may be the first in the list, which makes "Dane" usable.
        EnableData();
        StampInstitution();
    }
}

// Records the day of the last change for this library's institution. The date is the database
// server's, stored as text such as 2024-03-09, and the result of the statement is deliberately
// dropped.
void CLstRep::StampInstitution()
{
    if (m_connect && m_connect())
        (void)Sql::Exec(m_repo, QStringLiteral("UPDATE uSzkola SET DATAM = to_char(current_date, 'YYYY-MM-DD') WHERE id = %1")
                                    .arg(m_school()));
}

void CLstRep::OnNowy()
{
    if (!Registered())
        return;
    OpenReader(0);
    if (m_grid) {
        m_grid->FindText(m_dlg->GetReaderName());
        m_grid->setFocus();
    }
}

void CLstRep::OnDane()
{
    if (!Registered())
        return;
    OnRowDblClk();
}

void CLstRep::OnRowDblClk()
{
    // An empty list gives -1, and a negative id becomes 0, so a double click then opens the form
    // for a new reader.
    const int id = m_grid && m_grid->GetRowCount() > 0 ? m_grid->GetCellInt(7, m_grid->GetCurRow()) : -1;
    OpenReader(id < 0 ? 0 : id);
    if (m_grid) {
        m_grid->FindText(m_dlg->GetReaderName());
        m_grid->setFocus();
    }
}

void CLstRep::OnSynchronizuj()
{
    if (!Registered())
        return;
    m_runSync();
    // The list is refreshed whatever the run did, since m_runSync returns nothing to tell a
    // finished run from one that could not connect.
    if (m_grid) {
        m_grid->Seek(QString());
        EnableData();
        m_grid->setFocus();
    }
}

void CLstRep::OnStatystyka()
{
    if (m_connect && !m_connect())
        return;
    CGlobalStatsDlg dlg(&StatisticsPrinter(), m_repo, this);
    m_exec(dlg);
}

void CLstRep::DeleteReader()
{
    if (!m_grid || m_grid->GetRowCount() == 0)
        return;
    const int row = m_grid->GetCurRow();
    CRepositoryReader reader(m_repo, m_main, m_school());
    // The key must be read before the deletion, while the row still belongs to this reader. It
    // then serves to bring the list back to the same place.
    const QString key = m_grid->GetCellText(8, row);
    reader.UsunCzytelnika(m_grid->GetCellInt(7, row));
    m_grid->Seek(QString());
    if (m_grid->GetRowCount() > 0)
        m_grid->Seek(key);
    EnableData();
}

void CLstRep::CloseWindow()
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void CLstRep::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Very small sizes are replaced: a width under 100 counts as 200 and a height under 100 as
    // 100, which keeps the positions below positive.
    int w = width() < 100 ? 200 : width();
    int h = height() < 100 ? 100 : height();
    const int bh = m_close->height();
    const int y = h - 8 - bh;
    int x = w;
    // Buttons are placed from the right edge leftwards. At a width of 800 with buttons 90 wide,
    // "Zamknij" starts at 702 and "Nowy" at 604.
    for (QPushButton* b : {m_close, m_new, m_data, m_sync}) {
        x -= 8 + b->width();
        b->move(x, y);
    }
    m_stats->move(8, y + 4);
    if (m_grid) {
        CVEYGridSearchEdit* box = m_grid->SearchBox();
        const int boxH = box ? box->height() : 0;
        // With a height of 600, a search box of 22 and buttons of 23 the grid gets 515. It ends at
        // 523, the box takes 527 to 549 and the buttons start at 569.
        const int gridH = qMax(20, h - 40 - boxH - bh);
        m_grid->setGeometry(8, 8, w - 24, gridH);
        if (box)
            box->setGeometry(8, 8 + gridH + 4, w - 24, boxH);
    }
}

// Returning true consumes the key, so the watched widget does not also act on it. Delete therefore
// removes the current reader even while the search box has the focus.
bool CLstRep::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Delete) {
            DeleteReader();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            CloseWindow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CLstRep::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        CloseWindow();
        return;
    }
    // Typing anywhere in the window searches the list.
    if (m_grid && m_grid->SearchBox() && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        // The same event is passed on after the focus moves, so the first typed character is not
        // lost. sendEvent delivers it at once, while the event object is still alive.
        m_grid->SearchBox()->setFocus();
        QApplication::sendEvent(m_grid->SearchBox(), event);
        return;
    }
    QWidget::keyPressEvent(event);
}
