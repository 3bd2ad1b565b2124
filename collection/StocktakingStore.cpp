#include "StocktakingStore.h"

#include "InventoryBooks.h"

#include "catalog/CatalogTransaction.h"
#include "db/BoundValues.h"
#include "db/CSQLConnection.h"
#include "db/Logger.h"
#include "db/OdbcCalls.h"
#include "db/SqlStatement.h"
#include "db/StocktakingScope.h"

#include <QDate>
#include <QVariant>

#include <string>

namespace Stocktaking {

namespace {

// One statement with bound input parameters (texts as UTF-16, numbers as integers), its rows read as
// texts (NULL as an empty text) and the number of rows it changed.
class BoundStatement {
public:
    explicit BoundStatement(CSQLConnection* connection) : m_connection(connection) {}

    BoundStatement& Text(const QString& value)
    {
        m_params << Sql::Value(value);
        return *this;
    }
    BoundStatement& Int(int value)
    {
        m_params << Sql::Value(value);
        return *this;
    }

    bool Run(const QString& sql, QList<QStringList>* rows = nullptr)
    {
        m_error.clear();
        m_messages.clear();
        m_rowCount = 0;
        if (!m_connection || !m_connection->IsConnected()) {
            m_error = QStringLiteral("brak połączenia z bazą");
            return false;
        }
        SQLHSTMT h = SQL_NULL_HSTMT;
        if (!SqlSucceeded(SQLAllocHandle(SQL_HANDLE_STMT, m_connection->m_hdbc, &h))) {
            m_error = QStringLiteral("SQLAllocHandle");
            return false;
        }
        const std::u16string text = sql.toStdU16String();
        SQLRETURN rc = SQLPrepareW(h, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str())), SQL_NTS);
        Sql::BoundValues bound;
        if (SqlSucceeded(rc))
            rc = bound.Bind(h, m_params);
        if (SqlSucceeded(rc))
            rc = SQLExecute(h);
        Collect(h, rc);
        bool ok = SqlSucceeded(rc) || rc == SQL_NO_DATA;
        if (ok) {
            SQLLEN count = 0;
            if (SqlSucceeded(SQLRowCount(h, &count)))
                m_rowCount = count;
            SQLSMALLINT cols = 0;
            if (rows && SqlSucceeded(SQLNumResultCols(h, &cols)) && cols > 0) {
                for (;;) {
                    rc = SQLFetch(h);
                    if (rc == SQL_NO_DATA)
                        break;
                    if (!SqlSucceeded(rc)) {
                        Collect(h, rc);
                        ok = false;
                        break;
                    }
                    QStringList row;
                    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(cols); ++c) {
                        char16_t buf[2048];
                        SQLLEN ind = 0;
                        const SQLRETURN g = SQLGetData(h, c, SQL_C_WCHAR, buf, sizeof(buf), &ind);
                        if (!SqlSucceeded(g) || ind == SQL_NULL_DATA)
                            row << QString();
                        else
                            row << QString::fromUtf16(buf, qsizetype(std::min<SQLLEN>(ind, sizeof(buf) - 2) / 2));
                    }
                    rows->append(row);
                }
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        CSQLConnection::ForgetIdentity(m_connection->m_hdbc);
        if (!ok) {
            Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
                .WriteLine(QStringLiteral("Skontrum: %1 %2").arg(m_error, sql.simplified().left(200)));
            if (Odbc::AnyLinkLost(m_diag))
                m_connection->MarkLinkLost();
        }
        return ok;
    }

    const QString& Error() const { return m_error; }
    const QStringList& Messages() const { return m_messages; }
    SQLLEN RowCount() const { return m_rowCount; }

private:
    void Collect(SQLHSTMT h, SQLRETURN rc)
    {
        if (rc != SQL_SUCCESS_WITH_INFO && rc != SQL_ERROR)
            return;
        m_diag = Odbc::ReadDiag(SQL_HANDLE_STMT, h);
        for (const Odbc::DiagRecord& d : m_diag) {
            m_messages << d.message;
            if (rc == SQL_ERROR)
                m_error = m_error.isEmpty() ? d.message : m_error;
        }
    }

