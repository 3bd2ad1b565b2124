#pragma once
// The login library's application object: the SQL Server login handed over by LD, the database
// operations on USERS and PARAM 41/42 (one ODBC connection to "VEY2000" per statement), and the
// operations behind the eight exports: login, password change, user records, administrator choice
// and the user-management sheet. Dialogs are reached through IAuthDialogs.

#include "AuthUser.h"
#include "IAuthDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sql.h>

// Values bound to the "?" markers of a statement, in order: QString, int, or a null QVariant.
using AuthParams = QList<QVariant>;

class CVEYAuthApp {
public:
    static constexpr int PAR_MULTI_USER = 41;
    static constexpr int PAR_PASSWORD_POLICY = 42;
    // Days a password may age before the policy applies.
    static constexpr int kPasswordMaxAgeDays = 30;

    explicit CVEYAuthApp(IAuthDialogs* dialogs = nullptr);
    ~CVEYAuthApp();
    CVEYAuthApp(const CVEYAuthApp&) = delete;
    CVEYAuthApp& operator=(const CVEYAuthApp&) = delete;

    void SetDialogs(IAuthDialogs* dialogs) { m_dialogs = dialogs; }

    // The four capital letters VR hands out; the main program holds the same.
    static const char* CompatibilityMarker();

    // --- The exports, in the order and with the results the host relies on.
    bool ExportInit();
    int ExportLD(const QString& user, const QString& password);
    bool ExportIA(int userId);
    int ExportMU();
    bool ExportPC(int userId);
    bool ExportCA();
    bool ExportWM();

    // Keeps the SQL login for the library's later connections: every export opens its own with it,
    // for as long as the library is loaded. The password is held in a buffer of its own.
    void StoreCredentials(const QString& user, const QString& password);
    // The stored login can reach the database: a test connection, closed at once.
    bool dbCheckAuth();
    // USER_ID let in by the last LD; 0 when none (single-user mode, refused or not yet called).
    int LoggedUserId() const { return m_loggedUserId; }

    // --- Database access: each call opens its own connection and closes it again.
    bool dbConnect();
    bool dbDisconnect();
    bool dbExec(const QString& sql, const AuthParams& params = {});
    QString dbGetString(const QString& sql, const AuthParams& params = {}, bool* ok = nullptr);
    int dbGetInt(const QString& sql, const AuthParams& params = {}, bool* ok = nullptr);
    bool LoadUserNames(QStringList& names);
    bool LoadUsers(QList<__user>& users);
    bool LoadUser(__user& user, int userId);

    // --- USERS and PARAM 41/42.
    bool UpgradeUsersTable();
    int IsMultiUserMode(); // 1 on, 0 off, -1 cannot be read or created
    bool SetMultiUserMode(bool on);
    // The readers below set ok (when given) to false when the value could not be read; their result is
    // then no answer at all, and a caller that acts on it must stop instead.
    int GetPasswordPolicy(bool* ok = nullptr);
    bool SetPasswordPolicy(int policy);
    bool AdminExists(bool* ok = nullptr);
    bool IsAdmin(int userId, bool* ok = nullptr);
    bool IsPasswordExpired(int userId, bool* ok = nullptr);

    // --- Passwords.
    bool SetPassword(const QString& oldPassword, const QString& newPassword, int userId);
    bool ChangePassword(int userId, int attempt);

    // --- Login flow: the USER_ID let in, or -1.
    int Login(int attempt);
    QString LastLoggedUser() const;
    void SetLastLoggedUser(const QString& login) const;

    // --- User records and the administrator choice.
    void AddUser();
    bool InsertUser(const __user& user, const QString& password);
    bool EditUser(int userId);
    // Writes the fields of the user that the dialog changed over loaded (the user as read): what another
    // workstation changed meanwhile in the others stays.
    bool UpdateUser(__user& user, const __user& loaded);
    bool DeleteUser(int userId);
    bool SelectAdmin();

    // --- User-management sheet: 1 closed, 2 multi-user mode switched off, 0 users not read.
    int ManageUsers();

private:
    struct Step {
        QString sql;
        AuthParams params;
        bool needsRow = false; // the step must change at least one row
    };
    enum Messages : unsigned {
        MsgConnect = 1,
        MsgAlloc = 2,
        MsgPrepare = 4,
        MsgExecute = 8,
        MsgFetch = 16,
        MsgRelease = 32,
        MsgReaders = MsgConnect | MsgExecute | MsgRelease,
    };
    template <typename OnRow>
    bool RunQuery(const QString& sql, const AuthParams& params, bool singleRow, unsigned messages, OnRow onRow,
                  bool* noRow = nullptr);
    // Runs the steps in one transaction on one connection; all or nothing.
    bool dbExecSteps(const QList<Step>& steps);
    bool WriteParam(int id, int value);
    int CountParamRows(int id, bool* ok);
    QString StoredDigestOf(const QString& login, bool* ok = nullptr);

    IAuthDialogs* m_dialogs = nullptr;
    QString m_sqlUser;
    QString m_sqlPassword;
    int m_loggedUserId = 0;

    SQLHENV m_henv = SQL_NULL_HENV;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    bool m_connected = false;
};
