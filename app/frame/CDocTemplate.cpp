/*
 * Wraps each view made by the factory in an MDI child and remembers the child through a guarded
 * pointer. A child closed by the user deletes itself, its pointer turns null, and the next
 * OpenDocuments drops the entry, so no close notification is needed.
 */
#include "CDocTemplate.h"

#include "ui/VeyResources.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

CDocTemplate::CDocTemplate(int resourceId, QString documentClass, QString frameClass, QString viewClass,
                           QString window, ViewFactory factory)
    : m_resourceId(resourceId)
    , m_documentClass(std::move(documentClass))
    , m_frameClass(std::move(frameClass))
    , m_viewClass(std::move(viewClass))
    , m_window(std::move(window))
    , m_factory(std::move(factory))
{
}

CDocTemplate::~CDocTemplate()
{
    CloseAllDocuments();
}

QMdiSubWindow* CDocTemplate::OpenDocumentFile(QMdiArea* area, const QString& documentName, const QString& title)
{
    if (!area || !m_factory)
        return nullptr;
    // The view is made before the child window, so a factory that returns null leaves no empty
    // frame behind.
    QWidget* view = m_factory(documentName);
    if (!view)
        return nullptr;
    auto* child = new QMdiSubWindow;
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setObjectName(m_frameClass);
    child->setWidget(view);
    child->setWindowIcon(VeyResources::WindowIcon(m_resourceId));
    child->setWindowTitle(view->windowTitle().isEmpty() ? title : view->windowTitle());
    // The view may change its title later; the child follows it.
    QObject::connect(view, &QWidget::windowTitleChanged, child, &QWidget::setWindowTitle);
    area->addSubWindow(child);
    m_documents.append(child);
    child->show();
    area->setActiveSubWindow(child);
    return child;
}

QList<QMdiSubWindow*> CDocTemplate::OpenDocuments() const
{
    QList<QMdiSubWindow*> open;
    // The list is mutable so that this const query can clear out the entries of closed windows.
    m_documents.removeIf([](const QPointer<QMdiSubWindow>& p) { return p.isNull(); });
    for (const QPointer<QMdiSubWindow>& p : m_documents)
        open.append(p.data());
    return open;
}

void CDocTemplate::CloseAllDocuments()
{
    // The loop runs over the returned copy, so deleting a child does not disturb it.
    for (QMdiSubWindow* child : OpenDocuments()) {
        // Closing asks nothing of the user here: the program is ending or the window is being replaced.
        child->setAttribute(Qt::WA_DeleteOnClose, false);
        delete child;
    }
    m_documents.clear();
}
