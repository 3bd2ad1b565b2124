#pragma once
// The user-management sheet: pages "Użytkownicy" and "Ustawienia". Every way of closing it, and every
// action on a page, ends it with a code that CVEYAuthApp::ManageUsers acts on.

#include <QDialog>

class QTabWidget;
class dlgUserManage;
class dlgUstawienia;

class dlgManage : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClosedCode = 5;

    explicit dlgManage(QWidget* parent = nullptr);

    dlgUserManage* UsersPage() const { return m_users; }
    dlgUstawienia* SettingsPage() const { return m_settings; }

    void accept() override;
    void reject() override;

private:
    QTabWidget* m_tabs;
    dlgUserManage* m_users;
    dlgUstawienia* m_settings;
};
