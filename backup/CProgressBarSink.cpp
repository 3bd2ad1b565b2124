/*
 * Keeps range and position on the caller's side and posts each change to the bar, so stepping
 * never has to read the widget.
 */
#include "CProgressBarSink.h"

#include <QMetaObject>

void CProgressBarSink::Post(int low, int high, int pos, bool range)
{
    QPointer<QProgressBar> bar = m_bar;
    if (!bar)
        return;
    QMetaObject::invokeMethod(bar.data(), [bar, low, high, pos, range] {
        if (!bar)
            return;
        if (range)
            bar->setRange(low, high);
        bar->setValue(pos);
    });
}

void CProgressBarSink::SetRange(int low, int high)
{
    m_low = low;
    m_high = high;
    m_pos = low;
    Post(low, high, low, true);
}

void CProgressBarSink::SetPos(int pos)
{
    m_pos = pos;
    Post(m_low, m_high, pos, false);
}

void CProgressBarSink::StepIt()
{
    // As a bar's step: past the upper end it starts again from the lower one.
    int pos = m_pos + m_step;
    // With range 0 to 100, position 95 and step 10, 105 wraps to 5.
    if (pos > m_high)
        pos = m_low + (pos - m_high);
    m_pos = pos;
    Post(m_low, m_high, pos, false);
}
