#pragma once
// The dialogs of the login library as its operations see them: each shows one dialog modally and
// hands back what the user entered. The library shows Qt dialogs (CAuthDialogs); tests script them.

#include "AuthUser.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the user-management sheet shows and what it hands back.
struct ManageSheetData {
    QList<__user> users;   // the users read for this sheet, in the order read
    bool multiUser = false; // PARAM 41 as read for this sheet
    int policy = 0;         // PARAM 42 as read; the Settings page's choice after the sheet
    int chosenUserId = -1;  // USER_ID chosen for a change or deletion
};

class IAuthDialogs {
public:
    virtual ~IAuthDialogs() = default;

    // Login dialog: true on OK with the chosen login and the typed password.
    virtual bool Login(const QStringList& logins, const QString& preselect, QString& login, QString& password) = 0;

    // Password change: true on OK with the validated texts; the old password is not asked for when
    // oldNotAsked is set.
    virtual bool PassChange(bool oldNotAsked, QString& oldPassword, QString& newPassword) = 0;

    // User dialog, filled from the record; true on OK with the login, names and password written back.
    virtual bool NewUser(bool passwordRequired, __user& record, QString& password) = 0;

    // Administrator choice: 1 OK, 2 "Anuluj", 5 "Dodaj użytkownika..."; the chosen login (may be empty).
    virtual int SelectAdmin(const QStringList& logins, QString& chosen) = 0;

    // User-management sheet: its end code (1 add, 3 delete, 4 multi-user off, 5 closed, 6 change).
    virtual int ManageSheet(ManageSheetData& data) = 0;
};
