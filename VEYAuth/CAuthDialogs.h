#pragma once
// The login library's dialogs on screen: each call builds one dialog, runs it modally and hands back
// what the user entered.

#include "IAuthDialogs.h"

class CAuthDialogs : public IAuthDialogs {
public:
    bool Login(const QStringList& logins, const QString& preselect, QString& login, QString& password) override;
    bool PassChange(bool oldNotAsked, QString& oldPassword, QString& newPassword) override;
    bool NewUser(bool passwordRequired, __user& record, QString& password) override;
    int SelectAdmin(const QStringList& logins, QString& chosen) override;
    int ManageSheet(ManageSheetData& data) override;
};
