/*
 * Runs the SQL of the upgrade steps and completions on one connection, logging failures and
 * keeping the caller's transaction flag current. A caller opens the transaction with Begin, sends
 * statements through Exec or the helpers built on it, and ends with Commit, or with Rollback after
 * any false result. Reads go through Rows and Scalar, which report failure in a separate flag
 * because an empty result can be a valid answer. The helpers that add keys look at the catalogue
 * first, so a repeated run passes over what is already there. Failure texts also reach the
 * innermost UpgradeFailureNote of the thread, where code further out can pick them up.
 */
#include "CSchemaStepRunner.h"

#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "SchemaObjects.h"
#include "UpgradeLock.h"
#include "db/SqlStatement.h"

namespace {
// One pointer per thread, so upgrades on different threads do not write into each other's notes.
// Null means that nobody is collecting, and Note then does nothing.
thread_local UpgradeFailureNote* t_failureNote = nullptr;
} // namespace

// Notes nest: the new one remembers the one that was current and takes its place. They must
// therefore be destroyed in the reverse order of their creation, as local objects are; otherwise
// the pointer could be set back to a note that no longer exists.
UpgradeFailureNote::UpgradeFailureNote() : m_previous(t_failureNote)
{
    t_failureNote = this;
}

UpgradeFailureNote::~UpgradeFailureNote()
{
    t_failureNote = m_previous;
}

// Only the innermost note receives the text, and a later failure replaces an earlier one, so the
// note holds the last failure reported while it was current.
void UpgradeFailureNote::Note(const QString& serverMessage)
{
    if (t_failureNote)
        t_failureNote->m_text = QStringLiteral("Polecenie aktualizacji bazy nie powiodło się: ") + Sql::ServerReason(serverMessage);
}

// Query, logger and flag are held by reference and must outlive the runner. The caller's own
// variable changes with Begin, Commit and Rollback, so it can tell whether a transaction is still
// open.
CSchemaStepRunner::CSchemaStepRunner(CSQLQuery& query, Logger& log, int& transactionOpen)
    : m_query(query)
    , m_log(log)
    , m_transactionOpen(transactionOpen)
{
}

bool CSchemaStepRunner::Exec(const QString& sql)
{
    // The server takes an empty text for a statement that ran: a text that could not be made (an object
    // missing from the built-in script) must fail its step.
    if (sql.trimmed().isEmpty()) {
        m_lastError = QStringLiteral("brak tekstu polecenia");
        m_log.WriteLine(QStringLiteral("[Upgrade] Polecenie bez tekstu: brak obiektu w skrypcie schematu"));
        UpgradeFailureNote::Note(QStringLiteral("brak obiektu w skrypcie schematu"));
        return false;
    }
    const bool ok = m_query.Execute(sql);
    if (!ok) {
        // The message is taken before the query is closed below, and kept for the log, the note
        // and m_lastError alike.
        m_lastError = m_query.GetErrorText();
        // Both texts go into a single arg call: with chained calls, a %2 inside the statement
        // itself would be taken for the placeholder of the message.
        m_log.WriteLine(QStringLiteral("[Upgrade] Polecenie nie powiodło się: %1\n%2").arg(sql, m_lastError));
        UpgradeFailureNote::Note(m_lastError);
    }
    m_query.Close();
    return ok;
}

// Nothing is returned, so a failure shows only in the log and the step goes on. Use Exec where
// later statements depend on this one.
void CSchemaStepRunner::ExecUntested(const QString& sql)
{
    // Under its own savepoint, so that a failure leaves the step's transaction as it was.
    ExecPassOver(sql);
}

