#pragma once
// Choice of the program administrator among the users; "Dodaj użytkownika..." ends it with 5.

#include <QDialog>
#include <QStringList>

class QComboBox;

class dlgSelectAdmin : public QDialog {
    Q_OBJECT
public:
    static constexpr int AddUserCode = 5;

    explicit dlgSelectAdmin(QWidget* parent = nullptr);

    QStringList m_logins; // offered
    QString m_chosen;     // the list's selection when OK or "Anuluj" ended the dialog

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* m_cbLogin;
};
