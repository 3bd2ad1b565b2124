#include "CUDSWindows.h"

#include "CLstCzyt.h"
#include "CLstKsi.h"
#include "CUDS.h"
#include "COpenReaderMarks.h"
#include "db/AppContext.h"
#include "db/VeyMessageBox.h"
#include "ui/UiHelpers.h"

#include <QMdiArea>
#include <QMdiSubWindow>

CUDSWindows::CUDSWindows()
{
    m_readersTemplate.resourceId = 113;
    m_readersTemplate.viewClass = QStringLiteral("CLstCzyt");
    m_readersTemplate.factory = [](int) { return new CLstCzyt; };
    m_booksTemplate.resourceId = 309;
    m_booksTemplate.viewClass = QStringLiteral("CLstKsi");
    m_booksTemplate.factory = [](int mode) {
        auto* view = new CLstKsi;
        view->m_Typ = mode;
        view->OnInitialUpdate();
        return view;
    };
    m_repositoryTemplate.resourceId = 113;
    m_repositoryTemplate.viewClass = QStringLiteral("CLstRep");
}

CUDSWindows::~CUDSWindows()
{
    for (QPointer<QMdiSubWindow>* f : {&m_readersList, &m_bookCardsByNumber, &m_bookCardsByCatalogue, &m_overdueReport,
                                       &m_loansReport, &m_reservationsList, &m_repository})
        delete f->data();
}

QMdiSubWindow* CUDSWindows::Open(CCirculationTemplate& t, QPointer<QMdiSubWindow>& frame, const QString& title,
                                 bool maximised, int mode)
{
    bool joinsFilling = false;
    const bool isNew = !frame;
    if (isNew) {
        QMdiArea* area = m_mdiArea ? m_mdiArea() : nullptr;
        if (!area || !t.factory)
            return nullptr;
        QWidget* view = t.factory(mode);
        if (!view)
            return nullptr;
        // The window gets its size before it goes into the area: added while another window fills the main
        // window, it fills it too at once, and comes back to that size when it no longer does.
        auto* sub = new QMdiSubWindow;
        sub->setWidget(view);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // A view that names itself on its first update keeps its caption; the others take the given one.
        const QString caption = view->windowTitle().isEmpty() ? title : view->windowTitle();
        sub->setWindowTitle(caption);
        view->setWindowTitle(caption);
        sub->setGeometry(OwnPlaceInWorkArea(area));
        area->addSubWindow(sub);
        joinsFilling = sub->isMaximized();
        frame = sub;
        if (&frame == &m_readersList || &frame == &m_repository)
            m_lastReadersView = view;
    }
    if (isNew) {
        if (maximised || joinsFilling)
            frame->showMaximized();
        else
            frame->showNormal();
    }
    // Another window that fills the main window now (before this one comes up over it).
    bool otherFills = false;
    if (QMdiArea* area = frame->mdiArea())
        for (QMdiSubWindow* w : area->subWindowList())
            otherFills = otherFills || (w != frame && w->isVisible() && w->isMaximized() && !w->isMinimized());
    // New or not, the window comes up and is the current one, also when it was put down (minimized).
    BringUpWindow(frame);
    // A window already open, once up, takes the size the desk shows it at: filling the main window when
    // asked to or when another one fills it, else its own.
    if (!isNew && !frame->isMinimized() && (maximised || otherFills) != frame->isMaximized()) {
        if (maximised || otherFills)
            frame->showMaximized();
        else
            frame->showNormal();
    }
    // The keyboard goes to the control the view chose (its search field, its list), where the view hears
    // its keys (Esc closes it), not to the view's background; only once the window is up.
    if (QWidget* view = frame->isMinimized() ? nullptr : frame->widget())
        (view->focusWidget() ? view->focusWidget() : view)->setFocus(Qt::OtherFocusReason);
    return frame;
}

void CUDSWindows::CloseAll()
{
    for (QPointer<QMdiSubWindow>* f :
         {&m_readersList, &m_bookCardsByNumber, &m_bookCardsByCatalogue, &m_overdueReport, &m_loansReport, &m_repository})
        if (*f)
            (*f)->close();
}

// ---- the controller's window openers ----

CUDSWindows& CUDS::Windows()
{
    if (!m_windows)
        m_windows = std::make_shared<CUDSWindows>();
    return *m_windows;
}

CVEYPrinter& CUDS::Printer()
{
    return Windows().m_printer;
}

void CUDS::OpenReadersList()
{
    CUDSWindows& w = Windows();
    w.Open(w.m_readersTemplate, w.m_readersList, QStringLiteral("Lista czytelników"), false);
}

void CUDS::OpenRepository()
{
    CUDSWindows& w = Windows();
    w.Open(w.m_repositoryTemplate, w.m_repository, QStringLiteral("Centralne repozytorium"), false);
}

void CUDS::OpenBookCardsByNumber()
{
    CUDSWindows& w = Windows();
    w.Open(w.m_booksTemplate, w.m_bookCardsByNumber, QStringLiteral("Karty książek"), false, 0);
}

void CUDS::OpenBookCardsByCatalogue()
{
    CUDSWindows& w = Windows();
    w.Open(w.m_booksTemplate, w.m_bookCardsByCatalogue, QStringLiteral("Karty książek"), false, 1);
}

void CUDS::OpenOverdueReport()
{
    CUDSWindows& w = Windows();
    w.Open(w.m_booksTemplate, w.m_overdueReport, QStringLiteral("Raport zaległości"), true, 2);
}

void CUDS::OpenReservationsList()
{
    CUDSWindows& w = Windows();
    w.Open(w.m_booksTemplate, w.m_reservationsList, QStringLiteral("Lista zamówionych"), true, 3);
}

void CUDS::OpenLoansReport()
{
    CUDSWindows& w = Windows();
    w.Open(w.m_booksTemplate, w.m_loansReport, QStringLiteral("Raport wypożyczeń"), true, 4);
}

void CUDS::PrintDocument()
{
    CVEYPrinter& p = Printer();
    if (!p.PrintDoc())
        VeyMessageBox(QStringLiteral("Podczas wydruku wystąpił błąd."), Vey::MB_OK | Vey::MB_ICONERROR);
    p.Reset();
}

void CUDS::SearchKomp()
{
    // The workstation's own address as the database server sees it, and the marks of workstations whose
    // sessions have ended (a live mark is held by its session's lock).
    if (!COpenReaderMarks::Enabled())
        return;
    m_ownAddress = COpenReaderMarks::OwnAddress(&VeyApp().m_mainConnection);
    COpenReaderMarks marks;
    marks.RemoveStale();
}
