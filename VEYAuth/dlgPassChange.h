#pragma once
// Password change (old password, new password, confirmation). OK closes only when the checks of
// CheckPassChangeInput pass; otherwise the message strip below the buttons shows the refusal.

#include <QDialog>

class QLabel;
class QLineEdit;

class dlgPassChange : public QDialog {
    Q_OBJECT
public:
    explicit dlgPassChange(QWidget* parent = nullptr);

    // Set before showing: the old password is not asked for (its edit is disabled, its checks skipped).
    bool m_oldNotAsked = false;

    QString m_oldPassword;
    QString m_newPassword;
    QString m_confirmation;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowMessage(const QString& text);

    QLineEdit* m_edOld;
    QLineEdit* m_edNew;
    QLineEdit* m_edConfirm;
    QWidget* m_strip;
    QLabel* m_message;
};