// True means that the server was asked, not that the statement took effect: a statement that
// failed inside the block is logged and still gives true. False is left for a helper function that
// could not be created or called.
bool CSchemaStepRunner::ExecPassOver(const QString& sql)
{
    // The statement runs in a block with its own exception handler: the server sets a savepoint before
    // it and goes back to that savepoint when the statement fails, whatever the driver does around each
    // statement, and hands back its message. The rest of the step's transaction stays.
    if (!Exec(QStringLiteral("CREATE OR REPLACE FUNCTION pg_temp.vey_pass_over(statement text) RETURNS text\n"
                             "LANGUAGE plpgsql AS $$\n"
                             "BEGIN\n"
                             "    EXECUTE statement;\n"
                             "    RETURN NULL;\n"
                             "EXCEPTION WHEN OTHERS THEN\n"
                             "    RETURN SQLSTATE || ': ' || SQLERRM;\n"
                             "END\n"
                             "$$")))
        return false;
    bool ok = false;
    bool noRow = false;
    // The function returns NULL when the statement ran and "SQLSTATE: message" when it did not, so
    // an empty text below counts as success. A missing row is neither answer and fails the call.
    const QString error = Scalar(QStringLiteral("SELECT pg_temp.vey_pass_over('%1')").arg(QuoteSQL(sql, true)), &ok, &noRow);
    if (!ok || noRow)
        return false;
    if (!error.isEmpty())
        m_log.WriteLine(QStringLiteral("[Upgrade] Pominięto polecenie, którego dane bazy nie pozwalają wykonać: %1\n%2").arg(sql, error));
    return true;
}

// Reads through the connection and collects the rows in a list, leaving m_query alone. Callers
// need ok to tell a failed query from one that found nothing.
QList<QStringList> CSchemaStepRunner::Rows(const QString& sql, bool* ok)
{
    QList<QStringList> rows;
    QString error;
    const bool opened = Sql::Rows(m_query.GetConnection(), sql, rows, &error);
    if (ok)
        *ok = opened;
    if (!opened) {
        m_lastError = error;
        m_log.WriteLine(QStringLiteral("[Upgrade] Polecenie nie powiodło się: %1\n%2").arg(sql, m_lastError));
        UpgradeFailureNote::Note(m_lastError);
    }
    return rows;
}

// Gives the first column of the first row as text. No row and an empty value both come back as an
// empty string; noRow tells them apart, but it is also set when a failed query gave no rows, so
// look at ok first.
QString CSchemaStepRunner::Scalar(const QString& sql, bool* ok, bool* noRow)
{
    bool opened = false;
    const QList<QStringList> rows = Rows(sql, &opened);
    if (ok)
        *ok = opened;
    if (noRow)
        *noRow = rows.isEmpty();
    return rows.isEmpty() ? QString() : rows.first().value(0);
}

bool CSchemaStepRunner::Begin()
{
    CSQLConnection* c = m_query.GetConnection();
    if (!c || !c->BeginTrans()) {
        m_log.WriteLine(QStringLiteral("[Upgrade] BEGIN TRAN VEY_DB_UPDATE nie powiodło się"));
        return false;
    }
    // Set only once the transaction has really begun; after a failed Begin the flag keeps its
    // value and there is nothing to roll back.
    m_transactionOpen = 1;
    return true;
}

bool CSchemaStepRunner::Commit()
{
    CSQLConnection* c = m_query.GetConnection();
    // Every part of a step or a completion commits only while the upgrade still holds the library's lock
    // (its session may have been ended meanwhile): an upgrade that took the lock since is running them.
    QString why;
    if (c && !UpgradeLock::HeldFor(c, &why)) {
        m_lastError = why;
        m_log.WriteLine(QStringLiteral("[Upgrade] Aktualizacja bazy utraciła blokadę aktualizacji: zmiany nie zostały zapisane, "
                                       "aktualizacja przerwana. %1")
                            .arg(why));
        // The transaction is still open here and the flag still 1: the caller has to call
        // Rollback, as it does after a failed CommitTrans.
        return false;
    }
    if (!c || !c->CommitTrans()) {
        m_log.WriteLine(QStringLiteral("[Upgrade] COMMIT TRAN VEY_DB_UPDATE nie powiodło się"));
        return false;
    }
    m_transactionOpen = 0;
    return true;
}

void CSchemaStepRunner::Rollback()
{
    if (CSQLConnection* c = m_query.GetConnection())
        c->RollbackTrans();
    // Cleared even without a connection, so the caller does not go on treating the transaction as
    // open.
    m_transactionOpen = 0;
}

// Belongs inside the step's transaction: on a false result the version row may already be updated,
// and only a rollback takes it back.
bool CSchemaStepRunner::WriteVersion(int version)
{
    if (!Exec(QStringLiteral("update param set par_int = %1 where par_id = 11").arg(version)))
        return false;
    // The step commits only while the upgrade still holds the library's lock (its session may have been
    // ended meanwhile). Checked once the version row is written: an upgrade that takes the lock after this
    // waits for this step's end before it reads the version (UpgradeLock::AwaitEarlierSteps).
    QString why;
    if (!UpgradeLock::HeldFor(m_query.GetConnection(), &why)) {
        m_lastError = why;
        m_log.WriteLine(QStringLiteral("[Upgrade] Aktualizacja bazy utraciła blokadę aktualizacji: krok do wersji %1 nie został "
                                       "zapisany, aktualizacja przerwana. %2")
                            .arg(QString::number(version), why));
        return false;
    }
    return true;
}

