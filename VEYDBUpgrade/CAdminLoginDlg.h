#pragma once
// "Wprowadź hasło administratora bazy danych": the administrator's user name (read-only) and password.

#include <QDialog>

class QLineEdit;

class CAdminLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAdminLoginDlg(const QString& user, QWidget* parent = nullptr);
    QString Password() const;

    // Runs the dialog; false when it was cancelled.
    static bool Ask(const QString& user, QString& password);

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
};
