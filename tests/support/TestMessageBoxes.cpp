/*
 * Swaps in a message box handler that records each request and answers from a queue, then with the
 * default answer, for the object's lifetime.
 */
#include "TestMessageBoxes.h"

#include <QStringList>

TestMessageBoxes::TestMessageBoxes()
{
    m_previous = Vey::SetMessageBoxHandler([this](const Vey::MessageBoxRequest& r) {
        m_shown.append(r);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return Vey::DefaultAnswer(r.flags);
    });
}

TestMessageBoxes::~TestMessageBoxes()
{
    // The installed lambda captures this, so it must not outlive the object.
    Vey::SetMessageBoxHandler(m_previous);
}

QStringList TestMessageBoxes::texts() const
{
    QStringList out;
    for (const auto& r : m_shown)
        out << r.text;
    return out;
}

bool TestMessageBoxes::anyContains(const QString& part) const
{
    for (const auto& r : m_shown)
        if (r.text.contains(part))
            return true;
    return false;
}
