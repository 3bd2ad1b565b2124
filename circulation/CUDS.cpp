#include "CUDS.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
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
    if (g_uds == this)
        g_uds = nullptr;
}

void CUDS::Init()
{
    m_inventoryBooks.RemoveAll();
    m_schools.clear();
    m_users.RemoveAll();
    if (m_query.Execute(QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW"), 1)) {
        while (m_query.FetchNextBlock() > 0)
            m_inventoryBooks.Add(m_query.GetInt(0), m_query.GetString(1), m_query.GetString(2).trimmed());
    }
    m_query.Close();
    CProgramSettings* s = VeyApp().m_settings;
    if (s && s->m_nSchoolType == 1) {
        if (m_query.Execute(QStringLiteral("SELECT DISTINCT SZK FROM uCZYTL WHERE V=1"), 1)) {
            while (m_query.FetchNextBlock() > 0) {
                const QString szk = m_query.GetString(0);
                if (!szk.isEmpty())
                    m_schools.append(szk);
            }
        }
        m_query.Close();
    }
    auto kind = [this](const QString& text) {
        int id = 0;
        QString out;
        int noRow = 1;
        if (m_query.ExecScalarString(out, &noRow, QStringLiteral("SELECT RKS_ID FROM RODZ_KS WHERE RKS_TEKST='%1'")
                                                      .arg(QuoteSQL(text, true))) && !noRow)
            id = out.toInt();
        return id;
    };
    m_setBookKindId = kind(QStringLiteral("lektury"));
    m_textbookKindId = kind(QStringLiteral("podręczniki"));
    if (m_query.Execute(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERS"), 1)) {
        while (m_query.FetchNextBlock() > 0) {
            if (!m_query.GetString(0).isEmpty())
                m_users.Add(m_query.GetInt(0), m_query.GetString(1));
        }
    }
    m_query.Close();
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
    m_lastExpiryDay = day;
    m_lastExpiryHour = hour;
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    m_query.Execute(QStringLiteral("UPDATE uZAM SET STATUS = 4 WHERE STATUS = 1 AND ( ( DT_ODB='%1' AND GODZ<=%2.00 ) "
                                   "OR DT_ODB<'%1' )").arg(today, QString::number(hour)), 1);
    m_query.Close();
}

int CUDS::GetSQLInt(const QString& sql)
{
    if (!m_query.Execute(sql, 1)) {
        m_query.Close();
        VeyMessageBox(QStringLiteral("CUDS:GetSQLInt() Open() Error"));
        return NoRow;
    }
    int result = NoRow;
    if (m_query.MoveFirst() && m_query.GetRowsInBlock() > 0 && !m_query.IsNull(0))
        result = m_query.GetInt(0);
    m_query.Close();
    return result;
}

QString CUDS::GetNameById(int id, const QString& def) const
{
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
    CloseCirculationWindows();
    if (m_readerImportDialog)
        m_readerImportDialog();
}
