#pragma once
// A document template: one kind of window of daily work. It makes the kind's view for a document name
// (the name tells the window its mode), puts it into an MDI child of the main window and keeps the
// list of its open windows. A kind whose view is not available has no factory: opening it does
// nothing.

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

class CDocTemplate {
public:
    // Makes the view of one document; null when it cannot be made.
    using ViewFactory = std::function<QWidget*(const QString& documentName)>;

    CDocTemplate(int resourceId, QString documentClass, QString frameClass, QString viewClass, QString window,
                 ViewFactory factory);
    ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    int ResourceId() const { return m_resourceId; }
    QString DocumentClass() const { return m_documentClass; }
    QString FrameClass() const { return m_frameClass; }
    QString ViewClass() const { return m_viewClass; }
    QString WindowName() const { return m_window; }

    bool CanOpen() const { return bool(m_factory); }
    void SetFactory(ViewFactory factory) { m_factory = std::move(factory); }

    // Opens a new document in its own MDI child of the area, shown and active. The child's title is
    // the view's own title or, when it has none, the title given. Null when the kind has no view.
    QMdiSubWindow* OpenDocumentFile(QMdiArea* area, const QString& documentName, const QString& title);
    // The MDI children of this template that are still open.
    QList<QMdiSubWindow*> OpenDocuments() const;
    bool HasOpenDocuments() const { return !OpenDocuments().isEmpty(); }
    // Closes every open window of the template.
    void CloseAllDocuments();

private:
    int m_resourceId;
    QString m_documentClass;
    QString m_frameClass;
    QString m_viewClass;
    QString m_window;
    ViewFactory m_factory;
    mutable QList<QPointer<QMdiSubWindow>> m_documents;
};
