#pragma once
// The status window: a small always-on-top window with a moving picture and one line of text naming
// what the program is doing. Created once at start-up and kept for the run; only shown and hidden.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWaitDlg(QWidget* parent = nullptr);

    void SetText(QString text);
    QString Text() const;
    // "Anuluj" under the text, for a wait the user may end (the start-up waiting for another program's
    // upgrade of the library); Cancelled once it was pressed, until it is shown again.
    void ShowCancel(bool show);
    bool Cancelled() const { return m_cancelled; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QPushButton* m_cancel = nullptr;
    bool m_cancelled = false;
    QLabel* m_text = nullptr;
    QProgressBar* m_animation = nullptr;
};
