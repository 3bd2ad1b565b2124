/*
 * Makes a label open a file or address when clicked. A left-button release leads to Open, which
 * hands the target to the replaceable s_opener and receives a code: 0 marks the link visited, and
 * another code is turned into a message by FailureReason. The hover, visited and underline states
 * are plain members, so a change to them shows only after ApplyLook has run.
 */
#include "CVEYHyperLink.h"

#include "ColorRef.h"
#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>

static int OpenWithDesktop(const QString& target)
{
    const QUrl url = QUrl::fromUserInput(target, QString(), QUrl::AssumeLocalFile);
    // A missing local file is caught here to get its own code, since openUrl reports only success
    // or failure; its failures are all returned as 31.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return 2;
    return QDesktopServices::openUrl(url) ? 0 : 31;
}

std::function<int(const QString&)> CVEYHyperLink::s_opener = OpenWithDesktop;

CVEYHyperLink::CVEYHyperLink(QWidget* parent)
    : QLabel(parent)
    , m_linkColour(Rgb(0, 0, 255))
    , m_visitedColour(Rgb(0, 0, 255))
    , m_hoverColour(Rgb(0, 0, 255))
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    ApplyLook();
}

// Open handles 0 as success before it gets here. The default opener yields only 2 and 31 as
// failures; the other texts serve a replacement s_opener.
QString CVEYHyperLink::FailureReason(int code)
{
    switch (code) {
    case 0: return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred. ");
    case 27: return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
                              "processed.");
    case 31: return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    default: return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

QColor CVEYHyperLink::CurrentColour() const
{
    // Hovering takes precedence over visited, and visited over the plain colour. All three start
    // as the same blue, so the states differ in colour only once the owner changes one.
    return FromColorRef(m_hovering ? m_hoverColour : m_visited ? m_visitedColour : m_linkColour);
}

// Starts from the current font and palette and changes only the underline and text colour, so a
// font set by the owner survives.
void CVEYHyperLink::ApplyLook()
{
    QFont f = font();
    f.setUnderline(m_underline == 1 || (m_underline == -1 && m_hovering));
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, CurrentColour());
    setPalette(pal);
    update();
}

void CVEYHyperLink::SetWindowText(const QString& text)
{
    setText(text);
    setToolTip(text);
    // Must follow setText, because the new size is measured from the label's current text.
    FitToText();
}

void CVEYHyperLink::SetURL(const QString& target)
{
    m_target = target;
}

void CVEYHyperLink::SetUnderline(int mode)
{
    if (mode == m_underline)
        return;
    m_underline = mode;
    ApplyLook();
}

void CVEYHyperLink::FitToText()
{
    if (!m_fitToText)
        return;
    QFont f = font();
    // Measured with the underline on, so that the size also suits the hover look.
    f.setUnderline(true);
    const QSize text = QFontMetrics(f).size(Qt::TextSingleLine, this->text());
    const int frame = width() - contentsRect().width();
    const int frameH = height() - contentsRect().height();
    QRect g = geometry();
    const int w = text.width() + frame;
    const int h = text.height() + frameH;
    // The edge or centre named by the alignment stays in place. For a right-aligned label at x 100
    // with width 200, the right edge is 299; a new width of 50 moves the left edge to 250. This
    // has to happen before setWidth, which keeps the left edge.
    if (alignment() & Qt::AlignHCenter)
        g.setLeft(g.center().x() - w / 2);
    else if (alignment() & Qt::AlignRight)
        g.setLeft(g.right() - w + 1);
    g.setWidth(w);
    g.setHeight(h);
    setGeometry(g);
}

void CVEYHyperLink::Open()
{
    const QString target = m_target.isEmpty() ? text() : m_target;
    if (target.isEmpty())
        return;
    // Cleared first so that ApplyLook, on success and failure alike, draws the link without hover
    // even if the pointer is still over it. The next enterEvent sets it again.
    m_hovering = false;
    const int failure = s_opener ? s_opener(target) : 31;
    if (failure == 0) {
        m_visited = true;
        ApplyLook();
        return;
    }
    QApplication::beep();
    VeyMessageBox(QStringLiteral("Unable to open program:\n\n") + FailureReason(failure),
                  Vey::MB_OK | Vey::MB_ICONWARNING);
    ApplyLook();
}

void CVEYHyperLink::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing the button outside the label cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Open();
    e->accept(); // the link handles its own clicks
}

void CVEYHyperLink::enterEvent(QEnterEvent* e)
{
    if (!m_hovering) {
        m_hovering = true;
        ApplyLook();
    }
    QLabel::enterEvent(e);
}

void CVEYHyperLink::leaveEvent(QEvent* e)
{
    if (m_hovering) {
        m_hovering = false;
        ApplyLook();
    }
    QLabel::leaveEvent(e);
}
