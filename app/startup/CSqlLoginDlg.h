#pragma once
// The SQL login dialog: the database login and password at start-up, the database administrator's
// password, or a new password typed twice.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

class CSqlLoginDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { Login, SaPassword, CompactSaPassword, NewPassword };

    explicit CSqlLoginDlg(QWidget* parent = nullptr);

    void SetMode(Mode mode);
    Mode GetMode() const { return m_mode; }

    QString m_login;
    QString m_password;
    bool m_defaultLogin = false;
    QString m_userName; // for the new-password title

    // At least 8 characters with an upper-case and a lower-case ASCII letter and one other character.
    static bool IsStrongPassword(const QString& text);

    int exec() override;
    void accept() override;

    QLineEdit* LoginEdit() const { return m_loginEdit; }
    QLineEdit* PasswordEdit() const { return m_passwordEdit; }
    QCheckBox* DefaultLoginCheck() const { return m_defaultCheck; }

private:
    void Prepare();

    Mode m_mode = Login;
    QLineEdit* m_loginEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QCheckBox* m_defaultCheck = nullptr;
    QLabel* m_loginLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
};
