#pragma once
// An unattended run (the silent command-line update): nobody is there to answer. While an object of
// UnattendedAnswers lives, every message box is answered with its default button and written to the log
// (vey.log) with the answer, and the maintenance windows close themselves when their work ends. The
// upgrade library, which has its own copy of the message-box seam, learns it from the environment
// (VEY_UNATTENDED) and does the same.

#include "VeyMessageBox.h"

#include <QByteArray>

namespace Vey {

class UnattendedAnswers {
public:
    UnattendedAnswers();
    ~UnattendedAnswers();
    UnattendedAnswers(const UnattendedAnswers&) = delete;
    UnattendedAnswers& operator=(const UnattendedAnswers&) = delete;

private:
    MessageBoxHandler m_previous;
    QByteArray m_previousEnvironment;
    bool m_hadEnvironment = false;
};

// True while the run is unattended (in this program, or in the process that loaded the library).
bool IsUnattended();
// The handler of an unattended run: logs the box with its answer and returns the default button.
int AnswerUnattended(const MessageBoxRequest& request);

} // namespace Vey
