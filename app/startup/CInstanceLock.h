#pragma once
// One copy of the program per user at a time: a lock file held with flock() for the whole run, holding
// the process id of its holder. The lock ends with the process, however it ends, so a crashed run never
// keeps the next one out. Also tells whether a process is a running copy of the program (a restart waits
// for the copy that started it, and its "Anuluj" ends that copy only).
// The jobs of the command line that show no window (the archive, the silent update) neither take nor
// look at the lock: they ask nothing and run beside a copy the user works in.

#include <QList>
#include <QString>

class CInstanceLock {
public:
    enum Result { Acquired, HeldByOther, Failed };

    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Creates the file when missing (mode 0600) and takes the lock without waiting; the file then holds
    // this process's id where it can be written. A file that is a link, no plain file or another user's
    // is refused (Failed, with ErrorText).
    Result Acquire(const QString& path);
    // What is wrong with the lock file after Failed, as a text for the operator.
    QString ErrorText() const { return m_error; }
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // The process id written in a lock file (0 when none can be read).
    static qint64 HolderPid(const QString& path);

    // Whether the process is a running copy of the program: a process of this user, other than this one,
    // whose executable has the given file name (letter case ignored), and no job that shows no window
    // (CCommandLine::RunsWithoutWindows: it runs beside a copy of the program and ends by itself). Its
    // start time (clock ticks after the machine's start) goes to startTime, which tells it from a later
    // process that gets the same id.
    static bool IsProgramCopy(qint64 pid, const QString& executableName, quint64* startTime = nullptr);

private:
    int m_fd = -1;
    QString m_error;
};
