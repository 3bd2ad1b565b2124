/*
 * Shows a notice's page in a browser view and passes the user's answer back to the shared notice.
 * The constructor builds the widgets, sizes the window and then writes the page. One button
 * records the current time through Close; the other asks m_askLater for a delay and hands it to
 * Postpone, which may return an address to open. Clicked links go to OnLink, not into the view.
 */
#include "CAsmWebAdDlg.h"

#include "CAsmNotice.h"
#include "CAsmRemindLaterDlg.h"
#include "ui/CWebBrowser2.h"
#include "NoticeText.h"
#include "db/VeyMessageBox.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

CAsmWebAdDlg::CAsmWebAdDlg(std::shared_ptr<CAsmNotice> notice, QWidget* parent)
    : QDialog(parent), m_notice(std::move(notice))
{
    setWindowTitle(m_notice->m_title);
    m_browser = new CWebBrowser2(this);
    m_browser->setObjectName(QStringLiteral("browser1969"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setOpenLinks(false);
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);
    m_noThanks = new QPushButton(QStringLiteral("Nie, dziękuję"), this);
    m_close->setDefault(true);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CAsmWebAdDlg::OnLink);
    // Only this button calls Close on the notice. Escape and the window's close box end in
    // reject() and leave the notice as it was.
    connect(m_close, &QPushButton::clicked, this, [this] {
        m_notice->Close(QDateTime::currentDateTime());
        accept();
    });
    connect(m_noThanks, &QPushButton::clicked, this, &CAsmWebAdDlg::OnNoThanks);
    m_askLater = [this](int& hours) {
        CAsmRemindLaterDlg later(this);
        if (later.exec() != QDialog::Accepted)
            return false;
        hours = later.Hours();
        return true;
    };
    SetWindowSize();
    m_browser->Navigate2(QStringLiteral("about:blank"));
    if (m_notice->m_viewSource)
        VeyMessageBox(QStringLiteral("ViewSource:\n") + m_notice->m_page);
    if (m_notice->m_page.isEmpty())
        m_browser->hide();
    else
        m_browser->Write(m_notice->m_page);
}

void CAsmWebAdDlg::SetWindowSize()
{
    int width = m_notice->m_width;
    int height = m_notice->m_height;
    const QSize button = m_close->sizeHint().expandedTo(m_noThanks->sizeHint());
    const int extraWidth = 20;
    // The 30 is three gaps of 10: above the view, between view and buttons, and below the buttons.
    // With buttons 25 high and 760 of usable screen height, a page of 800 is cut to 760 - 55 =
    // 705.
    const int extraHeight = 30 + button.height();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        height = qMin(height, area.height() - extraHeight);
        if (width > area.width() - extraWidth)
            width = area.width() - extraWidth;
    }
    // A zero size in the notice, or a screen smaller than the margins, would otherwise give an
    // empty or negative view.
    width = qMax(width, 1);
    height = qMax(height, 1);
    m_browser->setGeometry(10, 10, width, height);
    m_close->setGeometry(10, 10 + height + 10, button.width(), button.height());
    m_noThanks->setGeometry(10 + button.width() + 10, 10 + height + 10, button.width(), button.height());
    setFixedSize(width + extraWidth, height + extraHeight);
}

void CAsmWebAdDlg::OnLink(const QUrl& url)
{
    if (url.toString() == QLatin1String("about:blank"))
        return;
    NoticeText::OpenWebLink(url);
}

void CAsmWebAdDlg::OnNoThanks()
{
    int hours = 0;
    // Calling an empty std::function would throw, so it is tested first. Cancel leaves this window
    // open and the notice untouched.
    if (!m_askLater || !m_askLater(hours))
        return;
    const QString optOut = m_notice->Postpone(hours, QDateTime::currentDateTime());
    if (!optOut.isEmpty())
        NoticeText::OpenWebLink(QUrl(optOut));
    accept();
}
