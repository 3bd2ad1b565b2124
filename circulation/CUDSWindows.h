#pragma once
// The windows of the lending desk that the controller opens: their templates (resource, view class and
// the factory of the view, over the document CVEY2000Doc), the frame of each window while it is open,
// the printer of the circulation reports, and the logged-in user that the reader dialog records.

#include "ui/CVEYPrinter.h"

#include <QPointer>
#include <QWidget>
#include <QString>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

struct CCirculationTemplate {
    int resourceId = 0;
    QString documentClass = QStringLiteral("CVEY2000Doc");
    QString frameClass = QStringLiteral("CMDIChildWnd");
    QString viewClass;
    // Makes the view in a list mode (books and loans lists: 0 inventory numbers, 1 alphabetical catalogue,
    // 2 overdue report, 3 reservations list, 4 loans report; 0 for the others); empty while the window
    // is not available.
    std::function<QWidget*(int mode)> factory;
};

class CUDSWindows {
public:
    CUDSWindows();
    ~CUDSWindows();

    // Opens the template's window once: a new frame when there is none, else the open one; shown normally
    // or maximised and activated. Null when the window cannot be made.
    QMdiSubWindow* Open(CCirculationTemplate& t, QPointer<QMdiSubWindow>& frame, const QString& title, bool maximised,
                        int mode = 0);
    // Asks the circulation windows to close (the reservations list stays).
    void CloseAll();

    // Where the windows go (the main window's MDI area).
    std::function<QMdiArea*()> m_mdiArea;

    CCirculationTemplate m_readersTemplate;     // 113, CLstCzyt
    CCirculationTemplate m_booksTemplate;       // 309, CLstKsi
    CCirculationTemplate m_repositoryTemplate;  // 113, CLstRep

    QPointer<QMdiSubWindow> m_readersList;
    QPointer<QMdiSubWindow> m_bookCardsByNumber;
    QPointer<QMdiSubWindow> m_bookCardsByCatalogue;
    QPointer<QMdiSubWindow> m_overdueReport;
    QPointer<QMdiSubWindow> m_loansReport;
    QPointer<QMdiSubWindow> m_reservationsList;
    QPointer<QMdiSubWindow> m_repository;
    // The readers view opened last (readers list or repository).
    QPointer<QWidget> m_lastReadersView;

    CVEYPrinter m_printer;

    // The logged-in program user (0 and empty when none).
    int m_userId = 0;
    QString m_userName;
};
