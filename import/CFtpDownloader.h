#pragma once
// Fetches one file from the descriptions server into the local download folder on a worker thread: a
// description file (kind 0, remote folder "opisy") or the personal-heading dictionary (kind 1, "hos").
// A file already in the local folder with the remote size is not fetched again. While it runs it keeps
// its progress (status line, time left, average rate, bytes received, the progress bar and the status
// code) in a state that the window reads on its own timer; the worker never touches a widget.
//
// A file is offered for import only when it arrived whole: a failed local write, a broken transfer or an
// abort removes the partial file, and a file whose received length differs from the size the server
// gave (in its listing or for the transfer) is removed and reported.

#include "FtpTransfer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class CFtpDownloader {
public:
    // Status codes left for the window.
    enum Status { Idle = 1, FileNotCreated = 2, Ended = 4, Complete = 5, DictionaryLocal = 6 };

    struct Job {
        int kind = 0;                 // 0 description file, 1 personal-heading dictionary
        FtpAccount account;
        QString remoteFolder;         // "opisy" or "hos"
        QString remoteName;
        qint64 listedSize = -1;       // the size in the server's listing; -1 not known
        QString localFolder;          // the download folder (made when missing)
    };

    // What the window shows; copied out under the lock.
    struct State {
        int statusCode = Idle;
        int animation = 0;            // 0 idle, 1 start requested, 2 stop requested (the window's timer acts)
        bool downloading = false;
        bool refreshTexts = false;
        bool captionsVisible = false;
        bool cancelEnabled = true;
        QString cancelCaption = QStringLiteral("&Zamknij");
        QString status;
        QString timeLeft;             // 1716
        QString rate;                 // 1719
        QString received;             // 1721
        bool clearSizeText = false;   // the size text 1722 is to be cleared
        int barMax = 1;
        int barPos = 0;
        QString pendingFile;          // the local path once the file is complete (or a dictionary already here)
    };

    CFtpDownloader();
    ~CFtpDownloader();
    CFtpDownloader(const CFtpDownloader&) = delete;
    CFtpDownloader& operator=(const CFtpDownloader&) = delete;

    // Starts the download on a worker thread; false while one still runs.
    bool Start(const Job& job);
    // Runs the download on the calling thread (the worker's body).
    void Download(const Job& job);
    // Waits for the worker; true once it has ended.
    bool Wait(int milliseconds = -1);
    bool Running() const { return m_running.load(); }

    // The librarian's Cancel while downloading: the worker asks at its next block.
    void RequestAbort() { m_abortRequested = true; }

    State Snapshot() const;
    // The timer has acted on the status code: it becomes idle.
    void Acknowledge();

    // The local path of the remote file and whether that file already has the size.
    static QString LocalPath(const QString& folder, const QString& name);
    // The hidden name a file has in the folder while it is being downloaded.
    static QString PartPath(const QString& folder, const QString& name);
    static bool IsAlreadyLocal(const QString& folder, const QString& name, qint64 remoteSize);

    // 1234567 as "1 234 567".
    static QString Grouped(qint64 value);
    // Seconds as hours, minutes and seconds: "00:01:05", "123:00:00".
    static QString Clock(qint64 seconds);

    // The worker's questions and messages; the window routes them to its own thread. Without them every
    // question is answered Yes and messages go to the message-box seam.
    std::function<bool(const QString&)> askYesNo;
    std::function<void(const QString&)> message;

private:
    template <typename F> void Update(F f);
    void Reset();
    void Ask(const QString& text, bool& yes);
    void Tell(const QString& text);
    void ComputeTexts(qint64 received, qint64 total);

    mutable std::mutex m_lock;
    State m_state;
    std::atomic<bool> m_abortRequested{false};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    QElapsedTimer m_clock;
};
