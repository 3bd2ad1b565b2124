#pragma once
// What the import worker and its dialog share: the texts and flags the worker writes and the dialog's
// timer shows, the cancel request the dialog sets, and the questions and messages of the worker, which
// the dialog shows on its own thread. The worker never touches a widget. Without a dialog (tests, the
// outside callers) the questions go to the program's message-box seam on the calling thread.

#include <QMutex>
#include <QString>

#include <atomic>

class ImportProgress {
public:
    ImportProgress();
    virtual ~ImportProgress();

    // ---- written by the worker, read by the dialog's timer ----
    void SetLabel(const QString& text);
    // The counter of the records read so far, set as the reading goes on.
    virtual void SetCounter(const QString& text);
    void SetSecond(const QString& label, const QString& counter);
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    void StepIt(int step = 10);
    void ToEnd();
    struct Snapshot {
        QString label, counter, secondLabel, secondCounter;
        int minimum = 0, maximum = 100, position = 0;
    };
    Snapshot Read() const;

    std::atomic<int> busy{0};
    std::atomic<int> cancelRequest{0}; // the only member the dialog writes while the worker runs
    std::atomic<int> stopped{0};
    std::atomic<int> noteFile{0};      // note the file in FTP_LIST after reading
    std::atomic<int> createStatement{1};
    std::atomic<int> cancelEnabled{0};
    // The code page the user chose for the file (ImportCodePage's pages); 0: recognised from the file.
    std::atomic<int> codePageChoice{0};

    // ---- questions and messages of the worker ----
    // Yes/No question (question icon): true on Yes.
    virtual bool AskYesNo(const QString& text);
    // A plain message (OK button).
    virtual void Message(const QString& text, unsigned icon = 0);
    // The format question: -1 none, 0 USMARC, 1 MARCBN collection, 2 MARCBN card file.
    virtual int AskFormat();

private:
    mutable QMutex m_lock;
    Snapshot m_state;
};
