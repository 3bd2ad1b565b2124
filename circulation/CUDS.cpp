/*
 * Holds the lending desk's lookup lists and the global pointer through which other code reaches
 * the controller. The constructor first binds the queries to their connections, then loads the
 * lists with Init and expires overdue reservations, so both steps can already use m_query. Init,
 * ExpireReservationsAt and GetSQLInt share that one query and leave it closed, so none of them
 * should be called while rows of another are still being read.
 */
#include "CUDS.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/DeskCodes.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

namespace {
CUDS* g_uds = nullptr;
}

CUDS* GetUDS()
{
    return g_uds;
}

void SetUDS(CUDS* uds)
{
    // The pointer is stored and not owned: replacing it deletes nothing.
    g_uds = uds;
}

CUDS::CUDS()
{
    m_query.SetConnection(&VeyApp().m_mainConnection);
    m_table.SetConnection(&VeyApp().m_mainConnection);
    m_repoQuery.SetConnection(&VeyApp().m_repositoryConnection);
    m_repoTable.SetConnection(&VeyApp().m_repositoryConnection);
    m_query.SetCursorType(SQL_CURSOR_FORWARD_ONLY);
    m_repoQuery.SetCursorType(SQL_CURSOR_FORWARD_ONLY);
    m_today = [] { return DateFromToday(0); };
    m_mainDatabaseName = VeyApp().m_mainConnection.m_database;
    Init();
    ExpireReservations();
}

CUDS::~CUDS()
{
    // Only the installed controller clears the pointer, so destroying another instance leaves it
    // in place.
    if (g_uds == this)
        g_uds = nullptr;
}

void CUDS::Init()
{
    // Clearing first lets Init run again to refresh the lists. A list whose read fails keeps only
    // the rows taken before the failure.
    m_inventoryBooks.RemoveAll();
    m_schools.clear();
    m_users.RemoveAll();
    // Lists that cannot be read are not taken for empty ones: the user is told which could not be read.
    QStringList failed;
    QString error;
    // take runs once per row and picks the columns out of m_query itself. The error text is
    // fetched before Close, and just the first one is kept, while failed collects the names of the
    // lists.
    auto read = [&](const QString& sql, const QString& what, const auto& take) {
        const bool whole = m_query.Execute(sql, 1) && m_query.ReadRows([&](int) { take(); });
        if (!whole) {
            failed << what;
            if (error.isEmpty())
                error = m_query.GetErrorText();
        }
        m_query.Close();
    };
    read(QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW"), QStringLiteral("ksiąg inwentarzowych"),
         [this] { m_inventoryBooks.Add(m_query.GetInt(0), m_query.GetString(1), m_query.GetString(2).trimmed()); });
    CProgramSettings* s = VeyApp().m_settings;
    if (s && s->m_nSchoolType == 1) {
        read(QStringLiteral("SELECT DISTINCT SZK FROM uCZYTL WHERE V=1"), QStringLiteral("szkół"), [this] {
            const QString szk = m_query.GetString(0);
            if (!szk.isEmpty())
                m_schools.append(szk);
        });
    }
    // A kind that is not in the table gives 0 without a message; only a failed statement is
    // reported, and its name is listed once although two kinds are looked up.
    auto kind = [&](const QString& text) {
        int id = 0;
        QString out;
        int noRow = 1;
        if (!m_query.ExecScalarString(out, &noRow, QStringLiteral("SELECT RKS_ID FROM RODZ_KS WHERE RKS_TEKST='%1'")
                                                       .arg(QuoteSQL(text, true)))) {
            if (!failed.contains(QStringLiteral("rodzajów książek")))
                failed << QStringLiteral("rodzajów książek");
            if (error.isEmpty())
                error = m_query.GetErrorText();
        } else if (!noRow) {
            id = out.toInt();
        }
        return id;
    };
    m_setBookKindId = kind(QStringLiteral("lektury"));
    m_textbookKindId = kind(QStringLiteral("podręczniki"));
    read(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERS"), QStringLiteral("użytkowników programu"), [this] {
        if (!m_query.GetString(0).isEmpty())
            m_users.Add(m_query.GetInt(0), m_query.GetString(1));
    });
    if (!failed.isEmpty())
        Sql::TellReadFailure(QStringLiteral("list wypożyczalni: ") + failed.join(QStringLiteral(", ")), error);
}

void CUDS::ExpireReservations()
{
    ExpireReservationsAt(QDateTime::currentDateTime());
}

void CUDS::ExpireReservationsAt(const QDateTime& now)
{
    const int day = now.date().day();
    const int hour = now.time().hour();
    if (day == m_lastExpiryDay && hour == m_lastExpiryHour)
        return;
    // Noted before the statement runs, so further calls within the same hour return at once, even
    // after a failure.
    m_lastExpiryDay = day;
    m_lastExpiryHour = hour;
    // Minutes are ignored: at 14:30 today's reservations with GODZ up to 14.00, and those of
    // earlier days, go from status 1 to 4.
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    // A failure is logged with the statement; the next hour tries again.
    (void)m_query.Execute(QStringLiteral("UPDATE uZAM SET STATUS = 4 WHERE STATUS = 1 AND ( ( DT_ODB='%1' AND GODZ<=%2.00 ) "
                                         "OR DT_ODB<'%1' )").arg(today, QString::number(hour)), 1);
    m_query.Close();
}

bool CUDS::GetSQLInt(const QString& sql, int& out, QString* error)
{
    // A failed Execute and a failed fetch both end up below zero, while 0 means no row. On failure
    // out keeps its old value.
    const int rows = m_query.Execute(sql, 1) ? m_query.FetchNextBlock() : -1;
    if (rows < 0) {
        if (error)
            *error = m_query.GetErrorText();
        m_query.Close();
        return false;
    }
    out = rows > 0 && !m_query.IsNull(0) ? m_query.GetInt(0) : NoRow;
    m_query.Close();
    return true;
}

Loaded CUDS::ReadInventoryNumber(CSQLConnection* connection, const QString& code, int& number, int& book, QString* error)
{
    QString mark;
    // When the mark names no book, number already holds the figure read from the code, so callers
    // must go by the result and not by number alone.
    number = 0;
    book = -1;
    if (!DeskCodes::ReadAsNumber(code, number, mark))
        return Loaded::NoRow;
    // The book as its mark is stored now, in any letter case (the marks are unique so).
    QString id;
    bool noRow = true;
    // For "150 B" the mark B also finds a book stored as "b" with blanks around it; the ordering
    // makes the lowest id win.
    if (!Sql::Scalar(connection,
                     QStringLiteral("SELECT KSINW_ID FROM KSIEGA_INW WHERE lower(trim(KSINW_WYR_LIT)) = lower(%1) ORDER BY KSINW_ID "
                                    "LIMIT 1")
                         .arg(Sql::QuoteLiteral(mark.trimmed())),
                     id, &noRow, error))
        return Loaded::Failed;
    if (noRow)
        return Loaded::NoRow;
    book = id.toInt();
    return Loaded::Row;
}

QString CUDS::GetNameById(int id, const QString& def) const
{
    // The names are those read by the last Init; a user added since then gives def.
    const int idx = m_users.FindIndexById(id);
    return idx >= 0 ? m_users.GetAt(idx).name : def;
}

void CUDS::CloseCirculationWindows()
{
    if (m_closeWindows)
        m_closeWindows();
}

void CUDS::ImportReaders()
{
    // The windows are closed even when no import dialog is installed.
    CloseCirculationWindows();
    if (m_readerImportDialog)
        m_readerImportDialog();
}
