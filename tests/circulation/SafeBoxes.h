#pragma once
// Records the message boxes of several threads at once (each gets its default answer).
#include "db/VeyMessageBox.h"

#include <QMutex>
#include <QStringList>

class SafeBoxes {
public:
    SafeBoxes()
    {
        m_previous = Vey::SetMessageBoxHandler([this](const Vey::MessageBoxRequest& r) {
            QMutexLocker lock(&m_mutex);
            m_texts.append(r.text);
            return Vey::DefaultAnswer(r.flags);
        });
    }
    ~SafeBoxes() { Vey::SetMessageBoxHandler(m_previous); }
    QStringList texts()
    {
        QMutexLocker lock(&m_mutex);
        return m_texts;
    }

private:
    QMutex m_mutex;
    QStringList m_texts;
    Vey::MessageBoxHandler m_previous;
};
