/*
 * Moves the label's runs sideways with a single-shot timer that each timeout arms again once the
 * step is done, so steps never pile up. A step changes m_x and scrolls the pixels already drawn,
 * which leaves Qt only the uncovered strip to repaint. Painting draws the runs at m_x and stores
 * their measured width, which the next step needs to tell when they have left the widget.
 * StartCredits sets the loop going.
 */
#include "CCreditsStatic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

CCreditsStatic::CCreditsStatic(QWidget* parent)
    : CVEYRichLabel(parent)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        Step();
        Schedule();
    });
    setCursor(Qt::ArrowCursor);
}

CCreditsStatic::~CCreditsStatic() = default;

void CCreditsStatic::StartCredits()
{
    SetBkColor(0xFFFFFF);
    m_speed = 500;
    m_period = 20;
    m_totalWidth = MeasureTotal();
    Schedule();
}

void CCreditsStatic::Schedule()
{
    m_timer->start(m_period);
}

int CCreditsStatic::MeasureTotal() const
{
    int total = 0;
    for (const CVEYRichLabelItem& it : m_items)
        total += QFontMetrics(RunFont(it.style)).horizontalAdvance(it.text);
    return total;
}

void CCreditsStatic::Step()
{
    if (m_items.isEmpty())
        return;
    if (m_totalWidth == 0)
        m_totalWidth = MeasureTotal();
    const int left = 0;
    const int right = width();
    if (m_speed > 0) {
        --m_x;
        // With a width of 300 the runs wrap when m_x reaches -301, one pixel past the edge.
        if (m_x + m_totalWidth < left)
            m_x = right;
        scroll(-1, 0);
    } else {
        ++m_x;
        if (m_x > right) {
            m_x = left - m_totalWidth;
            update();
        }
        scroll(1, 0);
    }
}

void CCreditsStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setClipRect(rect());
    p.fillRect(rect(), m_background);
    m_totalWidth = PaintRuns(p, m_x);
}

void CCreditsStatic::resizeEvent(QResizeEvent* e)
{
    CVEYRichLabel::resizeEvent(e);
    // Speed 500 gives 10000 / 500 = 20 ms; zero would divide by zero.
    if (m_speed != 0)
        m_period = qAbs(10000 / m_speed);
    update();
}

// Clicks belong to the window that holds the scroller: ignored here, Qt hands them on to the parent
// with the point in the parent's coordinates.
void CCreditsStatic::mousePressEvent(QMouseEvent* e)
{
    e->ignore();
}

void CCreditsStatic::mouseReleaseEvent(QMouseEvent* e)
{
    e->ignore();
}

void CCreditsStatic::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
}
