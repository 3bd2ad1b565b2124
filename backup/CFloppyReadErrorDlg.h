#pragma once
// "Odczyt z dyskietki": what to do about a block of a removable medium that cannot be read.

#include <QDialog>

class QCheckBox;

class CFloppyReadErrorDlg : public QDialog {
    Q_OBJECT
public:
    // Answers.
    enum Answer { Retry = 1, Cancel = 2, SkipDisk = 3, Ignore = 4, IgnoreAll = 5 };

    explicit CFloppyReadErrorDlg(QWidget* parent = nullptr);

    QCheckBox* m_ignoreNext = nullptr; // 1027

private:
    void Answer(int answer);
};

// Runs the dialog modally: 1 retry, 2 cancel, 3 skip the disk (also when closed), 4 ignore, 5 ignore all.
int RunFloppyReadErrorDialog(QWidget* parent = nullptr);