    CSQLConnection* m_connection;
    Sql::Values m_params;
    QString m_error;
    QStringList m_messages;
    QList<Odbc::DiagRecord> m_diag;
    SQLLEN m_rowCount = 0;
};

void Pass(QStringList* messages, const BoundStatement& st)
{
    if (messages)
        messages->append(st.Messages());
}

// A copy that holds a barcode now: its id, and its book and inventory number now (0 without a book).
struct Holder {
    int copy = 0;
    int book = 0;
    int number = 0;
};

// The copies that hold the barcode now; false when they cannot be read. An empty barcode is no copy's.
bool BarcodeHolders(CSQLConnection* connection, const QString& barcode, QList<Holder>& holders)
{
    holders.clear();
    if (barcode.isEmpty())
        return true;
    BoundStatement st(connection);
    st.Text(barcode);
    QList<QStringList> rows;
    if (!st.Run(QStringLiteral("SELECT ZAS_ID, COALESCE(ZAS_KSINW_ID, 0), COALESCE(ZAS_NRI, 0) FROM ZASOB "
                               "WHERE ZAS_BARCOD = CAST(? AS citext)"),
                &rows))
        return false;
    for (const QStringList& r : rows)
        holders << Holder{r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt()};
    return true;
}

// The entries (columns of the prefix) that a scanned barcode names: the entries of the copies that hold
// it now, whatever barcode an entry kept from the start (a label moved to another copy during the
// stocktaking names that copy) and wherever the copy was at the start (renumbered or moved to another
// book meanwhile): by the copy's id, or by its book and number now in an entry made before the ids were
// kept. Only when no copy holds it, the entries that had it at the start; the condition then takes the
// barcode as its one bound text (bindsText). In a book (bookId >= 1): the entries of the copies in that
// book now or at the start.
QString BarcodeEntries(const QList<Holder>& holders, const QString& prefix, int bookId, bool& bindsText)
{
    bindsText = holders.isEmpty();
    const QString inBook = QStringLiteral("%1inventorybookid = %2").arg(prefix, QString::number(bookId));
    if (bindsText)
        return QStringLiteral("%1barcode <> '' AND %1barcode = CAST(? AS citext)").arg(prefix) +
               (bookId >= 1 ? QStringLiteral(" AND ") + inBook : QString());
    QStringList entries;
    for (const Holder& h : holders) {
        QString entry = QStringLiteral("%1copyid = %2").arg(prefix, QString::number(h.copy));
        if (h.book > 0)
            entry = QStringLiteral("(%1 OR (%2copyid IS NULL AND %2inventorybookid = %3 AND %2inventorynumber = %4))")
                        .arg(entry, prefix, QString::number(h.book), QString::number(h.number));
        if (bookId >= 1 && h.book != bookId)
            entry = QStringLiteral("(%1 AND %2)").arg(entry, inBook);
        entries << entry;
    }
    return QLatin1Char('(') + entries.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

bool IsDigits(const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

QString JoinIds(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

StartOutcome Start(CSQLConnection* connection, const StartRequest& request, QStringList* messages)
{
    StartOutcome out;
    BoundStatement st(connection);
    st.Text(request.startDate)
        .Text(request.note)
        .Text(JoinIds(request.books))
        .Text(JoinIds(request.ways))
        .Int(request.withoutWay ? 1 : 0)
        .Int(request.lastHoldingCheckId)
        .Int(request.lastLegacyId);
    QList<QStringList> rows;
    const bool ok = st.Run(QStringLiteral("SELECT status, res FROM vey_holdingcheck_init(?, ?, ?, ?, ?, ?, ?)"), &rows);
    Pass(messages, st);
    if (!ok || rows.isEmpty()) {
        if (messages && !st.Error().isEmpty())
            messages->append(st.Error());
        return out;
    }
    out.status = rows.first().value(0).toInt();
    out.res = rows.first().value(1).toInt();
    return out;
}

int UnendHoldingCheck(CSQLConnection* connection, QStringList* messages)
{
    // The reopening and what its copies went through while it was closed, in one transaction: a copy deleted
    // or withdrawn meanwhile (or one whose withdrawal was moved back) is counted as a deletion or withdrawal
    // made while it is open would leave it, never as a copy still to be found. A change of a copy under way
    // elsewhere ends first (it holds the mark of the open stocktaking the reopening sets); one begun after
    // waits for the commit and follows the reopened stocktaking.
    if (!connection->BeginTrans()) {
        if (messages)
            messages->append(connection->m_lastEndError);
        return -1;
    }
    BoundStatement st(connection);
    QList<QStringList> rows;
    const bool ok = st.Run(QStringLiteral("SELECT vey_holdingcheck_unend()"), &rows);
    Pass(messages, st);
    const int result = ok && !rows.isEmpty() ? rows.first().value(0).toInt() : -1;
    if (result != 0) {
        connection->RollbackTrans();
        return result;
    }
    QString error;
    if (!StocktakingScope::FollowReopened(connection, &error)) {
        connection->RollbackTrans();
        if (messages)
            messages->append(error);
        return 1;
    }
    if (!connection->CommitTrans()) {
        if (connection->InTransaction())
            connection->RollbackTrans();
        if (messages)
            messages->append(connection->m_lastEndError);
        return 1;
    }
    return 0;
}

int Delete(CSQLConnection* connection, int holdingCheckId, QStringList* messages)
{
    BoundStatement st(connection);
    st.Int(holdingCheckId);
    QList<QStringList> rows;
    const bool ok = st.Run(QStringLiteral("SELECT status, res FROM vey_holdingcheck_del(?)"), &rows);
    Pass(messages, st);
    if (!ok || rows.isEmpty())
        return -1;
    // The result decides: a deletion that failed inside answers status 0 with res 9.
    return rows.first().value(1).toInt();
}

Active FindActiveStocktaking(CSQLConnection* connection, bool* ok)
{
    Active a;
    QList<QStringList> rows;
    const bool read = Sql::Rows(connection,
                                QStringLiteral("SELECT COALESCE((SELECT max(SKI_ID) FROM SKONTRUM_INFO WHERE SKI_STATUS > 0), -1), "
                                               "COALESCE((SELECT max(id) FROM HOLDINGCHECK WHERE status = 0), -1)"),
                                rows);
    if (ok)
        *ok = read && !rows.isEmpty();
    if (!read || rows.isEmpty())
        return a;
    const int legacy = rows.first().value(0).toInt();
    const int current = rows.first().value(1).toInt();
    if (current > 0) {
        a.id = current;
    } else if (legacy > 0) {
        a.id = legacy;
        a.legacy = true;
    }
    return a;
}

QString NormalizeCode(const QString& text, const QString& letterMark)
{
    QString code = text.trimmed().toUpper();
    const QString mark = letterMark.trimmed().toUpper();
    if (!mark.isEmpty() && code.size() > mark.size() && code.endsWith(mark)) {
        const QString number = code.left(code.size() - mark.size());
        if (IsDigits(number))
            return number;
    }
    return code;
}

namespace {

// ClassifyCode, DescribeEntry and MarkByBarcode with the copies that hold the text as a barcode read
// already: a marking reads them once for its look-up and its mark.
int Classify(CSQLConnection* connection, int holdingCheckId, const QString& text, const QList<Holder>& holders)
{
    bool bindsText = false;
    const QString barcode = BarcodeEntries(holders, QStringLiteral("e."), 0, bindsText);
    QList<QStringList> rows;
    BoundStatement st(connection);
    st.Int(IsDigits(text) ? text.toInt() : -1).Int(holdingCheckId).Int(holdingCheckId);
    if (bindsText)
        st.Text(text);
    if (!st.Run(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM HOLDINGCHECKINVBOOK i JOIN HOLDINGCHECKENTRY e "
                               "ON e.holdingcheckid = i.holdingcheckid AND e.inventorybookid = i.inventorybookid "
                               "AND e.inventorynumber = ? WHERE i.holdingcheckid = ?) THEN 1 "
                               "WHEN EXISTS (SELECT 1 FROM HOLDINGCHECKENTRY e WHERE e.holdingcheckid = ? AND %1) THEN 2 "
                               "ELSE 0 END")
                    .arg(barcode),
                &rows) ||
        rows.isEmpty())
        return -1;
    return rows.first().value(0).toInt();
}

EntryInfo Describe(CSQLConnection* connection, int holdingCheckId, int mode, const QString& text, int bookId,
                   const QList<Holder>* knownHolders, bool* ok)
{
    EntryInfo info;
    if (ok)
        *ok = true;
    BoundStatement st(connection);
    QString where;
    st.Int(holdingCheckId);
    if (mode == 2) {
        if (!IsDigits(text))
            return info;
        where = QStringLiteral("inventorynumber = ? AND inventorybookid = ?");
        st.Int(text.toInt()).Int(bookId);
    } else {
        QList<Holder> holders;
        if (knownHolders) {
            holders = *knownHolders;
        } else if (!BarcodeHolders(connection, text, holders)) {
            if (ok)
                *ok = false;
            return info;
        }
        bool bindsText = false;
        // The entries are looked up in the table, which keeps their copies; one per book and number.
        where = QStringLiteral("(inventorybookid, inventorynumber) IN (SELECT e.inventorybookid, e.inventorynumber FROM "
                               "HOLDINGCHECKENTRY e WHERE e.holdingcheckid = ? AND %1)")
                    .arg(BarcodeEntries(holders, QStringLiteral("e."), mode == 3 ? bookId : 0, bindsText));
        st.Int(holdingCheckId);
        if (bindsText)
            st.Text(text);
    }
    QList<QStringList> rows;
    if (!st.Run(QStringLiteral("SELECT zas_nri_lit, author, title, titlepartnumber, barcode, status, inventorynumber, "
                               "inventorybookid FROM SK_LISTA_2 WHERE holdingcheckid = ? AND %1 ORDER BY status LIMIT 1")
                    .arg(where),
                &rows)) {
        if (ok)
            *ok = false;
        return info;
    }
    if (rows.isEmpty())
        return info;
    const QStringList& r = rows.first();
    info.found = true;
    info.status = r.value(5).toInt();
    info.inventoryNumber = r.value(6).toInt();
    info.bookId = r.value(7).toInt();
    info.description = QStringLiteral("Nr inwentarzowy: %1\nAutor/hasło: '%2'\nTytuł: '%3'\nOzn. tomu: '%4'\nKod kreskowy: '%5'\n")
                           .arg(r.value(0), r.value(1), r.value(2), r.value(3), r.value(4));
    return info;
}

} // namespace

int ClassifyCode(CSQLConnection* connection, int holdingCheckId, const QString& text)
{
    QList<Holder> holders;
    if (!BarcodeHolders(connection, text, holders))
        return -1;
    return Classify(connection, holdingCheckId, text, holders);
}

EntryInfo DescribeEntry(CSQLConnection* connection, int holdingCheckId, int mode, const QString& text, int bookId,
                        bool* ok)
{
    return Describe(connection, holdingCheckId, mode, text, bookId, nullptr, ok);
}

namespace {

// Sets status 3 on the entries still to be found that the condition names, while the stocktaking row is
// held against a close; tells a stocktaking closed meanwhile apart from nothing to mark.
bool MarkWhere(CSQLConnection* connection, int holdingCheckId, const QString& condition, BoundStatement& st,
               MarkResult* result)
{
    // The stocktaking's id stands in the condition as well as in the join: the entries are then found
    // through the indexes that lead with it, whichever copies and numbers the condition names (an OR of
    // them is otherwise read against every entry of the stocktaking).
    const bool ran = st.Run(QStringLiteral("WITH open_check AS (SELECT id FROM HOLDINGCHECK WHERE id = ? AND status = 0 FOR SHARE) "
                                           "UPDATE HOLDINGCHECKENTRY e SET status = 3 FROM open_check "
                                           "WHERE e.holdingcheckid = open_check.id AND e.holdingcheckid = %1 AND e.status IN (1, 2) AND %2")
                                .arg(QString::number(holdingCheckId), condition));
    if (!ran) {
        if (result)
            *result = MarkResult::Error;
        return false;
    }
    if (st.RowCount() > 0) {
        if (result)
            *result = MarkResult::Marked;
        return true;
    }
    int status = -1;
    bool noRow = false;
    if (!Sql::ScalarInt(connection, QStringLiteral("SELECT status FROM HOLDINGCHECK WHERE id = %1").arg(holdingCheckId), status,
                        &noRow)) {
        if (result)
            *result = MarkResult::Error;
        return false;
    }
    if (result)
        *result = (noRow || status != 0) ? MarkResult::Closed : MarkResult::NotFound;
    return !(noRow || status != 0);
}

} // namespace

bool MarkByInventoryNumber(CSQLConnection* connection, int holdingCheckId, int inventoryNumber, int bookId,
                           MarkResult* result)
{
    BoundStatement st(connection);
    st.Int(holdingCheckId).Int(inventoryNumber).Int(bookId);
    return MarkWhere(connection, holdingCheckId, QStringLiteral("e.inventorynumber = ? AND e.inventorybookid = ?"), st, result);
}

namespace {

bool MarkBarcode(CSQLConnection* connection, int holdingCheckId, const QString& barcode, int bookId, const QList<Holder>& holders,
                 MarkResult* result)
{
    bool bindsText = false;
    const QString condition = BarcodeEntries(holders, QStringLiteral("e."), bookId, bindsText);
    BoundStatement st(connection);
    st.Int(holdingCheckId);
    if (bindsText)
        st.Text(barcode);
    return MarkWhere(connection, holdingCheckId, condition, st, result);
}

} // namespace

bool MarkByBarcode(CSQLConnection* connection, int holdingCheckId, const QString& barcode, int bookId, MarkResult* result)
{
    QList<Holder> holders;
    if (!BarcodeHolders(connection, barcode, holders)) {
        if (result)
            *result = MarkResult::Error;
        return false;
    }
    return MarkBarcode(connection, holdingCheckId, barcode, bookId, holders, result);
}

MarkResult MarkCode(CSQLConnection* connection, int holdingCheckId, const QString& code, int bookId,
                    const QString& letterMark, EntryInfo* entry, const MarkOptions& options, int* codeKind, QString* text)
{
    if (codeKind)
        *codeKind = -1;
    const QString normalized = NormalizeCode(code, letterMark);
    if (text)
        *text = normalized;
    int status = -1;
    bool noRow = false;
    if (!Sql::ScalarInt(connection, QStringLiteral("SELECT status FROM HOLDINGCHECK WHERE id = %1").arg(holdingCheckId), status,
                        &noRow))
        return MarkResult::Error;
    if (noRow || status != 0)
        return MarkResult::Closed;
    // The copies that hold the code as a barcode, read once for the classing, the look-up and the mark.
    QList<Holder> holders;
    const int kind = BarcodeHolders(connection, normalized, holders) ? Classify(connection, holdingCheckId, normalized, holders) : -1;
    if (codeKind)
        *codeKind = kind;
    if (kind < 0)
        return MarkResult::Error;
    if (kind == 0)
        return MarkResult::Unknown;
    const bool everyBook = kind == 2 && options.anyBook;
    bool ok = true;
    EntryInfo info = Describe(connection, holdingCheckId, kind == 1 ? 2 : (everyBook ? 4 : 3), normalized, bookId, &holders, &ok);
    if (entry)
        *entry = info;
    if (!ok)
        return MarkResult::LookupError;
    if (!info.found)
        return MarkResult::NotFound;
    switch (info.status) {
    case Found:
        return MarkResult::AlreadyFound;
    case Withdrawn:
        return MarkResult::NotSubjectWithdrawn;
    case Loaned:
        return MarkResult::NotSubjectLoaned;
    default:
        break;
    }
    if (options.confirm && !options.confirm(info))
        return MarkResult::Declined;
    MarkResult result = MarkResult::Error;
    if (kind == 1)
        MarkByInventoryNumber(connection, holdingCheckId, info.inventoryNumber, info.bookId, &result);
    else
        MarkBarcode(connection, holdingCheckId, normalized, everyBook ? 0 : bookId, holders, &result);
    // Found by another workstation between the look-up and the marking.
    if (result == MarkResult::NotFound)
        result = MarkResult::AlreadyFound;
    return result;
}

int RemainingCount(CSQLConnection* connection, int holdingCheckId, int bookId)
{
    int count = 0;
    QString sql = QStringLiteral("SELECT count(*) FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %1 AND status < 3").arg(holdingCheckId);
    if (bookId >= 1)
        sql += QStringLiteral(" AND inventorybookid = %1").arg(bookId);
    if (!Sql::ScalarInt(connection, sql, count))
        return -1;
    return count;
}

int LegacyRemainingCount(CSQLConnection* connection, int skontrumId, int bookId)
{
    int count = 0;
    if (!Sql::ScalarInt(connection,
                        QStringLiteral("SELECT count(*) FROM SKONTRUM JOIN ZASOB ON ZAS_ID = SK_ZAS_ID WHERE SK_SKI_ID = %1 AND "
                                       "ZAS_KSINW_ID = %2").arg(QString::number(skontrumId), QString::number(bookId)),
                        count))
        return -1;
    return count;
}

bool CountEntries(CSQLConnection* connection, int holdingCheckId, int bookId, int kind, int& count, QString& value)
{
    count = 0;
    value = Money::Text(0);
    QString where = QStringLiteral("holdingcheckid = %1").arg(holdingCheckId);
    if (bookId >= 1)
        where += QStringLiteral(" AND inventorybookid = %1").arg(bookId);
    QString status;
    switch (kind) {
    case 1: status = QStringLiteral("status < 4"); break;
    case 2: status = QStringLiteral("status = 3"); break;
    case 3: status = QStringLiteral("status = 5"); break;
    case 4: status = QStringLiteral("status IN (1, 2)"); break;
    case 5: status = QStringLiteral("status = 2"); break;
    default: return true;
    }
    QList<QStringList> rows;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT count(*), COALESCE(SUM(%3), 0) FROM HOLDINGCHECKENTRY WHERE %1 AND %2")
                       .arg(where, status, Money::PriceValueSql(QStringLiteral("price"), QStringLiteral("currency"))),
                   rows) ||
        rows.isEmpty())
        return false;
    count = rows.first().value(0).toInt();
    if (kind >= 4) {
        Money::Amount amount = 0;
        if (!Money::Read(rows.first().value(1), amount))
            return false;
        value = Money::Text(amount);
    }
    return true;
}

QString GetBookCaption(CSQLConnection* connection, int bookId, bool* ok)
{
    QString caption;
    const bool read = Sql::Scalar(connection,
                                  QStringLiteral("SELECT KSINW_NAZWA || ' (' || RTRIM(COALESCE(KSINW_WYR_LIT, '')) || ')' "
                                                 "FROM KSIEGA_INW WHERE KSINW_ID = %1")
                                      .arg(bookId),
                                  caption);
    if (ok)
        *ok = read;
    if (!read)
        return QString();
    return caption;
}

bool CloseHoldingCheck(CSQLConnection* connection, int holdingCheckId, const CloseFields& f, QString* error)
{
    CatalogTransaction tx(connection);
    if (!tx.Begin()) {
        if (error)
            *error = tx.Error();
        return false;
    }
    // The mark of the open stocktaking first, as every change of a copy takes it before the stocktaking's row
    // (StocktakingScope::HoldAgainstStart): a deletion or withdrawal under way ends before the close and
    // the two never wait for each other in a circle.
    QString held;
    if (!Sql::Exec(connection, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 14 FOR UPDATE"), &held)) {
        tx.Rollback();
        if (error)
            *error = held;
        return false;
    }
    BoundStatement st(connection);
    st.Text(f.endDate)
        .Text(f.startNote)
        .Text(f.endNote)
        .Text(f.committee)
        .Text(f.committeeNotes)
        .Text(f.inspectionBasis)
        .Text(f.attachments)
        .Int(holdingCheckId);
    bool ok = st.Run(QStringLiteral("UPDATE HOLDINGCHECK SET enddate = ?, startnote = ?, endnote = ?, committee = ?, "
                                    "committeenotes = ?, inspectionbasis = ?, attachments = ?, status = 1 "
                                    "WHERE id = ? AND status = 0"));
    QString why = st.Error();
    if (ok && st.RowCount() != 1) {
        ok = false;
        why = QStringLiteral("skontrum nie jest otwarte");
    }
    if (ok) {
        BoundStatement param(connection);
        param.Int(holdingCheckId);
        ok = param.Run(QStringLiteral("UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14 AND PAR_INT = ?"));
        why = param.Error();
    }
    if (ok)
        ok = tx.Commit();
    else
        tx.Rollback();
    if (!ok && error)
        *error = why.isEmpty() ? tx.Error() : why;
    return ok;
}

int CloseLegacy(CSQLConnection* connection, const QString& endDate, const QString& endNote, QStringList* messages)
{
    BoundStatement st(connection);
    st.Text(endDate).Text(endNote);
    QList<QStringList> rows;
    const bool ok = st.Run(QStringLiteral("SELECT vey_skontrum_end(?, ?)"), &rows);
    Pass(messages, st);
    if (!ok || rows.isEmpty())
        return -1;
    return rows.first().value(0).toInt();
}

QString MakePrintedOnText()
{
    return QStringLiteral("Wydruk wykonano programem VEY Lumetra w dniu ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char('.');
}

} // namespace Stocktaking