bool CSchemaStepRunner::WriteProgramVersion(int number)
{
    return Exec(QStringLiteral("update param set par_int = %1 where par_id = 12").arg(number));
}

// Changes only the text column of the row; the number in par_int stays as it was.
bool CSchemaStepRunner::WriteProgramSubVersion8()
{
    return Exec(QStringLiteral("update param set par_chr = '") + QStringLiteral("8") + QStringLiteral("' where par_id = 12"));
}

bool CSchemaStepRunner::WriteProgramVersion(int number, char subVersion)
{
    return Exec(QStringLiteral("update param set par_int = %1, par_chr = '%2' where par_id = 12").arg(QString::number(number), QString(QLatin1Char(subVersion))));
}

// Brings type and nullability to the wanted state and touches only what differs. A failure halfway
// may leave views dropped, so the caller must run this in a transaction and roll back on false.
bool CSchemaStepRunner::AlterColumn(const QString& table, const QString& column, const QString& type, bool notNull)
{
    bool ok = false;
    const QList<QStringList> cur = Rows(QStringLiteral("SELECT format_type(a.atttypid, a.atttypmod), a.attnotnull, a.attnum "
                                                       "FROM pg_attribute a WHERE a.attrelid = %1::regclass "
                                                       "AND a.attname = lower(%2) AND NOT a.attisdropped")
                                            .arg(Sql::QuoteLiteral(table), Sql::QuoteLiteral(column)),
                                        &ok);
    if (!ok || cur.isEmpty()) {
        m_log.WriteLine(QStringLiteral("[Upgrade] Brak kolumny %1.%2").arg(table, column));
        return false;
    }
    const QString alter = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 ").arg(table, column);
    // The type must be spelled as format_type prints it. For a column of character varying(50),
    // asking for "varchar(50)" counts as a difference, and the views are dropped and the column
    // altered for nothing.
    if (cur[0][0].compare(type, Qt::CaseInsensitive) != 0) {
        // Views that read the column (and views over them) are put back exactly as they were.
        const QList<QStringList> views = Rows(
            QStringLiteral("SELECT * FROM (WITH RECURSIVE dep(oid, depth) AS ("
                           " SELECT DISTINCT r.ev_class, 1 FROM pg_depend d JOIN pg_rewrite r ON r.oid = d.objid"
                           "  WHERE d.classid = 'pg_rewrite'::regclass AND d.refclassid = 'pg_class'::regclass"
                           "    AND d.refobjid = %1::regclass AND d.refobjsubid = %2 AND r.ev_class <> d.refobjid"
                           " UNION"
                           " SELECT r.ev_class, dep.depth + 1 FROM dep"
                           "   JOIN pg_depend d ON d.refobjid = dep.oid AND d.classid = 'pg_rewrite'::regclass"
                           "    AND d.refclassid = 'pg_class'::regclass"
                           "   JOIN pg_rewrite r ON r.oid = d.objid"
                           "  WHERE r.ev_class <> dep.oid AND dep.depth < 32)"
                           " SELECT c.relname, max(dep.depth), pg_get_viewdef(c.oid) FROM dep JOIN pg_class c ON c.oid = dep.oid"
                           "  GROUP BY c.oid, c.relname) AS views ORDER BY 2, 1")
                .arg(Sql::QuoteLiteral(table), cur[0][2]),
            &ok);
        // The list runs from the shallowest view to the deepest. If A reads the column and B reads
        // both the column and A, B has depths 1 and 2 and max gives 2: the loop below, going
        // backwards, drops B before A.
        if (!ok)
            return false;
        // The names come from the catalogue as stored: quoted, so that any name the database holds is
        // that view and no other text.
        for (int i = int(views.size()) - 1; i >= 0; --i)
            if (!Exec(QStringLiteral("DROP VIEW IF EXISTS %1 CASCADE").arg(QuoteIdentifier(views[i][0]))))
                return false;
        // PostgreSQL refuses to change the type of a column that a view uses, so this has to wait
        // until the views are gone.
        if (!Exec(alter + QStringLiteral("TYPE ") + type))
            return false;
        // Forward order this time: a view over another view can be created only after the one it
        // reads.
        for (const QStringList& v : views)
            if (!Exec(QStringLiteral("CREATE VIEW %1 AS %2").arg(QuoteIdentifier(v[0]), v[2])))
                return false;
    }
    // The boolean may arrive as "1", "t" or "true", and all three are accepted.
    const bool isNotNull = cur[0][1] == QLatin1String("1") || cur[0][1].startsWith(QLatin1Char('t'), Qt::CaseInsensitive);
    if (isNotNull != notNull)
        return Exec(alter + (notNull ? QStringLiteral("SET NOT NULL") : QStringLiteral("DROP NOT NULL")));
    return true;
}

