#pragma once
// The status window: a small always-on-top window with a moving picture and one line of text naming
// what the program is doing. Created once at start-up and kept for the run; only shown and hidden.

#include <QDialog>

class QLabel;
class QProgressBar;

class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWaitDlg(QWidget* parent = nullptr);

    void SetText(QString text);
    QString Text() const;

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_animation = nullptr;
};
