/*
 * Carries out the host's exports and the database access beneath them. Apart from ExportInit, an
 * export first tests the stored login with dbCheckAuth and then runs statements that each open and
 * close their own connection. Reads go through RunQuery, which hands rows to a callback; single
 * writes go through dbExec, and writes that must succeed together through dbExecSteps. They share
 * m_henv, m_hdbc and m_connected, so a row callback must not start another query: its dbConnect
 * would free the handles in use. ExportLD sets m_loggedUserId, on which ExportMU and ExportCA
 * later rely.
 */
#include "CVEYAuthApp.h"
#include "db/BoundValues.h"
#include "db/OdbcCalls.h"

#include "AuthMessage.h"
#include "PasswordRules.h"
#include "db/VeyMessageBox.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <vector>

using namespace Vey;

namespace {

constexpr const char* kDataSource = "VEY2000";
constexpr const char* kMarker = "VEYA";
// Longest text dbGetString returns, in characters; the row loaders call ReadText directly and are
// not cut.
constexpr int kStringMax = 499;

// SQL_NO_DATA is not a success here: that ends the fetch loops, and statements that may meet no
// row test for it separately.
bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

void ShowError(const char* text)
{
    ShowAuthMessage(MB_OK | MB_ICONERROR, QString::fromUtf8(text));
}

std::u16string Wide(const QString& s)
{
    return s.toStdU16String();
}

// The values bound to one statement; they live until the statement has run.
class BoundParams {
public:
    bool Bind(SQLHSTMT stmt, const AuthParams& params)
    {
        Sql::Values values;
        values.reserve(params.size());
        for (const QVariant& v : params) {
            if (!v.isValid())
                values << Sql::Value();
            else if (v.typeId() == QMetaType::Int)
                values << Sql::Value(v.toInt());
            else
                values << Sql::Value(v.toString());
        }
        return Ok(m_bound.Bind(stmt, values));
    }

private:
    Sql::BoundValues m_bound;
};

// The whole text of one column of the current row; isNull tells a NULL apart from empty text.
QString ReadText(SQLHSTMT stmt, SQLUSMALLINT col, bool* isNull = nullptr)
{
    if (isNull)
        *isNull = false;
    QString out;
    SQLWCHAR buf[512];
    // SQLGetData hands out a long text in pieces, each call going on where the last one stopped.
    // SQL_SUCCESS marks the last piece, SQL_SUCCESS_WITH_INFO a cut one with more to come.
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt, col, SQL_C_WCHAR, buf, sizeof(buf), &ind);
        if (!Ok(rc))
            break;
        if (ind == SQL_NULL_DATA) {
            if (isNull)
                *isNull = true;
            break;
        }
        const qsizetype room = qsizetype(sizeof(buf) / sizeof(SQLWCHAR)) - 1;
        // ind tells how much was left before this call, not how much was written, so it is capped
        // at the 511 characters that fit beside the terminator. A text of 1200 characters gives
        // 1200, 689 and 178 in turn, and 511, 511 and 178 are taken.
        const qsizetype chars = (ind == SQL_NO_TOTAL || ind / qsizetype(sizeof(SQLWCHAR)) > room)
                                    ? room
                                    : qsizetype(ind / qsizetype(sizeof(SQLWCHAR)));
        out += QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), chars);
        if (rc == SQL_SUCCESS)
            break;
    }
    return out;
}

int ReadInt(SQLHSTMT stmt, SQLUSMALLINT col)
{
    SQLINTEGER value = 0;
    SQLLEN ind = 0;
    // A NULL column counts as 0, the same as a stored zero.
    if (!Ok(SQLGetData(stmt, col, SQL_C_SLONG, &value, sizeof(value), &ind)) || ind == SQL_NULL_DATA)
        return 0;
    return int(value);
}

// The leading decimal number of a text, as the C library reads it; 0 when there is none.
int LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i++].unicode() - '0');
        // Clamping after each digit keeps the next multiplication by ten far inside long long.
        // 4294967296 becomes 2147483647, and with a minus sign -2147483648, the ends of the int
        // range.
        if (value > 0x7FFFFFFFLL)
            value = 0x7FFFFFFFLL + (negative ? 1 : 0);
    }
    return int(negative ? -value : value);
}

} // namespace

// The dialogs object is borrowed and never deleted here, so it must outlive its use. It may be
// null: the flows then behave as if the user had cancelled.
CVEYAuthApp::CVEYAuthApp(IAuthDialogs* dialogs) : m_dialogs(dialogs) {}

CVEYAuthApp::~CVEYAuthApp()
{
    // Does nothing when no handles are held, which is the usual state between statements.
    dbDisconnect();
    Odbc::WipeSecret(m_sqlPassword);
}