// The definition starts with the column's name. A column that already exists is left as it is,
// even if its type or default differs from the definition.
bool CSchemaStepRunner::AddColumn(const QString& table, const QString& definition)
{
    return Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2").arg(table, definition));
}

// A failed query also gives false, so ok must be checked before false is read as "no key". A table
// that does not exist makes the regclass cast fail and ends up there.
bool CSchemaStepRunner::HasPrimaryKey(const QString& table, bool* ok)
{
    return Scalar(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conrelid = %1::regclass AND contype = 'p'").arg(Sql::QuoteLiteral(table)), ok)
               .toInt() > 0;
}

// The name is lowered because PostgreSQL stores unquoted names in lower case: IX_A is found as
// ix_a.
bool CSchemaStepRunner::ConstraintExists(const QString& name, bool* ok)
{
    return Scalar(QStringLiteral("SELECT count(*) FROM pg_constraint c JOIN pg_namespace n ON n.oid = c.connamespace "
                                 "WHERE n.nspname = current_schema() AND c.conname = lower(%1)")
                      .arg(Sql::QuoteLiteral(name)),
                  ok)
               .toInt() > 0;
}

bool CSchemaStepRunner::AddPrimaryKey(const QString& table, const QString& name, const QString& column, bool passOver)
{
    bool ok = false;
    const bool has = HasPrimaryKey(table, &ok);
    if (!ok)
        return false;
    // Any primary key will do, whatever its name or column, since a table can have only one.
    if (has)
        return true;
    const QString sql = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY (%3)").arg(table, name, column);
    return passOver ? ExecPassOver(sql) : Exec(sql);
}

bool CSchemaStepRunner::AddForeignKey(const QString& table, const QString& name, const QString& column,
                                      const QString& refTable, const QString& refColumn, bool passOver)
{
    bool ok = false;
    const bool has = ConstraintExists(name, &ok);
    if (!ok)
        return false;
    // The constraint is recognised by its name alone; its table and columns are not compared, so a
    // changed definition needs a new name or a drop first.
    if (has)
        return true;
    const QString sql = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4 (%5)")
                            .arg(table, name, column, refTable, refColumn);
    return passOver ? ExecPassOver(sql) : Exec(sql);
}

// The drop has no CASCADE, so it fails while another view still reads this one. If the creation
// fails, the old view is already dropped and the caller must roll back.
bool CSchemaStepRunner::ReplaceView(const QString& name, const QString& createSql)
{
    return Exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(name)) && Exec(createSql);
}

bool CSchemaStepRunner::ReplaceTrigger(const QString& name)
{
    const QString table = SchemaObjects::TriggerTable(name);
    // The trigger goes first and comes back last, because it refers to the function. The function
    // is found under the trigger's name, and its text must begin with CREATE: the first six
    // characters are cut off, so "CREATE FUNCTION f" becomes "CREATE OR REPLACE FUNCTION f".
    return Exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table)) &&
           Exec(QStringLiteral("CREATE OR REPLACE") + SchemaObjects::Function(name).mid(int(qstrlen("CREATE")))) &&
           Exec(SchemaObjects::Trigger(name));
}

// Dropping first allows a different return type, which CREATE OR REPLACE would refuse. The drop
// fails while a trigger still uses the function; ReplaceTrigger handles that case.
bool CSchemaStepRunner::ReplaceFunction(const QString& name, const QString& createSql)
{
    return Exec(QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(name)) && Exec(createSql);
}

void CSchemaStepRunner::Log(const QString& line)
{
    m_log.WriteLine(line);
}
