#pragma once
// The reminder the start-up shows when the last backup is 8 to 14 days old: it cannot be closed and
// ends by itself after ten seconds.

#include <QDialog>

class QLabel;

class CArchiveReminderDlg : public QDialog {
    Q_OBJECT
public:
    explicit CArchiveReminderDlg(QWidget* parent = nullptr);

    void reject() override {}  // neither Escape nor the close box end it
    // One tick of the countdown: the label, and the end at 0.
    void OnTimer();

    QLabel* m_countdown = nullptr; // 1858
    qint64 m_start = 0;            // seconds
    int m_timerId = 0;
    int m_secondsLeft = 10;
    // The clock in seconds (tests move it).
    qint64 (*m_now)() = nullptr;

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