const char* CVEYAuthApp::CompatibilityMarker()
{
    return kMarker;
}

// ---------------------------------------------------------------------------------------------------
// Exports

bool CVEYAuthApp::ExportInit()
{
    return true;
}

// Returns -1 when the login is refused or something could not be read, 0 when single-user mode
// needs no login, and otherwise the USER_ID let in.
int CVEYAuthApp::ExportLD(const QString& user, const QString& password)
{
    // Cleared first, so that a failed or repeated call does not leave the previous user's rights
    // in force.
    m_loggedUserId = 0;
    StoreCredentials(user, password);
    if (!dbCheckAuth())
        return -1;
    // Must come before the administrator checks, which read the USER_ADMIN column that this step
    // adds to an older table.
    if (!UpgradeUsersTable())
        return -1;
    const int mode = IsMultiUserMode();
    if (mode < 0)
        return -1;
    if (mode == 0)
        return 0;
    // No administrator is chosen on a count that could not be read: the choice needs no password.
    bool read = false;
    const bool adminExists = AdminExists(&read);
    if (!read || (!adminExists && !SelectAdmin()))
        return -1;
    const int id = Login(0);
    if (id > 0)
        m_loggedUserId = id;
    return id;
}

bool CVEYAuthApp::ExportIA(int userId)
{
    if (!dbCheckAuth())
        return false;
    // A flag that cannot be read yields 0, so the answer is then no.
    return IsAdmin(userId);
}

// A refusal returns 1, the same as a sheet closed in the ordinary way; the host cannot tell them
// apart by the result.
int CVEYAuthApp::ExportMU()
{
    if (!dbCheckAuth())
        return 1;
    // Only the administrator let in through this library manages users.
    if (m_loggedUserId <= 0 || !IsAdmin(m_loggedUserId))
        return 1;
    return ManageUsers();
}

bool CVEYAuthApp::ExportPC(int userId)
{
    if (!dbCheckAuth())
        return false;
    // Counting starts at 0, so ChangePassword allows three tries (0, 1 and 2), each asking for the
    // old password.
    return ChangePassword(userId, 0);
}

bool CVEYAuthApp::ExportCA()
{
    if (!dbCheckAuth())
        return false;
    // The flag is read afresh from the table, so a user who lost it since logging in is refused.
    if (m_loggedUserId <= 0 || !IsAdmin(m_loggedUserId))
        return false;
    const int answer = ShowAuthMessage(
        MB_YESNO | MB_ICONQUESTION,
        QStringLiteral("Uwaga!\nZmiana spowoduje zmianę Administratora programu — nie będzie możliwe zarządzanie "
                       "użytkownikami z poziomu aktualnie zalogowanego użytkownika!\n\nCzy na pewno chcesz zmienić "
                       "Administratora?"));
    if (answer != IDYES)
        return false;
    return SelectAdmin();
}

bool CVEYAuthApp::ExportWM()
{
    if (!dbCheckAuth())
        return false;
    const int answer = ShowAuthMessage(
        MB_YESNO | MB_ICONQUESTION,
        QStringLiteral("Uwaga!\nWłączenie trybu wielu użytkowników spowoduje konieczność podawania loginu i hasła "
                       "użytkownika przy każdym uruchomieniu programu.\nZmiana wymusza restart programu.\n\nCzy na "
                       "pewno włączyć tryb wielu użytkowników?"));
    if (answer != IDYES)
        return false;
    ShowAuthMessage(MB_OK | MB_ICONINFORMATION, QStringLiteral("Program zostanie ponownie uruchomiony."));
    return SetMultiUserMode(true);
}

void CVEYAuthApp::StoreCredentials(const QString& user, const QString& password)
{
    // Given its own member, the wipe below would destroy the source before it is copied.
    if (&password == &m_sqlPassword)
        return;
    m_sqlUser = user;
    // A copy of its own, so that neither side's wipe depends on the other's: the caller may wipe
    // its string at once, and this one is overwritten when replaced or when the library goes.
    Odbc::WipeSecret(m_sqlPassword);
    // Plain assignment would share one buffer through QString's implicit sharing; building from
    // pointer and length allocates a new one.
    m_sqlPassword = QString(password.constData(), password.size());
}

bool CVEYAuthApp::dbCheckAuth()
{
    if (m_sqlUser.isEmpty())
        return false;
    const bool connected = dbConnect();
    // Needed after a failure too: dbConnect leaves the handles it got so far for dbDisconnect to
    // free.
    dbDisconnect();
    return connected;
}

