/*
 * Counts descriptions and copies for each document type, with at most two statements per row, over
 * the whole catalogue or for one heading. m_scope decides which SQL the builders write, while the
 * argument of Fill decides the row texts and the type filter. The two must agree: a non-zero scope
 * goes with FillTotals, scope 0 and the heading's fields with FillForHeading. Value runs the
 * statements and records a failure, after which Fill leaves no rows.
 */
#include "CopyCountReport.h"

#include "db/SqlStatement.h"

const QList<CopyCountReport::HeadingKind>& CopyCountReport::HeadingKinds()
{
    static const QList<HeadingKind> kinds{
        {QStringLiteral("WYST_TYT"), QStringLiteral("WST_KTYT_ID"), QStringLiteral("KTYT")},
        {QStringLiteral("WYST_UKD"), QStringLiteral("WST_KUKD_ID"), QStringLiteral("KUKD")},
        {QStringLiteral("WYST_HOS"), QStringLiteral("WST_HOS_ID"), QStringLiteral("HOS")},
        {QStringLiteral("WYST_SKL"), QStringLiteral("WST_SKL_ID"), QStringLiteral("SKL")},
        {QStringLiteral("WYST_SER"), QStringLiteral("WST_SER_ID"), QStringLiteral("SER")},
    };
    return kinds;
}

