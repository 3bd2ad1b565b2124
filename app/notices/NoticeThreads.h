#pragma once
// The two notice threads of the program: the special message of the notice server and the migration
// assistant's message. Stage two starts them on working days from 7:00 to 17:59; the exit stops them.

#include <QDateTime>

class CNoticeThread;

namespace NoticeThreads {

// Starts both (the special message first) when now is a notice time; false when it is not.
bool Start(const QDateTime& now = QDateTime::currentDateTime());
// Ends their downloads, waits for them and closes their windows.
void Stop();
// The running threads (tests): 0 special message, 1 migration assistant; null when not started.
CNoticeThread* Thread(int kind);

} // namespace NoticeThreads
