/*
 * Shows one notice as a fixed-size window with an HTML view above a close button. The constructor
 * does nearly all the work: it creates both widgets, lays them out from the notice's width and
 * height, then writes the page and hands the decoded picture to its document. Afterwards a link
 * click goes through NoticeText, and the button marks the notice read before closing. The notice
 * is shared, so it lives at least as long as the dialog.
 */
#include "CVeyNetWebAdDlg.h"

#include "CVeyNetNotice.h"
#include "ui/CWebBrowser2.h"
#include "db/Logger.h"
#include "NoticeText.h"
#include "db/VeyMessageBox.h"

#include <QImage>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>

CVeyNetWebAdDlg::CVeyNetWebAdDlg(std::shared_ptr<CVeyNetNotice> notice, QWidget* parent)
    : QDialog(parent), m_notice(std::move(notice))
{
    setWindowTitle(m_notice->m_title);
    resize(m_notice->m_width + 20, m_notice->m_height + 60);
    m_browser = new CWebBrowser2(this);
    m_browser->setObjectName(QStringLiteral("browser1969"));
    m_browser->setOpenExternalLinks(false);
    // With this off the view does not follow a clicked link itself; it still emits anchorClicked,
    // so OnLink decides.
    m_browser->setOpenLinks(false);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);
    m_close->setDefault(true);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CVeyNetWebAdDlg::OnLink);
    connect(m_close, &QPushButton::clicked, this, &CVeyNetWebAdDlg::OnClose);
    SetWindowSize();
    m_browser->Navigate2(QStringLiteral("about:blank"));
    LoadPage();
}

// For a 400 by 300 notice and an 80 by 25 button, the button lands at x 330, y 320 and the window
// becomes 420 by 355, which leaves a margin of 10 pixels all round.
void CVeyNetWebAdDlg::SetWindowSize()
{
    const QRect browserStart = m_browser->geometry();
    const QRect buttonStart = m_close->geometry();
    const QRect windowStart = geometry();
    m_browser->setGeometry(10, 10, m_notice->m_width, m_notice->m_height);
    const QSize button = m_close->sizeHint();
    m_close->setGeometry(10 + m_notice->m_width - button.width(), 10 + m_notice->m_height + 10, button.width(), button.height());
    setFixedSize(m_notice->m_width + 20, m_notice->m_height + 30 + button.height());
    if (m_notice->m_viewSource) {
        // QRect's right() and bottom() name the last pixel inside, so 1 is added to print the
        // edge: left 10 with width 400 gives 410.
        auto r = [](const QString& name, const QRect& q) {
            return name + QStringLiteral("\nleft: %1, right: %2\ntop: %3, bottom: %4")
                              .arg(QString::number(q.left()), QString::number(q.right() + 1), QString::number(q.top()),
                                   QString::number(q.bottom() + 1));
        };
        VeyMessageBox(QStringList{r(QStringLiteral("browser(start):"), browserStart), r(QStringLiteral("btn(start):"), buttonStart),
                                  r(QStringLiteral("wnd(start):"), windowStart),
                                  r(QStringLiteral("browser(moved):"), m_browser->geometry()),
                                  r(QStringLiteral("btn(move):"), m_close->geometry()), r(QStringLiteral("wnd(move):"), geometry())}
                          .join(QStringLiteral("\n\n")));
    }
}

void CVeyNetWebAdDlg::LoadPage()
{
    QImage picture;
    if (m_notice->m_picture.isEmpty() || !picture.loadFromData(m_notice->m_picture)) {
        // The picture cannot be shown: as after a navigation error, only the button stays.
        m_browser->hide();
        return;
    }
    m_html = m_notice->BuildHtml();
    if (m_notice->m_viewSource)
        VeyMessageBox(QStringLiteral("ViewSource:\n") + m_html);
    QTextDocument* document = m_browser->GetDocument();
    if (!document) {
        m_browser->hide();
        return;
    }
    m_browser->Write(m_html);
    // The view loads nothing from the network: the picture comes from memory.
    document = m_browser->GetDocument();
    document->addResource(QTextDocument::ImageResource, QUrl(m_notice->PictureUrl()), picture);
    // The page was written before the picture was registered, so the whole document is marked
    // dirty to be laid out again with the image at hand.
    document->markContentsDirty(0, document->characterCount());
}

void CVeyNetWebAdDlg::OnLink(const QUrl& url)
{
    if (url.toString() == QLatin1String("about:blank"))
        return;
    NoticeText::OpenWebLink(url);
}

void CVeyNetWebAdDlg::OnClose()
{
    // Reached from the button only: Escape or the window frame ends the dialog through reject,
    // which does not pass here.
    m_notice->MarkRead();
    accept();
}