const CopyCountReport::HeadingKind* CopyCountReport::FindHeadingKind(const QString& table, const QString& key,
                                                                     const QString& shortKey)
{
    // All three names have to match the same entry, ignoring case. The result points into the
    // static list and stays valid. The builders take table and column names from that entry, so
    // only listed names reach the SQL.
    for (const HeadingKind& k : HeadingKinds())
        if (k.occurrenceTable.compare(table, Qt::CaseInsensitive) == 0 &&
            k.occurrenceKey.compare(key, Qt::CaseInsensitive) == 0 &&
            k.headingKey.compare(shortKey, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

CopyCountReport::CopyCountReport(CSQLConnection* connection)
    : m_connection(connection)
{
    m_table.columns = {{QStringLiteral("Dokument"), Qt::AlignLeft, 0.33},
                       {QStringLiteral("Liczba opisów"), Qt::AlignRight, 0.30},
                       {QStringLiteral("Liczba egzemplarzy"), Qt::AlignRight, 0.37}};
}

// OPIS_TYP is a number: its two digits are compared as text, the first being the major type.
static QString TypeLike(const QString& column, int majorType)
{
    // Type 1 gives the pattern '1_', which matches 10 to 19 but neither 1 nor 100.
    return QStringLiteral("CAST(%1 AS text) LIKE '%2_'").arg(column, QString::number(majorType));
}

QString CopyCountReport::BuildDescriptionsQuery(int majorType) const
{
    if (m_scope != 0)
        return QStringLiteral("SELECT COUNT(OPIS_TYP) FROM OPIS WHERE ") + TypeLike(QStringLiteral("OPIS_TYP"), majorType);
    const HeadingKind* kind = FindHeadingKind(m_occurrenceTable, m_occurrenceKey, m_headingKey);
    // Value turns an empty statement into an empty text without reporting a failure.
    if (!kind)
        return QString();
    const QString& t = kind->occurrenceTable;
    return QStringLiteral("select count(*) as opisy from opis join %1 on opis_id = %1.wst_opis_id where %2 and %1.%3 = %4")
        .arg(t, TypeLike(QStringLiteral("opis_typ"), majorType), kind->occurrenceKey, QString::number(m_headingId));
}

QString CopyCountReport::BuildCopiesQuery(int majorType) const
{
    if (m_scope != 0) {
        // Type 7 adds up a quantity held in each row, where the other types count the rows
        // themselves.
        if (majorType == 7) {
            QString sql = QStringLiteral("SELECT SUM(ZCZ_ILOSC_RAZEM) FROM ZASOB, OPIS WHERE ZAS_OPIS_ID = OPIS_ID AND ") +
                          TypeLike(QStringLiteral("OPIS_TYP"), 7);
            // Without withdrawals: neither a withdrawn issue nor one bound into a withdrawn volume (which
            // keeps its own status) is counted.
            if (m_includeWithdrawn == 0)
                sql += QStringLiteral(" AND ZAS_STATUS = 0 AND NOT EXISTS (SELECT 1 FROM ZASOB v WHERE v.ZAS_ID = ZASOB.ZAS_RCZ_ID "
                                      "AND v.ZAS_STATUS <> 0)");
            return sql;
        }
        QString sql = QStringLiteral("SELECT COUNT(ZAS_OPIS_ID) FROM ZASOB, OPIS WHERE ZAS_OPIS_ID = OPIS_ID AND ") +
                      TypeLike(QStringLiteral("OPIS_TYP"), majorType);
        if (m_includeWithdrawn == 0)
            sql += QStringLiteral(" AND ZAS_STATUS=0");
        return sql;
    }
    const HeadingKind* kind = FindHeadingKind(m_occurrenceTable, m_occurrenceKey, m_headingKey);
    if (!kind)
        return QString();
    // The table name drops the leading K that the column name keeps: KTYT gives wyst_TYT with
    // WST_KTYT_ID. SKL is used unchanged in both, as wyst_SKL and WST_SKL_ID.
    QString tablePart = kind->headingKey;
    if (tablePart == QLatin1String("KTYT") || tablePart == QLatin1String("KUKD"))
        tablePart = tablePart.mid(1);
    const QString what = majorType == 7 ? QStringLiteral("SUM(ZCZ_ILOSC_RAZEM)") : QStringLiteral("COUNT(ZAS_OPIS_ID)");
    return QStringLiteral("SELECT %1 FROM ZASOB, OPIS, wyst_%2 WHERE ZAS_OPIS_ID = OPIS_ID AND %3 and WST_OPIS_ID = OPIS_ID "
                          "AND WST_%4_ID = %5")
        .arg(what, tablePart, TypeLike(QStringLiteral("OPIS_TYP"), majorType), kind->headingKey,
             QString::number(m_headingId));
}

bool CopyCountReport::FilterShows(int majorType) const
{
    // The digits run from type 9 down to type 1: type 1 is at index 8, type 8 at index 1, so
    // "000000001" shows books alone. A filter too short to hold the digit hides the type.
    const int digit = 9 - majorType;
    return digit >= 0 && digit < m_filter.size() && m_filter.at(digit) == QLatin1Char('1');
}

QList<CopyCountReport::TypeRow> CopyCountReport::Rows(bool headingScope)
{
    // This is the order of display, not of the type numbers: 8 stands before 6 and 7.
    return {{QStringLiteral("Książka"), 1},
            {QStringLiteral("Dźwiękowy"), 2},
            {QStringLiteral("Filmowy"), 3},
            {QStringLiteral("Elektroniczny"), 4},
            {QStringLiteral("Druk muzyczny"), 5},
            {headingScope ? QStringLiteral("Dok. kartograficzny") : QStringLiteral("Dokument kartograficzny"), 8},
            {QStringLiteral("Kartoteka"), 6},
            {QStringLiteral("Czasopismo"), 7}};
}

QString CopyCountReport::Value(const QString& sql, const QString& nullText)
{
    QList<QStringList> rows;
    if (sql.isEmpty())
        return QString();
    QString error;
    if (!Sql::Rows(m_connection, sql, rows, &error)) {
        // The first error is kept; later failures do not overwrite it.
        if (!m_readFailed)
            m_readError = error;
        m_readFailed = true;
        return QString();
    }
    if (rows.isEmpty())
        return QString();
    const QString v = rows.first().value(0);
    // NULL comes from a SUM over no rows, since COUNT gives 0 instead.
    return v.isEmpty() ? nullText : v;
}

bool CopyCountReport::Fill(bool headingScope)
{
    m_table.rows.clear();
    m_table.rowData.clear();
    // Reset on each run, so a failure of an earlier fill does not empty this one.
    m_readFailed = false;
    m_readError.clear();
    for (const TypeRow& row : Rows(headingScope)) {
        if (headingScope && !FilterShows(row.type))
            continue;
        const QString descriptions = Value(BuildDescriptionsQuery(row.type), QStringLiteral("---"));
        QString copies;
        // Type 6 has no count of copies and runs no statement for it. Type 7 is a sum, so NULL is
        // shown as "0" there.
        if (row.type == 6)
            copies = QStringLiteral("---");
        else if (row.type == 7)
            copies = Value(BuildCopiesQuery(7), QStringLiteral("0"));
        else
            copies = Value(BuildCopiesQuery(row.type), QStringLiteral("---"));
        m_table.AddRow({row.text, descriptions, copies}, row.type);
    }
    // Counts that could not be read are not shown as no count: the table stays empty.
    if (m_readFailed) {
        m_table.rows.clear();
        m_table.rowData.clear();
    }
    return !m_readFailed;
}

bool CopyCountReport::FillTotals()
{
    // Needs a non-zero m_scope; with scope 0 the builders would write statements for a heading.
    return Fill(false);
}

bool CopyCountReport::FillForHeading()
{
    // Refused before any statement is built. Otherwise the builders would return empty statements,
    // and Fill would report success over rows with blank counts.
    if (!FindHeadingKind(m_occurrenceTable, m_occurrenceKey, m_headingKey)) {
        m_table.rows.clear();
        m_table.rowData.clear();
        return false;
    }
    return Fill(true);
}
