#pragma once
// Answers and records every message box shown while an instance lives.

#include "db/VeyMessageBox.h"

#include <QList>
#include <QString>

class TestMessageBoxes {
public:
    TestMessageBoxes();
    ~TestMessageBoxes();

    // Answers given in order; once used up, each box gets its default answer.
    void queueAnswer(int answer) { m_answers.append(answer); }
    const QList<Vey::MessageBoxRequest>& shown() const { return m_shown; }
    QStringList texts() const;
    int count() const { return int(m_shown.size()); }
    void clear() { m_shown.clear(); }
    bool anyContains(const QString& part) const;

private:
    QList<Vey::MessageBoxRequest> m_shown;
    QList<int> m_answers;
    Vey::MessageBoxHandler m_previous;
};
