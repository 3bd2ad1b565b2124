/*
 * Shows a linked picture fetched from a server, or a built-in one with a failure text. The
 * constructor sets up the widgets and starts a thread that only downloads; its result is queued to
 * the dialog's thread, where ShowPicture or ShowBuiltIn changes the widgets and emits Settled. The
 * destructor aborts and joins the thread, so the worker cannot outlive the members it uses.
 */
#include "CVeyNetBannerDlg.h"

#include "ui/CWebBrowser2.h"
#include "HttpFetch.h"
#include "MakerAddresses.h"
#include "NoticeText.h"
#include "ui/VeyResources.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

CVeyNetBannerDlg::CVeyNetBannerDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Przejdź do VEY DUV+"));
    m_browser = new CWebBrowser2(this);
    m_browser->setObjectName(QStringLiteral("browser1969"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setOpenLinks(false);
    m_browser->setFixedSize(920, 200);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("picture1970"));
    m_picture->setPixmap(VeyResources::Bitmap(527));
    m_offline = new QLabel(QStringLiteral("Nie udało się wczytać strony VEY DUV+: brak połączenia z serwerem. Sprawdź "
                                          "połączenie z internetem i spróbuj ponownie później."),
                           this);
    m_offline->setObjectName(QStringLiteral("offline"));
    m_offline->setWordWrap(true);
    m_offline->hide();
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(m_picture);
    layout->addWidget(m_offline);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    m_browser->hide();
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CVeyNetBannerDlg::OnLink);

    const MakerAddresses addresses = MakerAddresses::Read();
    m_link = addresses.bannerLink;
    const QString server = addresses.noticeServer;
    // The server name is copied into the lambda, so of the dialog's members the download itself
    // uses only m_abort.
    m_fetch = std::thread([this, server] {
        // HTTPS first; plain HTTP only when no connection to the HTTPS server could be made at all.
        const HttpFetch::SchemeReply got = HttpFetch::GetPreferringHttps(
            server + QStringLiteral("/vey/in-app/vey-lumetra-reklama.png"), kMaxPictureBytes, 10000, false, &m_abort);
        if (m_abort.load())
            return;
        // A successful reply with an empty body ends up like a failed one: empty bytes lead to
        // ShowBuiltIn.
        const QByteArray bytes = got.reply.ok ? got.reply.body : QByteArray();
        const QString url = PictureUrl(server, got.secure);
        // Queued because widgets may only be touched on the dialog's thread. The bytes and address
        // are captured by value, as the worker's locals are gone when the call runs; Qt drops a
        // call still waiting when the dialog is destroyed.
        QMetaObject::invokeMethod(
            this, [this, bytes, url] { bytes.isEmpty() ? ShowBuiltIn() : ShowPicture(bytes, url); }, Qt::QueuedConnection);
    });
}

CVeyNetBannerDlg::~CVeyNetBannerDlg()
{
    // Set before the join so that the download can stop early. The join itself is required:
    // destroying a joinable std::thread ends the program.
    m_abort = true;
    if (m_fetch.joinable())
        m_fetch.join();
}

QString CVeyNetBannerDlg::PictureUrl(const QString& server, bool secure)
{
    return (secure ? QStringLiteral("https://") : QStringLiteral("http://")) + server
           + QStringLiteral("/vey/in-app/vey-lumetra-reklama.png");
}

QString CVeyNetBannerDlg::BuildHtml(const QString& pictureUrl, const QString& link)
{
    return QStringLiteral("<html><style type=\"text/css\">html, body { margin: 0 !important; padding: 0 !important; "
                          "background: #3698cf; overflow:hidden;}a img { border: none; }</style><body> "
                          "<a href=\"%1\"><img src=\"%2\" width=\"900\"></a></body></html>")
        .arg(NoticeText::HtmlEscape(link), NoticeText::HtmlEscape(pictureUrl));
}

void CVeyNetBannerDlg::ShowPicture(const QByteArray& bytes, const QString& url)
{
    QImage image;
    QTextDocument* document = nullptr;
    // Decoded before the view is touched, so bytes that are no readable image leave the built-in
    // picture in place.
    if (!image.loadFromData(bytes)) {
        ShowBuiltIn();
        return;
    }
    m_browser->Navigate2(QStringLiteral("about:blank"));
    m_browser->Write(BuildHtml(url, m_link));
    document = m_browser->GetDocument();
    if (!document) {
        ShowBuiltIn();
        return;
    }
    // Stored under the same address that BuildHtml put into the img tag, so the document finds the
    // image in memory. If the two differed, the picture would not be found.
    document->addResource(QTextDocument::ImageResource, QUrl(url), image);
    // The page was written before its image was known; marking the whole text dirty has it laid
    // out again with the picture.
    document->markContentsDirty(0, document->characterCount());
    m_picture->hide();
    m_offline->hide();
    m_browser->show();
    m_settled = true;
    Q_EMIT Settled();
}

void CVeyNetBannerDlg::ShowBuiltIn()
{
    m_browser->hide();
    m_picture->show();
    m_offline->show();
    // Set before the signal, so a slot that asks IsSettled() already gets true.
    m_settled = true;
    Q_EMIT Settled();
}

void CVeyNetBannerDlg::OnLink(const QUrl& url)
{
    if (url.toString() != QLatin1String("about:blank"))
        NoticeText::OpenWebLink(url);
}
