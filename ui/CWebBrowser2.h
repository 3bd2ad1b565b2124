#pragma once
// The HTML view of the notice windows: navigated to "about:blank" and then given its content by the
// window; no script engine. Links open in the desktop's browser.

#include <QTextBrowser>

class CWebBrowser2 : public QTextBrowser {
    Q_OBJECT
public:
    explicit CWebBrowser2(QWidget* parent = nullptr);

    bool Create(const QString& windowName, const QRect& rect, QWidget* parent, int id);
    // "about:blank" gives an empty document; a local file or resource is shown; other addresses are
    // kept as the document's base only.
    void Navigate2(const QString& url);
    // The document to write into; null until the view has been navigated.
    QTextDocument* GetDocument();
    // Writes HTML into the document (the notice windows' way of filling it).
    void Write(const QString& html);

private:
    bool m_navigated = false;
};
