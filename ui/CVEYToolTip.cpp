/*
 * Shows a text near the mouse pointer after a rest and takes it away again, with one single-shot
 * timer serving both waits. Arm starts the delay; OnTimer then checks the owner, places the tip
 * through ShowAt and restarts the timer for the visible time, whose end hides it. m_phase tells
 * OnTimer which wait has just run out, so it is set before each start. ShowAt and paintEvent both
 * measure with TextSize, which keeps the window and the painted box the same size.
 */
#include "CVEYToolTip.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>

CVEYToolTip::CVEYToolTip(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_owner(owner)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    f.setPixelSize(15);
    f.setWeight(QFont::Normal);
    setFont(f);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CVEYToolTip::OnTimer);
}

CVEYToolTip::~CVEYToolTip()
{
    m_timer.stop();
}

void CVEYToolTip::SetText(const QString& text)
{
    qsizetype end = text.size();
    // A text of blanks alone ends up empty, which counts as nothing to show.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    m_text = text.left(end);
}

void CVEYToolTip::SetTipFont(const QFont& font)
{
    setFont(font);
    if (m_shown)
        ShowAt(m_anchor);
}

void CVEYToolTip::Arm()
{
    if (m_shown || (m_text.isEmpty() && !m_askOwner))
        return;
    // Restarting on each move makes the delay count from the last one: with 1000 ms, moves at 0
    // and 600 ms let the timer fire at 1600.
    m_timer.stop();
    m_phase = Phase::Delay;
    m_timer.start(m_showDelay);
}

void CVEYToolTip::HideTip()
{
    m_timer.stop();
    m_phase = Phase::None;
    hide();
    m_shown = false;
    if (QWidget* focus = QApplication::focusWidget())
        focus->update();
}

void CVEYToolTip::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_shown)
        HideTip();
}

void CVEYToolTip::OnTimer()
{
    // Cleared before any early return, so a refused tip leaves no phase behind.
    const Phase phase = m_phase;
    m_phase = Phase::None;
    if (!m_owner)
        return;
    if (phase == Phase::Delay) {
        if (!m_owner->hasFocus() || m_shown || !m_enabled || (m_text.isEmpty() && !m_askOwner))
            return;
        const QPoint p = m_owner->mapFromGlobal(QCursor::pos());
        // Stored before NeedText is emitted, so the owner's slot can read Anchor() to find what
        // lies under the pointer.
        m_anchor = p;
        if (!m_owner->rect().contains(p))
            return;
        if (m_askOwner)
            emit NeedText(this);
        if (m_text.isEmpty())
            return;
        ShowAt(m_anchor);
        m_shown = true;
        m_phase = Phase::Visible;
        m_timer.start(m_visibleTime);
    } else if (phase == Phase::Visible) {
        m_enabled = false;
        if (m_shown)
            HideTip();
    }
}

QSize CVEYToolTip::TextSize() const
{
    // Line breaks only at the text's own line ends.
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, m_text);
    return r.size();
}

void CVEYToolTip::ShowAt(const QPoint& ownerPos)
{
    if (!m_owner)
        return;
    m_anchor = ownerPos;
    const QSize text = TextSize();
    const int width = text.width() + 7;
    const int height = text.height() + 2;
    QPoint topLeft = m_owner->mapToGlobal(QPoint(ownerPos.x() + m_dx, ownerPos.y() + m_dy));
    QScreen* screen = m_owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect s = screen->geometry();
        const int screenRight = s.x() + s.width();
        const int screenBottom = s.y() + s.height();
        // Example: a 100 pixel text gives width 107; with its left at 1850 on a screen ending at
        // 1920, 1958 is too far, so the left becomes 1810 and the window covers 1811 to 1917.
        if (topLeft.x() + width + 1 > screenRight)
            topLeft.setX(screenRight - 3 - width);
        if (topLeft.y() + height + 1 > screenBottom)
            topLeft.setY(screenBottom - 3 - height);
    }
    setGeometry(topLeft.x() + 1, topLeft.y() + 1, width, height);
    show();
    raise();
    update();
}

void CVEYToolTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QSize text = TextSize();
    const QRect box(0, 0, text.width() + 7, text.height() + 2);
    p.fillRect(box, palette().color(QPalette::ToolTipBase));
    p.setPen(QPen(Qt::black, 0));
    // A one pixel outline falls one pixel beyond the rectangle's width and height, hence the
    // shrinking by one.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawText(QRect(3, 1, text.width(), text.height()), Qt::AlignLeft | Qt::AlignTop, m_text);
}
