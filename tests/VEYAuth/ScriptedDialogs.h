/*
 * Each override records its arguments before it looks at its queue, so the records also cover
 * calls that found no answer. It then takes the front answer, copies it to the output parameters
 * and returns the scripted result. The queues are independent: the order is kept within one kind
 * of dialog, not between kinds.
 */
#pragma once
// The login library's dialogs answered from queues: each call takes the next scripted answer and
// records what the dialog was given. A call with nothing scripted counts as cancelled and is noted.

#include "VEYAuth/IAuthDialogs.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <utility>

class ScriptedDialogs : public IAuthDialogs {
public:
    struct LoginAnswer {
        bool ok;
        QString login;
        QString password;
    };
    struct PassAnswer {
        bool ok;
        QString oldPassword;
        QString newPassword;
    };
    struct UserAnswer {
        bool ok;
        QString login;
        QString firstName;
        QString surname;
        QString password;
    };
    // Runs once while the next user dialog is open (another workstation's change meanwhile).
    std::function<void()> whileUserOpen;
    // The code is handed back unchanged as the result of SelectAdmin; chosen is copied out
    // whatever the code is.
    struct AdminAnswer {
        int code;
        QString chosen;
    };
    struct SheetAnswer {
        int code;
        QString chosenLogin; // looked up in the sheet's users
        int policy = -1;     // -1 keeps the policy read
    };

    QList<LoginAnswer> logins;
    QList<PassAnswer> passChanges;
    QList<UserAnswer> users;
    QList<AdminAnswer> admins;
    QList<SheetAnswer> sheets;

    // What the dialogs were shown with.
    QList<QStringList> loginLists;
    QStringList preselects;
    QList<bool> passOldNotAsked;
    QList<__user> userRecords;
    QList<bool> userPasswordRequired;
    QList<QStringList> adminLists;
    QList<ManageSheetData> sheetData;
    QStringList unscripted;

    // Assigning a fresh object empties the records as well as the queues, and also drops a
    // whileUserOpen that has not run yet.
    void Clear() { *this = ScriptedDialogs(); }
    // True only when the number of calls matched the script: a leftover answer means a dialog was
    // not opened, an entry in unscripted means one was opened too often.
    bool AllUsed() const
    {
        return logins.isEmpty() && passChanges.isEmpty() && users.isEmpty() && admins.isEmpty() && sheets.isEmpty() &&
               unscripted.isEmpty();
    }

    bool Login(const QStringList& list, const QString& preselect, QString& login, QString& password) override
    {
        loginLists.append(list);
        preselects.append(preselect);
        if (logins.isEmpty()) {
            unscripted.append("login");
            return false;
        }
        const LoginAnswer a = logins.takeFirst();
        // Both texts are handed over even when ok is false, so a test can script a cancelled
        // dialog that had already been filled in.
        login = a.login;
        password = a.password;
        return a.ok;
    }

    bool PassChange(bool oldNotAsked, QString& oldPassword, QString& newPassword) override
    {
        passOldNotAsked.append(oldNotAsked);
        if (passChanges.isEmpty()) {
            unscripted.append("passChange");
            return false;
        }
        const PassAnswer a = passChanges.takeFirst();
        oldPassword = a.oldPassword;
        newPassword = a.newPassword;
        return a.ok;
    }

    bool NewUser(bool passwordRequired, __user& record, QString& password) override
    {
        // Copied before the answer is written into record, so userRecords keeps what the dialog
        // was opened with.
        userRecords.append(record);
        userPasswordRequired.append(passwordRequired);
        if (users.isEmpty()) {
            unscripted.append("newUser");
            return false;
        }
        const UserAnswer a = users.takeFirst();
        // The member is emptied before the call, so the function runs once and may itself set
        // another for the next dialog. It also runs when the answer is a cancel, but not when no
        // answer was scripted.
        if (whileUserOpen)
            std::exchange(whileUserOpen, {})();
        // Unlike Login and PassChange, a cancel here leaves record and password untouched.
        if (!a.ok)
            return false;
        record.login = a.login;
        record.firstName = a.firstName;
        record.surname = a.surname;
        password = a.password;
        return true;
    }

    int SelectAdmin(const QStringList& list, QString& chosen) override
    {
        adminLists.append(list);
        if (admins.isEmpty()) {
            unscripted.append("selectAdmin");
            return 2;
        }
        const AdminAnswer a = admins.takeFirst();
        chosen = a.chosen;
        return a.code;
    }

    int ManageSheet(ManageSheetData& data) override
    {
        sheetData.append(data);
        if (sheets.isEmpty()) {
            unscripted.append("sheet");
            // The same code that the real sheet gives when it is closed by OK, Escape or its
            // window button.
            return 5;
        }
        const SheetAnswer a = sheets.takeFirst();
        // Stays -1 when no user has the scripted login. The comparison minds capitals, so "anna"
        // does not pick "Anna".
        data.chosenUserId = -1;
        for (const __user& u : data.users)
            if (u.login == a.chosenLogin) {
                data.chosenUserId = u.USER_ID;
                break;
            }
        if (a.policy >= 0)
            data.policy = a.policy;
        return a.code;
    }
};
