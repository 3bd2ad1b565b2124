#pragma once
// Records the message boxes of several threads at once (each gets its default answer).
#include "db/VeyMessageBox.h"

#include <QMutex>
#include <QStringList>

class SafeBoxes {
public:
    // yes: every Yes/No question is answered Yes (else each box gets its default answer).
    explicit SafeBoxes(bool yes = false)
    {
        m_previous = Vey::SetMessageBoxHandler([this, yes](const Vey::MessageBoxRequest& r) {
            QMutexLocker lock(&m_mutex);
            m_texts.append(r.text);
            if (yes && (r.flags & 0x0F) == Vey::MB_YESNO)
                return int(Vey::IDYES);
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
