#pragma once
// The administrator login asked for by mode 10 when the configured one is refused.

#include <QDialog>

class QLineEdit;

class CReviverSqlLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CReviverSqlLoginDlg(QWidget* parent = nullptr);

    int exec() override;

    QString m_login;    // preset before exec, read after it
    QString m_password;

private:
    QLineEdit* m_loginEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
};
