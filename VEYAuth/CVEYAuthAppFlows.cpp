// CVEYAuthApp: passwords, the login flow, user records, the administrator choice and the
// user-management sheet. The database access and the exports are in CVEYAuthApp.cpp.
#include "CVEYAuthApp.h"

#include "db/AppPaths.h"
#include "AuthMessage.h"
#include "PasswordRules.h"
#include "db/VeyMessageBox.h"

#include "db/IniFile.h"

#include <QSettings>

#include <tuple>

using namespace Vey;

namespace {

void ShowError(const QString& text)
{
    ShowAuthMessage(MB_OK | MB_ICONERROR, text);
}

const QString kWrongPassword = QStringLiteral("Błędne hasło użytkownika!");
const QString kLoginTaken = QStringLiteral("Użytkownik o takim loginie już istnieje!");

} // namespace

// ---------------------------------------------------------------------------------------------------
// Passwords

bool CVEYAuthApp::SetPassword(const QString& oldPassword, const QString& newPassword, int userId)
{
    const QString stored = dbGetString(QStringLiteral("SELECT LAWE_CSGEWD FROM USERS WHERE USER_ID = ?"), {userId});
    const QString oldDigest = HashPasswordMD5(oldPassword);
    if (!IsPasswordDigest(oldDigest) || stored != oldDigest) {
        ShowError(kWrongPassword);
        return false;
    }
    const QString newDigest = HashPasswordMD5(newPassword);
    if (!IsPasswordDigest(newDigest))
        return false;
    // The row changes only while it still holds the digest checked above: another program that changed the
    // password in the meantime has made the old one wrong, and its change stays.
    if (dbExecSteps({{QStringLiteral("UPDATE USERS SET LAWE_CSGEWD = ?, USER_LASTPC = localtimestamp "
                                     "WHERE USER_ID = ? AND LAWE_CSGEWD = ?"),
                      {newDigest, userId, oldDigest}, true}}))
        return true;
    bool read = false;
    const QString now = dbGetString(QStringLiteral("SELECT LAWE_CSGEWD FROM USERS WHERE USER_ID = ?"), {userId}, &read);
    if (read && now != oldDigest)
        ShowError(kWrongPassword);
    return false;
}

