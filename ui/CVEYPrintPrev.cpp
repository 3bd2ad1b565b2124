#include "CVEYPrintPrev.h"

#include "db/AppContext.h"
#include "CVEYPrinter.h"
#include "db/VeyMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

namespace {
std::function<bool(CVEYPrinter&)>& PrintCommand()
{
    static std::function<bool(CVEYPrinter&)> command;
    return command;
}
} // namespace

void CVEYPrintPrev::SetPrintCommand(std::function<bool(CVEYPrinter&)> command)
{
    PrintCommand() = std::move(command);
}

CVEYPrintPrev::CVEYPrintPrev(CVEYPrinter* printer, QWidget* mainWindow, QWidget* owner)
    : QMainWindow(nullptr), m_printer(printer), m_mainWindow(mainWindow), m_owner(owner)
{
    if (mainWindow)
        m_mainState = mainWindow->windowState();
    setAttribute(Qt::WA_DeleteOnClose);
    // A preview asked for inside a modal dialog stands above that dialog and takes the input in its turn
    // (a window of its own would lie behind the dialog, blocked by it).
    QWidget* modal = owner && owner->window()->isModal() ? owner->window() : QApplication::activeModalWidget();
    if (modal) {
        setParent(modal, Qt::Window);
        setWindowModality(Qt::ApplicationModal);
    }
    m_previousMain = VeyApp().m_mainWindow;
    m_previewPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (printer && printer->m_printerDevice)
        CVEYPrinter::CopyPrinterSettings(*printer->m_printerDevice, *m_previewPrinter);
    else
        CVEYPrinter::CopyPrinterSettings(CVEYPrinter::ApplicationPrinter(), *m_previewPrinter);
    m_view = new QPrintPreviewWidget(m_previewPrinter.get(), this);
    setCentralWidget(m_view);
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, &CVEYPrintPrev::OnPaintRequested);
    // The preview opens on the top of its first page, and stays there as the window takes its size, until
    // the user moves about the pages.
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &CVEYPrintPrev::KeepToTheTop);
    if (auto* pages = m_view->findChild<QGraphicsView*>()) {
        const auto moved = [this] { m_atTheTop = false; };
        connect(pages->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, moved);
        connect(pages->horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, moved);
        pages->installEventFilter(this);
        pages->viewport()->installEventFilter(this);
    }

    QToolBar* bar = addToolBar(QStringLiteral("Podgląd"));
    bar->setMovable(false);
    bar->addAction(QStringLiteral("&Drukuj..."), this, &CVEYPrintPrev::OnPrint);
    bar->addSeparator();
    bar->addAction(QStringLiteral("&Następna strona"), m_view, [this] {
        m_atTheTop = false;
        m_view->setCurrentPage(m_view->currentPage() + 1);
    });
    bar->addAction(QStringLiteral("&Poprzednia strona"), m_view, [this] {
        m_atTheTop = false;
        m_view->setCurrentPage(m_view->currentPage() - 1);
    });
    QAction* two = bar->addAction(QStringLiteral("&Dwie strony"));
    two->setCheckable(true);
    connect(two, &QAction::toggled, m_view, [this](bool on) {
        if (on)
            m_view->setFacingPagesViewMode();
        else
            m_view->setSinglePageViewMode();
    });
    bar->addSeparator();
    bar->addAction(QStringLiteral("Po&większ"), m_view, [this] { m_view->zoomIn(); });
    bar->addAction(QStringLiteral("Po&mniejsz"), m_view, [this] { m_view->zoomOut(); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("&Zamknij"), this, &QWidget::close);
}

CVEYPrintPrev::~CVEYPrintPrev()
{
    OnEndPrintPreview();
}

int CVEYPrintPrev::GetPageCount() const
{
    return m_view ? m_view->pageCount() : 0;
}

void CVEYPrintPrev::StartPreview()
{
    m_atTheTop = true;
    m_view->fitToWidth();
    m_view->updatePreview();
    KeepToTheTop();
}

// Fitted to the width, a page is taller than the window: Qt keeps the view's middle, which on a short
// printout is an empty stretch of paper. The view goes to the top of the first page instead.
void CVEYPrintPrev::KeepToTheTop()
{
    if (!m_atTheTop || m_scrolling)
        return;
    auto* pages = m_view->findChild<QGraphicsView*>();
    if (!pages)
        return;
    m_scrolling = true;
    pages->verticalScrollBar()->setValue(pages->verticalScrollBar()->minimum());
    pages->horizontalScrollBar()->setValue(pages->horizontalScrollBar()->minimum());
    m_scrolling = false;
}

bool CVEYPrintPrev::eventFilter(QObject* watched, QEvent* event)
{
    // The user's own move about the pages: a click or a drag on them, the wheel, a key.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        m_atTheTop = false;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// One pass of the preview over all pages: the printer prepares the preview's device, draws each page and
// lets the device go.
void CVEYPrintPrev::OnPaintRequested(QPrinter* device)
{
    if (!m_printer)
        return;
    const int last = m_printer->BeginPrinting(device);
    QPainter painter;
    if (!painter.begin(device)) {
        m_printer->EndPrinting();
        return;
    }
    m_printer->m_painter = &painter;
    for (int page = 1; page <= last; ++page) {
        if (page > 1 && !device->newPage())
            break;
        m_printer->PrintInfoPage(device, page);
    }
    m_printer->m_painter = nullptr;
    painter.end();
    m_printer->EndPrinting();
}

// Print closes the preview first; then the printout it showed is printed, by the window that laid it out
// when the program's print command knows it, else by the printer itself. Which window is active once the
// preview has gone plays no part.
void CVEYPrintPrev::OnPrint()
{
    CVEYPrinter* printer = m_printer;
    const std::function<bool(CVEYPrinter&)> command = PrintCommand();
    close();
    if (!printer)
        return;
    if (command && command(*printer))
        return;
    if (!printer->PrintDoc())
        VeyMessageBox(QStringLiteral("Podczas wydruku wystąpił błąd."), Vey::MB_OK | Vey::MB_ICONERROR);
}

void CVEYPrintPrev::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CVEYPrintPrev::closeEvent(QCloseEvent* event)
{
    OnEndPrintPreview();
    QMainWindow::closeEvent(event);
}

// The end of the preview: the main window comes back and the owner to the front.
void CVEYPrintPrev::OnEndPrintPreview()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_printer) {
        m_printer->m_printing = false;
        m_printer->m_previewOpen = false;
        m_printer->m_preview = nullptr;
    }
    if (VeyApp().m_mainWindow == this)
        VeyApp().m_mainWindow = m_previousMain.data();
    if (m_mainWindow) {
        // Shown again as it was, its sub-windows maximized within it as they were.
        m_mainWindow->setWindowState(m_mainState & ~Qt::WindowMinimized);
        m_mainWindow->show();
    }
    if (m_owner) {
        m_owner->raise();
        m_owner->activateWindow();
    }
    // Once the preview has gone from the screen, the owner's window takes the keyboard again: a window
    // manager gives no focus of its own to a window shown again while another one had it, and the user's
    // keys (Esc among them) would go nowhere.
    QTimer::singleShot(0, qApp, [owner = QPointer<QWidget>(m_owner), main = m_mainWindow] {
        QWidget* back = owner ? owner.data() : main.data();
        if (back && back->isVisible() && !QApplication::activeModalWidget()) {
            back->raise();
            back->activateWindow();
        }
    });
    m_printer = nullptr;
}