// ---------------------------------------------------------------------------------------------------
// Database access

bool CVEYAuthApp::dbConnect()
{
    // Frees the handles of an earlier connection, which would otherwise be overwritten and lost.
    dbDisconnect();
    m_connected = false;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_henv))) {
        m_henv = SQL_NULL_HENV;
        return false;
    }
    // ODBC demands the version on the environment before a connection handle can be allocated from
    // it.
    SQLSetEnvAttr(m_henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, m_henv, &m_hdbc))) {
        m_hdbc = SQL_NULL_HDBC;
        return false;
    }
    // The data source as its file holds it now (see Odbc::ConnectDataSource).
    const SQLRETURN rc = Odbc::ConnectDataSource(m_hdbc, QString::fromLatin1(kDataSource), m_sqlUser, m_sqlPassword);
    m_connected = Ok(rc);
    return m_connected;
}

bool CVEYAuthApp::dbDisconnect()
{
    // The order is fixed by ODBC: disconnect, free the connection, then free its environment.
    // SQLDisconnect is called only on a connection that was really opened.
    if (m_hdbc != SQL_NULL_HDBC) {
        if (m_connected)
            SQLDisconnect(m_hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
        m_hdbc = SQL_NULL_HDBC;
    }
    m_connected = false;
    // With no environment there was nothing to release, and false is returned; the callers'
    // results are already failures in that case.
    if (m_henv == SQL_NULL_HENV)
        return false;
    const bool released = Ok(SQLFreeHandle(SQL_HANDLE_ENV, m_henv));
    m_henv = SQL_NULL_HENV;
    return released;
}

bool CVEYAuthApp::dbExec(const QString& sql, const AuthParams& params)
{
    bool ok = dbConnect();
    if (ok) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ok = Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &stmt));
        if (ok) {
            BoundParams bound;
            ok = bound.Bind(stmt, params);
            if (ok) {
                // A named copy, because the call takes a non-const pointer; SQL_NTS makes the
                // driver read up to the string's terminating zero.
                std::u16string text = Wide(sql);
                const SQLRETURN rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
                // An UPDATE or DELETE that meets no row reports SQL_NO_DATA: the statement still ran.
                ok = Ok(rc) || rc == SQL_NO_DATA;
            }
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        }
    }
    const bool released = dbDisconnect();
    return ok && released;
}

// Runs one query on its own connection and calls onRow for the first row or for each row, while
// the statement is still open. The messages bits choose which failures are shown to the user; the
// others only show in the result. onRow may already have run when false is returned, so callers
// must go by the result and not by what was collected.
template <typename OnRow>
bool CVEYAuthApp::RunQuery(const QString& sql, const AuthParams& params, bool singleRow, unsigned messages,
                           OnRow onRow, bool* noRow)
{
    if (noRow)
        *noRow = false;
    if (!dbConnect()) {
        dbDisconnect();
        if (messages & MsgConnect)
            ShowError("Brak połączenia z bazą danych!");
        return false;
    }
    bool ok = false;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &stmt))) {
        stmt = SQL_NULL_HSTMT;
        if (messages & MsgAlloc)
            ShowError("Błąd alokacji!");
    } else {
        std::u16string text = Wide(sql);
        BoundParams bound;
        if (!Ok(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS)) || !bound.Bind(stmt, params)) {
            if (messages & MsgPrepare)
                ShowError("Błąd przygotowania!");
        } else if (SQLExecute(stmt) != SQL_SUCCESS) {
            if (messages & MsgExecute)
                ShowError("Błąd wykonania!");
        } else if (singleRow) {
            if (Ok(SQLFetch(stmt))) {
                onRow(stmt);
                ok = true;
            } else {
                if (noRow)
                    *noRow = true;
                if (messages & MsgFetch)
                    ShowError("Błąd podczas pobierania danych!");
                // MsgFetch also decides whether a missing row is a failure. dbGetString passes it
                // and gets false; LoadUser does not, and gets true with its record untouched.
                ok = !(messages & MsgFetch);
            }
        } else {
            while (Ok(SQLFetch(stmt)))
                onRow(stmt);
            ok = true;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    if (!dbDisconnect()) {
        if (messages & MsgRelease)
            ShowError("Błąd podczas kończenia zadania!");
        ok = false;
    }
    return ok;
}

QString CVEYAuthApp::dbGetString(const QString& sql, const AuthParams& params, bool* ok)
{
    QString value;
    const bool done = RunQuery(sql, params, true, MsgReaders | MsgFetch, [&](SQLHSTMT stmt) {
        value = ReadText(stmt, 1).left(kStringMax);
    });
    if (ok)
        *ok = done;
    // After a failure the text is empty even if a row had been read, so dbGetInt then gives 0.
    return done ? value : QString();
}

