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

    // "Anuluj": the first other copy of the program found is ended; when there is none, the program's
    // event loops are told to quit with the code 18.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QLabel* m_text = nullptr;
};
