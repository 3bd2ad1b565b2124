/*
 * Shows HTML handed over by its window and filters what the document may load. Navigate2 and Write
 * both set m_navigated, which makes GetDocument return the document, and both reset m_ownPage, the
 * one address loadResource lets through.
 */
#include "CWebBrowser2.h"

#include <QFileInfo>
#include <QTextDocument>
#include <QUrl>

CWebBrowser2::CWebBrowser2(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenExternalLinks(true);
    setOpenLinks(true);
}

bool CWebBrowser2::Create(const QString& windowName, const QRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    setObjectName(windowName.isEmpty() ? QStringLiteral("CWebBrowser2_%1").arg(id) : windowName);
    setGeometry(rect);
    show();
    return true;
}

void CWebBrowser2::Navigate2(const QString& url)
{
    m_navigated = true;
    m_ownPage.clear();
    if (url.isEmpty() || url == QLatin1String("about:blank")) {
        clear();
        return;
    }
    const QUrl u = QUrl::fromUserInput(url);
    if (u.isLocalFile() || u.scheme() == QLatin1String("qrc")) {
        // Must come before setSource, which asks loadResource for the page at once and would
        // otherwise get the empty answer.
        m_ownPage = u;
        setSource(u);
        return;
    }
    clear();
    document()->setBaseUrl(u);
}

QTextDocument* CWebBrowser2::GetDocument()
{
    return m_navigated ? document() : nullptr;
}

void CWebBrowser2::Write(const QString& html)
{
    m_navigated = true;
    // Forgets an earlier local page, so the written HTML cannot have it loaded as a resource.
    m_ownPage.clear();
    setHtml(html);
}

QVariant CWebBrowser2::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::HtmlResource && !m_ownPage.isEmpty() && name == m_ownPage)
        return QTextBrowser::loadResource(type, name);
    // A null answer would make the document open the address as a file itself: answer "nothing" instead.
    return QVariant(QByteArray());
}