// The number is fetched as text, so counts, small integers and date differences share one path. A
// NULL reads as empty text and gives 0 with ok true; only ok tells a failed read from a real 0.
int CVEYAuthApp::dbGetInt(const QString& sql, const AuthParams& params, bool* ok)
{
    return LeadingNumber(dbGetString(sql, params, ok));
}

// Names are appended, so the caller passes an empty list.
bool CVEYAuthApp::LoadUserNames(QStringList& names)
{
    // Rows come in the order of the primary key, as the clustered key gave them.
    return RunQuery(QStringLiteral("SELECT USER_NAME FROM USERS ORDER BY USER_ID"), {}, false, MsgReaders,
                    [&](SQLHSTMT stmt) { names.append(ReadText(stmt, 1)); });
}

// The digest is not loaded here; LoadUser is the reader that fetches it.
bool CVEYAuthApp::LoadUsers(QList<__user>& users)
{
    return RunQuery(
        QStringLiteral("SELECT USER_ID, USER_NAME, USER_RNAME, USER_RSURNAME, USER_ADMIN FROM USERS ORDER BY USER_ID"),
        {}, false, MsgReaders | MsgAlloc | MsgPrepare, [&](SQLHSTMT stmt) {
            __user u;
            // The numbers follow the SELECT list and are read in rising order, which many ODBC
            // drivers require of SQLGetData.
            u.USER_ID = ReadInt(stmt, 1);
            u.login = ReadText(stmt, 2);
            u.firstName = ReadText(stmt, 3);
            u.surname = ReadText(stmt, 4);
            u.admin = ReadInt(stmt, 5);
            users.append(u);
        });
}

// Fills neither USER_ID nor admin. True does not prove that the user exists, so a caller that must
// know counts the row itself, as UpdateUser does.
bool CVEYAuthApp::LoadUser(__user& user, int userId)
{
    return RunQuery(QStringLiteral("SELECT USER_NAME, USER_RNAME, USER_RSURNAME, LAWE_CSGEWD FROM USERS WHERE USER_ID = ?"),
                    {userId}, true, MsgReaders, [&](SQLHSTMT stmt) {
                        user.login = ReadText(stmt, 1);
                        user.firstName = ReadText(stmt, 2);
                        user.surname = ReadText(stmt, 3);
                        user.digest = ReadText(stmt, 4);
                    });
}

bool CVEYAuthApp::dbExecSteps(const QList<Step>& steps)
{
    bool ok = dbConnect();
    // With autocommit left on, each step would be permanent at once and a later failure could not
    // undo it.
    if (ok)
        ok = Ok(SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    const bool inTransaction = ok;
    for (const Step& step : steps) {
        if (!ok)
            break;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ok = Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &stmt));
        if (!ok)
            break;
        BoundParams bound;
        ok = bound.Bind(stmt, step.params);
        if (ok) {
            std::u16string text = Wide(step.sql);
            const SQLRETURN rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS);
            ok = Ok(rc) || rc == SQL_NO_DATA;
            if (ok && step.needsRow) {
                SQLLEN rows = 0;
                // A statement that ran but met no row fails the step. When SelectAdmin sets the
                // flag for a login deleted meanwhile, zero rows change, the rollback follows and
                // the former administrator keeps the flag.
                ok = rc != SQL_NO_DATA && Ok(SQLRowCount(stmt, &rows)) && rows > 0;
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    // The transaction is ended on failure as well, since ODBC refuses to disconnect while one is
    // open. The trailing test of ok keeps a successful rollback from passing as success.
    if (inTransaction)
        ok = Ok(SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQLSMALLINT(ok ? SQL_COMMIT : SQL_ROLLBACK))) && ok;
    const bool released = dbDisconnect();
    return ok && released;
}

// ---------------------------------------------------------------------------------------------------
// USERS and PARAM 41/42

