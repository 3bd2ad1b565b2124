/*
 * Runs each dialog of the login library as a local object: input goes into its public members,
 * exec() blocks until it closes, and the results are copied out. Login, PassChange and NewUser
 * change the caller's variables only after Accepted. SelectAdmin and ManageSheet copy back
 * whatever the closing code is, and the caller branches on that code.
 */
#include "CAuthDialogs.h"

#include "dlgLogin.h"
#include "dlgManage.h"
#include "dlgNewUser.h"
#include "dlgPassChange.h"
#include "dlgSelectAdmin.h"
#include "dlgUserManage.h"
#include "dlgUstawienia.h"

#include <QApplication>

namespace {

// Dialogs need the host's widget application; without one every dialog counts as cancelled.
bool CanShowDialogs()
{
    // The cast gives null both when no application exists and when it is a plain QCoreApplication
    // without widgets.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

bool CAuthDialogs::Login(const QStringList& logins, const QString& preselect, QString& login, QString& password)
{
    if (!CanShowDialogs())
        return false;
    dlgLogin dlg;
    dlg.m_logins = logins;
    dlg.m_preselect = preselect;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    login = dlg.m_login;
    password = dlg.m_password;
    return true;
}

bool CAuthDialogs::PassChange(bool oldNotAsked, QString& oldPassword, QString& newPassword)
{
    if (!CanShowDialogs())
        return false;
    dlgPassChange dlg;
    dlg.m_oldNotAsked = oldNotAsked;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    oldPassword = dlg.m_oldPassword;
    newPassword = dlg.m_newPassword;
    return true;
}

bool CAuthDialogs::NewUser(bool passwordRequired, __user& record, QString& password)
{
    if (!CanShowDialogs())
        return false;
    dlgNewUser dlg;
    dlg.m_passwordRequired = passwordRequired;
    // The record's names prefill the form; its id, flag and digest are left alone.
    dlg.m_login = record.login;
    dlg.m_firstName = record.firstName;
    dlg.m_surname = record.surname;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    record.login = dlg.m_login;
    record.firstName = dlg.m_firstName;
    record.surname = dlg.m_surname;
    password = dlg.m_password;
    return true;
}

int CAuthDialogs::SelectAdmin(const QStringList& logins, QString& chosen)
{
    if (!CanShowDialogs())
        return 2;
    dlgSelectAdmin dlg;
    dlg.m_logins = logins;
    const int code = dlg.exec();
    // Copied before the code is looked at, so chosen means a decision only when the result is 1.
    chosen = dlg.m_chosen;
    if (code == QDialog::Accepted)
        return 1;
    if (code == dlgSelectAdmin::AddUserCode)
        return dlgSelectAdmin::AddUserCode;
    return 2;
}

int CAuthDialogs::ManageSheet(ManageSheetData& data)
{
    if (!CanShowDialogs())
        return dlgManage::ClosedCode;
    dlgManage sheet;
    sheet.UsersPage()->m_users = data.users;
    sheet.UsersPage()->m_multiUser = data.multiUser;
    sheet.SettingsPage()->m_multiUser = data.multiUser;
    sheet.SettingsPage()->m_policy = data.policy;
    const int code = sheet.exec();
    // A request to switch multi-user mode off comes back only as the closing code; data.multiUser
    // is not updated.
    data.chosenUserId = sheet.UsersPage()->m_chosenUserId;
    data.policy = sheet.SettingsPage()->m_policy;
    return code;
}
