#pragma once
// One copy of the program per user at a time: a lock file held with flock() for the whole run, holding
// the process id of its holder. The lock ends with the process, however it ends, so a crashed run never
// keeps the next one out. Also finds the other running copies of the program, which a restart waits for.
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

    // Processes of this user, other than this one, whose executable has the given file name (letter case
    // ignored), leaving out the jobs that show no window (CCommandLine::RunsWithoutWindows): they run
    // beside a copy of the program and end by themselves.
    static QList<qint64> FindOtherInstances(const QString& executableName);

private:
    int m_fd = -1;
    QString m_error;
};
