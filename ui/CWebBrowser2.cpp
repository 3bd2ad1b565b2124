#include "CWebBrowser2.h"

#include <QFileInfo>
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
    if (url.isEmpty() || url == QLatin1String("about:blank")) {
        clear();
        return;
    }
    const QUrl u = QUrl::fromUserInput(url);
    if (u.isLocalFile() || u.scheme() == QLatin1String("qrc")) {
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
    setHtml(html);
}
