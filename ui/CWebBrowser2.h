#pragma once
// The HTML view of the notice windows: navigated to "about:blank" and then given its content by the
// window; no script engine. Links open in the desktop's browser.
//
// The pages come from servers on the network, so the view loads nothing on its own: a picture, style
// sheet or page that a page names is refused, whether it names a file, a device or any other address.
// It shows only the text the window writes and the resources the window hands to its document
// (QTextDocument::addResource), and a local page only when the window navigates to it itself.

#include <QTextBrowser>
#include <QUrl>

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

    // Every resource but the page the window navigated to is refused (an empty answer, so that the
    // document does not read the address itself either).
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool m_navigated = false;
    QUrl m_ownPage; // the local page Navigate2 was given, if any
};