bool CVEYAuthApp::ChangePassword(int userId, int attempt)
{
    for (int n = attempt;; ++n) {
        QString oldPassword, newPassword;
        if (!m_dialogs || !m_dialogs->PassChange(false, oldPassword, newPassword))
            return false;
        if (SetPassword(oldPassword, newPassword, userId)) {
            ShowAuthMessage(MB_OK | MB_ICONINFORMATION, QStringLiteral("Hasło zostało zmienione."));
            return true;
        }
        if (n >= 2) {
            ShowError(QStringLiteral("Wystąpił bład podczas zmiany hasła użytkownika!"));
            return false;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Login flow

QString CVEYAuthApp::LastLoggedUser() const
{
    QSettings ini(VeyPaths::IniFilePath(), VeyIni::Format());
    return ini.value(QStringLiteral("Auth/LastLoggedUser")).toString().left(254);
}

void CVEYAuthApp::SetLastLoggedUser(const QString& login) const
{
    QSettings ini(VeyPaths::IniFilePath(), VeyIni::Format());
    ini.setValue(QStringLiteral("Auth/LastLoggedUser"), login);
    ini.sync();
}

QString CVEYAuthApp::StoredDigestOf(const QString& login, bool* ok)
{
    return dbGetString(QStringLiteral("SELECT LAWE_CSGEWD FROM USERS WHERE USER_NAME = CAST(? AS citext)"), {login}, ok);
}

int CVEYAuthApp::Login(int attempt)
{
    for (int n = attempt;; ++n) {
        QStringList logins;
        if (!LoadUserNames(logins))
            return -1;
        QString login, password;
        if (!m_dialogs || !m_dialogs->Login(logins, LastLoggedUser(), login, password))
            return -1;

        const QString stored = StoredDigestOf(login);
        if (stored.compare(QLatin1String(kPasswordNeverSet), Qt::CaseInsensitive) == 0) {
            ShowError(QStringLiteral("Twoje hasło nie zostało ustawione, zgłoś się do Administratora programu!"));
            return -1;
        }
        const QString digest = HashPasswordMD5(password);
        if (!IsPasswordDigest(digest) || stored != digest) {
            if (n >= 2)
                return -1;
            ShowError(kWrongPassword);
            continue;
        }

        SetLastLoggedUser(login);
        bool ok = false;
        const int userId =
            dbGetInt(QStringLiteral("SELECT USER_ID FROM USERS WHERE USER_NAME = CAST(? AS citext)"), {login}, &ok);
        // 0 would tell the host that no login is needed: an id that cannot be read refuses the login.
        if (!ok || userId <= 0)
            return -1;

        if (!IsPasswordStrong(password)) {
            ShowError(QStringLiteral("Podane hasło nie spełnia kryteriów bezpieczeństwa. Hasło powinno zawierać co "
                                     "najmniej 8 znaków w tym jedną wielką literę, jedną małą literę, jedną cyfrę lub "
                                     "znak specjalny.\n Proszę zmienić hasło!"));
            QString oldPassword, newPassword;
            if (!m_dialogs->PassChange(false, oldPassword, newPassword))
                return -1;
            if (!SetPassword(oldPassword, newPassword, userId))
                return -1;
        }

        // An age or a policy that cannot be read lets nobody in: either might require a new password.
        bool read = false;
        const bool expired = IsPasswordExpired(userId, &read);
        if (!read)
            return -1;
        if (expired) {
            const int policy = GetPasswordPolicy(&read);
            if (!read)
                return -1;
            if (policy == 1) {
                const int answer = ShowAuthMessage(MB_YESNO | MB_ICONQUESTION,
                                                   QStringLiteral("Ostatnia zmiana hasła została dokonana dawniej "
                                                                  "niż 30 dni temu.\nCzy chcesz ustawić nowe hasło?"));
                if (answer == IDYES && !ChangePassword(userId, 0))
                    return -1;
            } else if (policy != 0) {
                ShowAuthMessage(MB_OK | MB_ICONWARNING, QStringLiteral("Ostatnia zmiana hasła została dokonana dawniej "
                                                                       "niż 30 dni temu.\nProszę ustawić nowe hasło!!"));
                if (!ChangePassword(userId, 0))
                    return -1;
            }
        }
        return userId;
    }
}

// ---------------------------------------------------------------------------------------------------
// User records and the administrator choice

void CVEYAuthApp::AddUser()
{
    __user record;
    QString password;
    if (!m_dialogs || !m_dialogs->NewUser(true, record, password))
        return;
    record.admin = 0;
    InsertUser(record, password);
}

bool CVEYAuthApp::InsertUser(const __user& user, const QString& password)
{
    bool read = false;
    const int number = dbGetInt(QStringLiteral("SELECT COALESCE(max(USER_NUM), 0) + 1 FROM USERS"), {}, &read);
    if (!read)
        return false;
    const int same =
        dbGetInt(QStringLiteral("SELECT count(*) FROM USERS WHERE USER_NAME = CAST(? AS citext)"), {user.login}, &read);
    if (!read)
        return false;
    if (same >= 1) {
        ShowError(kLoginTaken);
        AddUser();
        return false;
    }
    const QString digest = HashPasswordMD5(password);
    if (!IsPasswordDigest(digest))
        return false;
    return dbExec(QStringLiteral("INSERT INTO USERS (USER_NUM, USER_NAME, LAWE_CSGEWD, USER_RNAME, USER_RSURNAME, "
                                 "USER_ADMIN) VALUES (?, ?, ?, ?, ?, ?)"),
                  {number, user.login, digest, user.firstName, user.surname, user.admin});
}

bool CVEYAuthApp::EditUser(int userId)
{
    __user record;
    // A user who cannot be read is not offered for change: saving the empty form would blank his names.
    if (!LoadUser(record, userId))
        return false;
    record.USER_ID = userId;
    const __user loaded = record;
    return UpdateUser(record, loaded);
}

bool CVEYAuthApp::UpdateUser(__user& user, const __user& loaded)
{
    QString password;
    if (!m_dialogs || !m_dialogs->NewUser(false, user, password))
        return false;
    bool read = false;
    const int same = dbGetInt(
        QStringLiteral("SELECT count(*) FROM USERS WHERE USER_NAME = CAST(? AS citext) AND USER_ID <> ?"),
        {user.login, user.USER_ID}, &read);
    if (!read)
        return false;
    if (same >= 1) {
        ShowError(kLoginTaken);
        UpdateUser(user, loaded);
        return false;
    }
    // Only what the dialog changed over what it read, and each field only while the user's row still holds
    // there what the dialog read: another workstation's change of it is written over only after a question.
    QString digest;
    if (!password.isEmpty()) {
        digest = HashPasswordMD5(password);
        if (!IsPasswordDigest(digest))
            return false;
    }
    // The fields the dialog changed are those that differ from what it read, decided once: after a Yes the
    // others keep what is stored, and the question names only the changed fields another workstation
    // changed too. expected holds what each written field must still hold (what the dialog read, or what the
    // question showed once the librarian agreed to write over it).
    struct Field {
        QString __user::*member;
        const char* column;
        const char* label;
    };
    static const Field kFields[] = {{&__user::login, "USER_NAME", "login"},
                                    {&__user::firstName, "USER_RNAME", "imię"},
                                    {&__user::surname, "USER_RSURNAME", "nazwisko"},
                                    {&__user::digest, "LAWE_CSGEWD", "hasło"}};
    __user mine = user;
    mine.digest = digest.isEmpty() ? loaded.digest : digest;
    QList<const Field*> written;
    for (const Field& f : kFields)
        if (mine.*f.member != loaded.*f.member)
            written << &f;
    if (written.isEmpty())
        return true;
    __user expected = loaded;
    for (int unchangedClashes = 0; unchangedClashes < 3;) {
        QStringList set, guard;
        AuthParams values, guardValues;
        for (const Field* f : std::as_const(written)) {
            set << QLatin1String(f->column) + QStringLiteral(" = ?");
            values << mine.*f->member;
            guard << QStringLiteral(" AND COALESCE(CAST(%1 AS text), '') = ?").arg(QLatin1String(f->column));
            guardValues << expected.*f->member;
        }
        values << user.USER_ID;
        values += guardValues;
        bool ok = false;
        const int count = dbGetInt(QStringLiteral("WITH u AS (UPDATE USERS SET %1 WHERE USER_ID = ?%2 RETURNING 1) "
                                                  "SELECT count(*) FROM u")
                                       .arg(set.join(QStringLiteral(", ")), guard.join(QString())),
                                   values, &ok);
        if (!ok)
            return false;
        if (count > 0)
            return true;
        // Nothing written: the user is gone, or a field changed was changed at another workstation too.
        __user now;
        now.USER_ID = -1;
        const int found = dbGetInt(QStringLiteral("SELECT count(*) FROM USERS WHERE USER_ID = ?"), {user.USER_ID}, &ok);
        if (!ok || !LoadUser(now, user.USER_ID))
            return false;
        if (found == 0) {
            ShowError(QStringLiteral("Użytkownik został w międzyczasie usunięty na innym stanowisku. Zmian nie zapisano."));
            return false;
        }
        QStringList changed;
        for (const Field* f : std::as_const(written))
            if (expected.*f->member != now.*f->member)
                changed << QString::fromUtf8(f->label);
        // Changed and changed back between the two reads: written once more.
        if (changed.isEmpty()) {
            ++unchangedClashes;
            continue;
        }
        if (ShowAuthMessage(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                            QStringLiteral("Dane użytkownika zmieniono w międzyczasie na innym stanowisku: %1.\n\nCzy zapisać "
                                           "zmiany z tego okna mimo to (zmiany z innego stanowiska w tych polach zostaną "
                                           "zastąpione)?")
                                .arg(changed.join(QStringLiteral(", ")))) != IDYES) {
            ShowAuthMessage(MB_OK | MB_ICONINFORMATION,
                            QStringLiteral("Zmian nie zapisano. Aby zobaczyć dane zapisane na innym stanowisku, otwórz "
                                           "okno użytkownika ponownie."));
            return false;
        }
        for (const Field* f : std::as_const(written))
            expected.*f->member = now.*f->member;
    }
    ShowError(QStringLiteral("Dane użytkownika zmieniały się w trakcie zapisu. Zmian nie zapisano."));
    return false;
}

bool CVEYAuthApp::DeleteUser(int userId)
{
    // Each check must have been read: a count or a flag that failed would let the row go.
    bool read = false;
    const int readers = dbGetInt(QStringLiteral("SELECT count(*) FROM uCZYTL WHERE USERPR_ID = ? OR USERAM_ID = ?"),
                                 {userId, userId}, &read);
    if (!read)
        return false;
    if (readers >= 1) {
        ShowError(QStringLiteral("Ten użytkownik dokonał rejestracji czytelnika — nie można go usunąć"));
        return false;
    }
    const bool admin = IsAdmin(userId, &read);
    if (!read)
        return false;
    if (admin) {
        ShowError(QStringLiteral("Ten użytkownik jest Administratorem — nie można go usunąć"));
        return false;
    }
    const QString login = dbGetString(QStringLiteral("SELECT USER_NAME FROM USERS WHERE USER_ID = ?"), {userId}, &read);
    if (!read)
        return false;
    if (ShowAuthMessage(MB_YESNO | MB_ICONQUESTION,
                        QStringLiteral("Czy napewno chcesz usunąć użytkownika: '") + login + QStringLiteral("'?")) !=
        IDYES)
        return false;
    if (dbExec(QStringLiteral("DELETE FROM USERS WHERE USER_ID = ?"), {userId}))
        return true;
    ShowError(QStringLiteral("Bład podczas usuwania użytkownika!"));
    return false;
}

bool CVEYAuthApp::SelectAdmin()
{
    QString chosen;
    for (;;) {
        QStringList logins;
        if (!LoadUserNames(logins))
            return false;
        chosen.clear();
        const int code = m_dialogs ? m_dialogs->SelectAdmin(logins, chosen) : 2;
        if (code == 5) {
            AddUser();
            continue;
        }
        if (code != 1 || chosen.isEmpty())
            return false;
        break;
    }

    // The new password (when one is needed), the cleared flags and the new flag go in one transaction,
    // so that a failure leaves the former administrator in place.
    QList<Step> steps;
    bool read = false;
    const QString stored = StoredDigestOf(chosen, &read);
    if (!read)
        return false;
    if (stored.size() < 32) {
        QString oldPassword, newPassword;
        if (!m_dialogs->PassChange(true, oldPassword, newPassword))
            return false;
        const QString digest = HashPasswordMD5(newPassword);
        if (!IsPasswordDigest(digest))
            return false;
        steps.append({QStringLiteral("UPDATE USERS SET LAWE_CSGEWD = ?, USER_LASTPC = localtimestamp "
                                     "WHERE USER_NAME = CAST(? AS citext)"),
                      {digest, chosen}, true});
    }
    steps.append({QStringLiteral("UPDATE USERS SET USER_ADMIN = 0 WHERE USER_ADMIN <> 0"), {}, false});
    steps.append({QStringLiteral("UPDATE USERS SET USER_ADMIN = 1 WHERE USER_NAME = CAST(? AS citext)"), {chosen}, true});
    return dbExecSteps(steps);
}

// ---------------------------------------------------------------------------------------------------
// User-management sheet

int CVEYAuthApp::ManageUsers()
{
    for (;;) {
        // The sheet shows, and on closing writes back, only what was read whole.
        ManageSheetData data;
        const int mode = IsMultiUserMode();
        if (mode < 0 || !LoadUsers(data.users))
            return 0;
        data.multiUser = mode == 1;
        bool read = false;
        data.policy = GetPasswordPolicy(&read);
        if (!read)
            return 0;
        const int code = m_dialogs ? m_dialogs->ManageSheet(data) : 5;
        switch (code) {
        case 1:
            AddUser();
            continue;
        case 3:
            DeleteUser(data.chosenUserId);
            continue;
        case 6:
            EditUser(data.chosenUserId);
            continue;
        case 4:
            SetMultiUserMode(false);
            SetPasswordPolicy(data.policy);
            return 2;
        default:
            SetPasswordPolicy(data.policy);
            return 1;
        }
    }
}
