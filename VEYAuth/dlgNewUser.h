#pragma once
// The user dialog: login, first name, surname and password twice; adding requires a password,
// changing keeps the stored one when both password fields stay empty.

#include <QDialog>

class QLabel;
class QLineEdit;

class dlgNewUser : public QDialog {
    Q_OBJECT
public:
    explicit dlgNewUser(QWidget* parent = nullptr);

    bool m_passwordRequired = true;

    QString m_login;
    QString m_firstName;
    QString m_surname;
    QString m_password;
    QString m_confirmation;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowMessage(const QString& text);

    QLineEdit* m_edLogin;
    QLineEdit* m_edFirstName;
    QLineEdit* m_edSurname;
    QLineEdit* m_edPassword;
    QLineEdit* m_edConfirm;
    QWidget* m_strip;
    QLabel* m_message;
};