bool CVEYAuthApp::UpgradeUsersTable()
{
    // The five columns are added by one ALTER TABLE, so finding USER_ADMIN stands for them all and
    // later runs change nothing. The defaults fill existing rows; the nine-character one for
    // LAWE_CSGEWD is shorter than 32, which makes SelectAdmin ask for a new password.
    const bool ok = dbExec(QStringLiteral(
        "DO $$ BEGIN "
        "IF NOT EXISTS (SELECT 1 FROM INFORMATION_SCHEMA.COLUMNS WHERE table_schema = current_schema() "
        "AND lower(TABLE_NAME) = 'users' AND lower(COLUMN_NAME) = 'user_admin') THEN "
        "ALTER TABLE USERS "
        "ADD COLUMN LAWE_CSGEWD vc32 NOT NULL CONSTRAINT DF_USERS_LAWE_CSGEWD DEFAULT 'lawe_csge', "
        "ADD COLUMN USER_RNAME vc50 NULL, "
        "ADD COLUMN USER_RSURNAME vc100 NULL, "
        "ADD COLUMN USER_LASTPC timestamp NOT NULL DEFAULT localtimestamp, "
        "ADD COLUMN USER_ADMIN smallint NOT NULL DEFAULT 0; "
        "END IF; END $$"));
    if (!ok)
        ShowError("Aktualizacja bazy nie powiodła się (użytkownicy)!");
    return ok;
}

int CVEYAuthApp::CountParamRows(int id, bool* ok)
{
    // A row whose value is NULL counts as missing, so the callers write a default into it.
    return dbGetInt(QStringLiteral("SELECT count(*) FROM PARAM WHERE PAR_ID = ? AND PAR_INT IS NOT NULL"), {id}, ok);
}

// The markers take value and id for the UPDATE, then id and value for the INSERT.
bool CVEYAuthApp::WriteParam(int id, int value)
{
    // One statement: the row is updated when it exists (also one whose value is NULL), else inserted.
    return dbExec(QStringLiteral("WITH changed AS (UPDATE PARAM SET PAR_INT = ? WHERE PAR_ID = ? RETURNING 1) "
                                 "INSERT INTO PARAM (PAR_ID, PAR_INT) SELECT ?, ? "
                                 "WHERE NOT EXISTS (SELECT 1 FROM changed)"),
                  {value, id, id, value});
}

int CVEYAuthApp::IsMultiUserMode()
{
    bool ok = false;
    const int rows = CountParamRows(PAR_MULTI_USER, &ok);
    if (!ok)
        return -1;
    // On first use the mode follows the table: with three users it is stored as 1, with none as 0.
    if (rows == 0) {
        const int users = dbGetInt(QStringLiteral("SELECT count(*) FROM USERS"), {}, &ok);
        if (!ok || !SetMultiUserMode(users > 0))
            return -1;
    }
    // Read back even after the write above, so the answer is what the table holds.
    const int value = dbGetInt(QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = ?"), {PAR_MULTI_USER}, &ok);
    if (!ok)
        return -1;
    return value != 0 ? 1 : 0;
}

bool CVEYAuthApp::SetMultiUserMode(bool on)
{
    return WriteParam(PAR_MULTI_USER, on ? 1 : 0);
}

int CVEYAuthApp::GetPasswordPolicy(bool* ok)
{
    bool read = false;
    const int rows = CountParamRows(PAR_PASSWORD_POLICY, &read);
    if (read && rows == 0)
        SetPasswordPolicy(0); // a failed write leaves no row: the read below reports it
    // When the count could not be read, nothing more is queried and read stays false.
    const int policy = read ? dbGetInt(QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = ?"), {PAR_PASSWORD_POLICY}, &read) : 0;
    if (ok)
        *ok = read;
    return read ? policy : 0;
}

// Login acts on the value once a password is too old: 0 lets it pass, 1 asks whether to change it,
// and any other value demands a new one.
bool CVEYAuthApp::SetPasswordPolicy(int policy)
{
    return WriteParam(PAR_PASSWORD_POLICY, policy);
}

// A failed count also returns false, which looks like no administrator; ExportLD therefore checks
// ok before offering the choice.
bool CVEYAuthApp::AdminExists(bool* ok)
{
    return dbGetInt(QStringLiteral("SELECT count(*) FROM USERS WHERE USER_ADMIN = 1"), {}, ok) != 0;
}

// A user without a row is a failed read, not merely a no: ok becomes false and an error box is
// shown.
bool CVEYAuthApp::IsAdmin(int userId, bool* ok)
{
    return dbGetInt(QStringLiteral("SELECT USER_ADMIN FROM USERS WHERE USER_ID = ?"), {userId}, ok) != 0;
}

bool CVEYAuthApp::IsPasswordExpired(int userId, bool* ok)
{
    // Whole days between the dates of the last change and of now, as the server counts them.
    const int days = dbGetInt(QStringLiteral("SELECT CAST(localtimestamp AS date) - CAST(USER_LASTPC AS date) "
                                             "FROM USERS WHERE USER_ID = ?"),
                              {userId}, ok);
    // The limit itself still passes: a password changed on 1 March is 30 days old on 31 March and
    // accepted, and expired on 1 April at 31.
    return days > kPasswordMaxAgeDays;
}
