/*
 * Free functions that stand between the forms and Qt: they open documents and pickers, raise,
 * close and place windows, and read or set controls. They keep no state of their own; what they
 * need comes from the widget passed in, from Qt's static services or, for the main window, from
 * the application object. Placing and activating a sub-window goes through its mdiArea(), so it
 * has to be in an area first. Date texts are read by ParseDateToOle and written by FormatDate.
 */
#include "UiHelpers.h"

#include "db/AppContext.h"
#include "db/Convert.h"
#include "db/FileHelpers.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>

bool OpenDocument(const QString& path)
{
    if (path.isEmpty())
        return false;
    // An existing local path opens as a file, anything else as an address.
    const QUrl url = QUrl::fromUserInput(path, QDir::currentPath());
    // True means that the desktop took the request; the program it starts may still fail to open
    // the document.
    return url.isValid() && QDesktopServices::openUrl(url);
}

QString BrowseForFolder(const QString& title)
{
    return QFileDialog::getExistingDirectory(nullptr, title, QDir::rootPath(), QFileDialog::ShowDirsOnly);
}

QString BrowseForFile(const QString& title)
{
    const QString path = QFileDialog::getOpenFileName(nullptr, title, QDir::rootPath());
    // A cancelled dialog and a path that FileExists turns down both come back as "", so callers
    // have one case to test.
    return !path.isEmpty() && FileExists(path) ? path : QString();
}

void CloseOwnWindow(QWidget* view)
{
    // The walk starts at the view itself and stops at the first match. A sub-window lies below the
    // main window in the parent chain, so it is met first. close() sends a close event, which the
    // window may refuse.
    for (QWidget* w = view; w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w) || w->isWindow()) {
            w->close();
            return;
        }
}

void BringUpWindow(QWidget* window)
{
    if (!window)
        return;
    // A minimized window keeps its other states (maximized) beneath; only the minimized one goes.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    // activateWindow() works on top-level windows; which sub-window is current is kept by the
    // area, so the area has to be asked.
    auto* sub = qobject_cast<QMdiSubWindow*>(window);
    if (sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        window->activateWindow();
}

void FillWorkAreaSoon(QMdiSubWindow* sub)
{
    if (!sub)
        return;
    // The timer has the sub-window as its context object: if that is deleted before the event loop
    // comes round, the call is dropped and the captured pointer is never used.
    QTimer::singleShot(0, sub, [sub] {
        const QMdiArea* area = sub->mdiArea();
        if (area && area->currentSubWindow() && area->currentSubWindow() != sub)
            return;
        sub->showMaximized();
    });
}

// The area must not be null; PlaceInWorkArea checks that before it calls. Multiplying before
// dividing keeps the integer fractions: a viewport of 1600 x 1000 gives 1500 x 900 at (50, 50).
QRect OwnPlaceInWorkArea(const QMdiArea* area)
{
    const QSize size = area->viewport()->size();
    const int w = size.width() * 15 / 16, h = size.height() * 9 / 10;
    return QRect((size.width() - w) / 2, (size.height() - h) / 2, w, h);
}

void PlaceInWorkArea(QMdiSubWindow* sub)
{
    if (sub && sub->mdiArea())
        sub->setGeometry(OwnPlaceInWorkArea(sub->mdiArea()));
}

QRect GetMainClientRect(QRect* out)
{
    QRect r;
    QObject* main = VeyApp().m_mainWindow;
    // Looking the method up first spares Qt's warning for a main window without it. The direct
    // connection runs the call at once, so r is filled before it is read. A failed call falls
    // through to the measuring below.
    if (main && main->metaObject()->indexOfMethod("GetWorkAreaRect()") >= 0 &&
        QMetaObject::invokeMethod(main, "GetWorkAreaRect", Qt::DirectConnection, Q_RETURN_ARG(QRect, r))) {
        // answered by the main window itself
    } else if (auto* mw = qobject_cast<QMainWindow*>(main)) {
        if (QWidget* central = mw->centralWidget()) {
            r = QRect(0, 0, central->width(), central->height());
        } else {
            // Visible bars above and below are taken off one by one: a window 800 high with a menu
            // of 25, one tool bar of 40 and a status bar of 20 leaves 715.
            int height = mw->height();
            if (QWidget* menu = mw->menuWidget(); menu && menu->isVisible())
                height -= menu->height();
            for (QToolBar* bar : mw->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
                const Qt::ToolBarArea area = mw->toolBarArea(bar);
                if (bar->isVisible() && (area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea))
                    height -= bar->height();
            }
            if (QStatusBar* status = mw->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
                status && status->isVisible())
                height -= status->height();
            r = QRect(0, 0, mw->width(), qMax(0, height));
        }
    } else if (auto* w = qobject_cast<QWidget*>(main)) {
        r = QRect(0, 0, w->width(), w->height());
    }
    if (out)
        *out = r;
    return r;
}

void SetDateCtrlToday(QDateTimeEdit* ctrl)
{
    if (ctrl)
        ctrl->setDateTime(QDateTime::currentDateTime());
}

void SetDateCtrlText(QDateTimeEdit* ctrl, const QString& date)
{
    if (!ctrl)
        return;
    const QDate d = ParseDateToOle(date);
    if (d.isValid())
        ctrl->setDateTime(QDateTime(d, QTime(0, 0)));
}

QString GetDateCtrlText(const QDateTimeEdit* ctrl)
{
    return ctrl ? FormatDate(ctrl->date()) : QString();
}

// The casts also match derived classes. A date picker is a QAbstractSpinBox, so it gives its text
// in its own display format, where GetDateCtrlText gives the fixed one. Captions of buttons and
// labels come as they were set, with any "&" mnemonic or markup still in them.
QString GetWindowTextString(const QWidget* control)
{
    if (!control)
        return QString();
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    if (auto* e = qobject_cast<const QTextEdit*>(control))
        return e->toPlainText();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(control))
        return e->toPlainText();
    if (auto* c = qobject_cast<const QComboBox*>(control))
        return c->currentText();
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(control))
        return g->title();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(control))
        return s->text();
    return control->windowTitle();
}
