#pragma once
// The restart-wait window: shown while a restarted program waits for its predecessor to end and while
// the program closes for a restart. "Anuluj" ends the other copy of the program.

#include <QDialog>

class QLabel;

class CRestartWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRestartWaitDlg(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

    // The copy of the program the restart waits for: its process id and start time (CInstanceLock).
    void SetPredecessor(qint64 pid, quint64 startTime);
    // "Anuluj": that copy is ended, and no other; when it is no longer there (or none was named), the
    // program's event loops are told to quit with the code 18.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QLabel* m_text = nullptr;
    qint64 m_pid = 0;
    quint64 m_started = 0;
};
