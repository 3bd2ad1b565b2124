#pragma once
// "Podaj hasło": the database administrator's login asked by the backup and the restore when the
// configured one is refused.

#include <QDialog>

class QLineEdit;

class CSqlAdminLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSqlAdminLoginDlg(QWidget* parent = nullptr);

    QLineEdit* m_userEdit = nullptr;      // 1122
    QLineEdit* m_passwordEdit = nullptr;  // 1119
    QString m_user;
    QString m_password;

    void accept() override;

    // Asks modally, with the user name proposed; false when cancelled.
    static bool Ask(QWidget* parent, QString& user, QString& password);
};
