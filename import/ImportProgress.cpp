/*
 * Each setter changes the shared state under one mutex and Read copies it out under the same
 * mutex, so the two sides can run on different threads.
 */
#include "ImportProgress.h"

#include "db/VeyMessageBox.h"

ImportProgress::ImportProgress() = default;
ImportProgress::~ImportProgress() = default;

void ImportProgress::SetLabel(const QString& text)
{
    QMutexLocker lock(&m_lock);
    m_state.label = text;
}

void ImportProgress::SetCounter(const QString& text)
{
    QMutexLocker lock(&m_lock);
    m_state.counter = text;
}

// Both texts change under one lock, so Read cannot pair a new label with the old counter.
void ImportProgress::SetSecond(const QString& label, const QString& counter)
{
    QMutexLocker lock(&m_lock);
    m_state.secondLabel = label;
    m_state.secondCounter = counter;
}

// Also moves the position back to the minimum, so call it before SetPosition; a reversed range
// such as 5, 2 becomes 5 to 5.
void ImportProgress::SetRange(int minimum, int maximum)
{
    QMutexLocker lock(&m_lock);
    m_state.minimum = minimum;
    m_state.maximum = std::max(minimum, maximum);
    m_state.position = minimum;
}

void ImportProgress::SetPosition(int position)
{
    QMutexLocker lock(&m_lock);
    m_state.position = position;
}

void ImportProgress::StepIt(int step)
{
    QMutexLocker lock(&m_lock);
    // Like a progress bar's step: past the end it wraps to the start.
    m_state.position += step;
    // With range 0 to 100, 95 plus 10 gives 105, which wraps to 4; landing exactly on 100 stays
    // there.
    if (m_state.position > m_state.maximum)
        m_state.position = m_state.minimum + (m_state.position - m_state.maximum) - 1;
}

void ImportProgress::ToEnd()
{
    QMutexLocker lock(&m_lock);
    m_state.position = m_state.maximum;
}

ImportProgress::Snapshot ImportProgress::Read() const
{
    QMutexLocker lock(&m_lock);
    return m_state;
}

bool ImportProgress::AskYesNo(const QString& text)
{
    return VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
}

void ImportProgress::Message(const QString& text, unsigned icon)
{
    VeyMessageBox(text, Vey::MB_OK | icon);
}

int ImportProgress::AskFormat()
{
    return -1;
}
