#pragma once
// The login dialog: the logins in a sorted drop-down list and the password.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;

class dlgLogin : public QDialog {
    Q_OBJECT
public:
    explicit dlgLogin(QWidget* parent = nullptr);

    QStringList m_logins;  // offered
    QString m_preselect;   // the first login beginning with this text is selected
    QString m_login;       // chosen, after OK
    QString m_password;    // typed, after OK

    void accept() override;

    // Sorts logins as the list shows them (Polish order, case ignored).
    static QStringList SortedLogins(const QStringList& logins);
    // Index of the first login beginning with the text (case ignored); 0 when none, -1 for no logins.
    static int PreselectIndex(const QStringList& sorted, const QString& preselect);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_cbLogin;
    QLineEdit* m_edPassword;
};
