/*
 * Joins the lending module, the card-reader thread and the settings sheet to the main window. Most
 * commands go through FrameServices and ask GetUDS at call time, doing nothing when it returns
 * null. Card messages run from the reader thread to the frame, and the frame's CardMessage signal
 * passes on to the message hub. Callbacks that may outlive the frame hold it through a QPointer.
 */
#include "CirculationWiring.h"

#include "CMainFrame.h"
#include "MainFrameServices.h"
#include "app/settings/CParamHost.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"
#include "circulation/CKarWyp.h"
#include "circulation/CLstCzyt.h"
#include "circulation/CUDS.h"
#include "circulation/CUDSWindows.h"
#include "circulation/CVEYRFIDThread.h"

#include <QPointer>

namespace {
// The card-reader thread passes its messages to the main window, which relays them to its windows.
void AttachCardReader(CMainFrame& frame, CVEYRFIDThread* thread)
{
    if (!thread)
        return;
    // The pointer turns null when the frame is destroyed, so a message arriving later is dropped
    // instead of reaching a dead window.
    QPointer<CMainFrame> target(&frame);
    thread->SetTarget(&frame, [target](int message, quintptr wParam, qintptr lParam, const CardRead& card) {
        if (target)
            target->RelayCardMessage(message, wParam, lParam, card);
    });
    if (CStageTwo* stage = CStageTwo::Of(CVEY2000App::Instance()))
        stage->AdoptThread(thread);
}
} // namespace

void InstallCirculationWindows(CMainFrame& frame)
{
    // Only this block depends on the frame having a circulation object; the commands further down
    // are installed either way.
    if (CUDS* uds = frame.Circulation()) {
        CUDSWindows& w = uds->Windows();
        QPointer<CMainFrame> f(&frame);
        w.m_mdiArea = [f]() -> QMdiArea* { return f ? f->MdiArea() : nullptr; };
        if (const CVEY2000App* app = CVEY2000App::Instance()) {
            w.m_userId = app->m_userId;
            w.m_userName = app->m_userName;
        }
        // The raw pointer is kept inside the very object it points to, so the callback does not
        // outlast it there.
        uds->m_closeWindows = [uds] { uds->Windows().CloseAll(); };
        uds->SearchKomp();
    }
    FrameServices().openReadersList = [] {
        if (CUDS* uds = GetUDS())
            uds->OpenReadersList();
    };
    CLstCzyt::s_runLoanCard = [](QWidget* parent, int readerId, CUDS* uds, const QString& code, int copyId) {
        CKarWyp card(parent);
        card.m_readerId = readerId;
        card.m_uds = uds;
        card.m_code = code;
        card.m_codeCopy = copyId;
        card.exec();
    };
    FrameServices().openBookCardsByNumber = [] {
        if (CUDS* uds = GetUDS())
            uds->OpenBookCardsByNumber();
    };
    FrameServices().openBookCardsByCatalogue = [] {
        if (CUDS* uds = GetUDS())
            uds->OpenBookCardsByCatalogue();
    };
    FrameServices().openReservationsList = [] {
        if (CUDS* uds = GetUDS())
            uds->OpenReservationsList();
    };
    FrameServices().openLoansReport = [] {
        if (CUDS* uds = GetUDS())
            uds->OpenLoansReport();
    };
    FrameServices().openOverdueReport = [] {
        if (CUDS* uds = GetUDS())
            uds->OpenOverdueReport();
    };
    FrameServices().enterReadingRoomVisits = [] {
        if (CUDS* uds = GetUDS())
            uds->EnterReadingRoomVisits();
    };
    // Replaces the earlier printDocument handler without calling it. A handler that should take
    // precedence and fall back to this one, as InstallCollection's does, has to be installed
    // afterwards.
    FrameServices().printDocument = [] {
        if (CUDS* uds = GetUDS())
            uds->PrintDocument();
    };
    // The earlier handler is captured before the new one is stored, forming a chain. Printers are
    // compared by address: only the module's own printer object is handled here, any other is
    // passed down, and false means that nobody took it.
    FrameServices().printShown = [previous = FrameServices().printShown](CVEYPrinter& shown) {
        CUDS* uds = GetUDS();
        if (uds && &uds->Printer() == &shown) {
            uds->PrintDocument();
            return true;
        }
        return previous && previous(shown);
    };
    QObject::connect(&frame, &CMainFrame::CardMessage, &CCardMessageHub::Instance(), &CCardMessageHub::Dispatch);
    // Covers a reader thread that exists already; one started later from the settings is attached
    // by startCardReader below.
    AttachCardReader(frame, CVEYRFIDThread::Current());

    CParamHost& host = SettingsHost();
    QPointer<CMainFrame> f(&frame);
    host.startCardReader = [f] {
        CVEYRFIDThread* t = CVEYRFIDThread::StartOrResume(CVEY2000App::Instance());
        // The thread is started even if the frame is gone, but then it gets no target from here.
        if (f)
            AttachCardReader(*f, t);
    };
    host.stopCardReader = [] { CVEYRFIDThread::SuspendCurrent(); };
}
