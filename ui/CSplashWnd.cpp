/*
 * Shows a start-up picture in a frameless window that deletes itself when closed. A wait cursor
 * and an event filter on the whole application come with the window, and its destructor takes both
 * back. The timer and the first key or mouse press end in the same hiding method. A static guarded
 * pointer keeps it to one splash at a time, and nothing appears unless the splash was enabled
 * beforehand.
 */
#include "CSplashWnd.h"

#include "db/VeyMessageBox.h"
#include "VeyResources.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

bool CSplashWnd::s_enabled = false;
QPointer<CSplashWnd> CSplashWnd::s_instance;
std::function<bool()> CSplashWnd::s_virtualLibraryMode;

namespace {
// Sees every event of the program while a splash exists.
class SplashInputFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override { return CSplashWnd::HideOnUserInput(e); }
};
// Null while no filter is installed; qApp is the parent, but the splash's destructor removes it
// earlier.
SplashInputFilter* g_filter = nullptr;
} // namespace

void CSplashWnd::SetEnabled(bool enabled)
{
    s_enabled = enabled;
}

bool CSplashWnd::IsEnabled()
{
    return s_enabled;
}

CSplashWnd* CSplashWnd::Instance()
{
    return s_instance.data();
}

int CSplashWnd::PictureId()
{
    // The callback is tested first because calling an empty std::function throws; without one the
    // picture is 392.
    return (s_virtualLibraryMode && s_virtualLibraryMode()) ? 393 : 392;
}

void CSplashWnd::ShowSplash(QWidget* owner)
{
    if (!s_enabled || s_instance)
        return;
    const QPixmap picture = VeyResources::Bitmap(PictureId());
    if (picture.isNull())
        return; // no picture: no splash, start-up goes on
    // The pointer is not kept here: the constructor stores it in s_instance, and WA_DeleteOnClose
    // frees the object.
    new CSplashWnd(owner, picture);
}

CSplashWnd::CSplashWnd(QWidget* owner, const QPixmap& picture)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_picture(picture)
{
    s_instance = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(picture.size());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Needs the fixed size set above. On a free area of 1920 x 1040 at the origin, a 400 x 300
    // picture goes to (959 - 199, 519 - 149) = (760, 370).
    if (QScreen* screen = owner ? owner->screen() : QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CSplashWnd::HideSplashScreen);
    m_timer->start(kCloseMs);
    if (!g_filter) {
        g_filter = new SplashInputFilter(qApp);
        qApp->installEventFilter(g_filter);
    }
    show();
    repaint(); // the picture shows before the main window is finished
}

CSplashWnd::~CSplashWnd()
{
    QApplication::restoreOverrideCursor();
    if (g_filter) {
        qApp->removeEventFilter(g_filter);
        // Deferred, so the filter object is not freed in the middle of an event delivery.
        g_filter->deleteLater();
        g_filter = nullptr;
    }
}

bool CSplashWnd::HideOnUserInput(const QEvent* event)
{
    if (!s_instance || !event)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        s_instance->HideSplashScreen();
        return true;
    default:
        return false;
    }
}

void CSplashWnd::HideSplashScreen()
{
    if (m_timer->isActive())
        m_timer->stop();
    QWidget* owner = parentWidget();
    close();
    // Deletion after close() is deferred, so the pointer is cleared by hand; from here on key and
    // mouse presses pass through.
    s_instance = nullptr;
    if (owner)
        owner->update();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
