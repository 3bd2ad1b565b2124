/*
 * Shows a PDF file in a top-level window that owns its document and view. Show first looks for a
 * visible window already holding the same absolute path and raises it; otherwise it builds a new
 * one, loads the file and shows the window only if loading succeeded.
 */
#include "CPdfViewWnd.h"

#include "ui/UiHelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfView>
#include <QShortcut>
#include <QVBoxLayout>

CPdfViewWnd::CPdfViewWnd(QWidget* parent)
    : QWidget(parent, Qt::Window), m_document(new QPdfDocument(this)), m_view(new QPdfView(this))
{
    // Closing the window destroys it, so a pointer returned by Show is valid only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    resize(900, 1000);
}

bool CPdfViewWnd::Load(const QString& path)
{
    m_path = QFileInfo(path).absoluteFilePath();
    // A document that loads but has no pages counts as a failure too.
    if (m_document->load(m_path) != QPdfDocument::Error::None || m_document->pageCount() < 1)
        return false;
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - VEY Lumetra"));
    return true;
}

int CPdfViewWnd::PageCount() const
{
    return m_document->pageCount();
}

CPdfViewWnd* CPdfViewWnd::Show(const QString& path)
{
    // Load stores the path in this same absolute form, so a relative and an absolute spelling of
    // one file match.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<CPdfViewWnd*>(w);
        if (open && open->FilePath() == absolute && open->isVisible()) {
            BringUpWindow(open);
            return open;
        }
    }
    auto* wnd = new CPdfViewWnd;
    if (!wnd->Load(path)) {
        delete wnd;
        return nullptr;
    }
    wnd->show();
    wnd->raise();
    wnd->activateWindow();
    return wnd;
}
