#include "SetupLogins.h"

#include "db/CDatabaseCheck.h"
#include "db/CSQLQuery.h"
#include "db/DatabaseOwner.h"
#include "db/Logger.h"
#include "db/PasswordVerifier.h"
#include "db/SqlStatement.h"
#include "SetupConnection.h"


namespace {

// The statement as the log may show it.
QString Masked(const QString& sql)
{
    const qsizetype at = sql.indexOf(QLatin1String(" PASSWORD '"));
    if (at < 0)
        return sql;
    const qsizetype end = sql.indexOf(QLatin1Char('\''), at + 11);
    return sql.left(at) + QStringLiteral(" PASSWORD '***'") + (end < 0 ? QString() : sql.mid(end + 1));
}

} // namespace

void SetupLogins::Prepare()
{
    m_statement.m_appName = m_defaults.m_appName;
    m_statement.SetConnection(m_connection);
}

QString SetupLogins::OwnerRoleName(const QString& db)
{
    QString name = db + QStringLiteral("_owner");
    // The server keeps at most 63 bytes of a name.
    while (name.toUtf8().size() > 63)
        name.chop(1);
    return name;
}

QString SetupLogins::PasswordClause(const QString& password)
{
    return PasswordVerifier::Clause(password);
}

bool SetupLogins::RoleExists(const QString& role, bool* failed)
{
    const int rc =
        m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(QuoteSQL(role, true)));
    if (failed)
        *failed = rc != 0;
    return rc == 0 && m_statement.GetValue(0).toInt() > 0;
}

int SetupLogins::DropOldLogins(const QString& db)
{
    Prepare();
    m_statement.Execute(QStringLiteral("DROP ROLE IF EXISTS \"VEYadmin\""));
    // The web-catalogue login is kept: it may serve the catalogue with a password only its server knows.
    if (m_statement.UseDatabase(db) != 0)
        return -1;
    return 0;
}

void SetupLogins::PrepareOpacLogin()
{
    m_opacNote.clear();
    const QString opac = m_defaults.m_opacLogin;
    if (opac.isEmpty())
        return;
    const QString role = QuoteIdentifier(opac);
    const QString password = m_defaults.m_opacPassword;
    const QString clause = password.isEmpty() ? QString() : PasswordClause(password);
    bool failed = false;
    const bool exists = RoleExists(opac, &failed);
    if (failed) {
        m_opacNote = QStringLiteral("Nie udało się sprawdzić loginu '%1'; pozostał bez zmian.").arg(opac);
    } else if (exists && password.isEmpty()) {
        // No password is configured here (a further workstation): the login keeps its own.
        m_opacNote = QStringLiteral("Login '%1' już istnieje i pozostał bez zmian (brak skonfigurowanego hasła).").arg(opac);
    } else if (!password.isEmpty() && clause.isEmpty()) {
        m_opacNote = QStringLiteral("Nie udało się przygotować hasła loginu '%1'; login pozostał bez zmian.").arg(opac);
    } else if (exists) {
        const QString alter = QStringLiteral("ALTER ROLE %1 LOGIN%2").arg(role, clause);
        m_opacNote = m_statement.Execute(alter, Masked(alter)) == 0
                         ? QStringLiteral("Login '%1' już istnieje: nadano mu skonfigurowane hasło.").arg(opac)
                         : QStringLiteral("Nie udało się zmienić hasła loginu '%1'; login pozostał bez zmian.").arg(opac);
    } else {
        const QString create = clause.isEmpty() ? QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role)
                                                : QStringLiteral("CREATE ROLE %1 LOGIN%2").arg(role, clause);
        if (m_statement.Execute(create, Masked(create)) != 0)
            m_opacNote = QStringLiteral("Nie udało się utworzyć loginu '%1'.").arg(opac);
        else if (clause.isEmpty())
            m_opacNote = QStringLiteral("Utworzono login '%1' bez prawa logowania: brak skonfigurowanego hasła.").arg(opac);
        else
            m_opacNote = QStringLiteral("Utworzono login '%1' ze skonfigurowanym hasłem.").arg(opac);
    }
    Logger(m_defaults.m_appName, QStringLiteral("reviver.log")).WriteLine(m_opacNote);
}

int SetupLogins::CreateProgramLogin(const QString& db, const QString& login, const QString& password,
                                    const QString& serverVersion)
{
    Q_UNUSED(serverVersion); // one form of the statements for every server version
    Prepare();

    // The web-catalogue login: made when missing; an existing one keeps its password unless one is
    // configured here.
    PrepareOpacLogin();
    const QString opac = m_defaults.m_opacLogin;

    bool failed = false;
    const bool exists = RoleExists(login, &failed);
    if (failed)
        return -1;
    if (exists) {
        // The login is there: its password is tested by a connection of its own and left unchanged.
        SetupConnection test;
        test.m_appName = m_defaults.m_appName;
        const int rc = m_testDatabase.isEmpty() ? test.Connect(m_defaults.m_mainDsn, login, password)
                                                : test.ConnectTo(m_defaults.m_mainDsn, m_testDatabase, login, password);
        test.Disconnect();
        if (rc == SetupSqlObject::CodeLoginRefused)
            return -2;
        if (rc != 0)
            return -1;
    } else {
        const QString clause = PasswordClause(password);
        if (clause.isEmpty())
            return -1;
        const QString create =
            QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER CREATEDB NOCREATEROLE%2").arg(QuoteIdentifier(login), clause);
        const int rc = m_statement.Execute(create, Masked(create));
        if (rc != 0)
            return rc;
    }

    if (opac.isEmpty())
        return 0;
    if (m_statement.UseDatabase(db) != 0)
        return -1;
    return GrantDatabaseRights(db, opac);
}

int SetupLogins::GrantDbOwner(const QString& db, const QString& login, bool dropTemporaryTables)
{
    Prepare();
    if (m_statement.UseDatabase(db) != 0)
        return -1;
    if (dropTemporaryTables) {
        // Tables the program's statements leave behind.
        const int rc = m_statement.Execute(QStringLiteral(
            "DO $$DECLARE t record; BEGIN FOR t IN SELECT schemaname, tablename FROM pg_tables "
            "WHERE tablename LIKE 'opis_temp_%' LOOP EXECUTE format('DROP TABLE %I.%I', t.schemaname, t.tablename); "
            "END LOOP; END$$"));
        if (rc != 0)
            return -1;
    }
    // The program's login builds the schema its backups are checked against in a database of its own
    // (CREATEDB); it is given no other right on the server. A login made before has it given here.
    if (const int rc = m_statement.Execute(DatabaseOwner::ProgramLoginRightsSql(login)); rc != 0)
        return rc;
    return GrantDatabaseRights(db, login);
}

int SetupLogins::GrantDatabaseRights(const QString& db, const QString& role)
{
    const QString grantee = QuoteIdentifier(role);
    int rc = m_statement.Execute(
        QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE %1 TO %2").arg(QuoteIdentifier(db), grantee));
    if (rc != 0)
        return rc;
    const QString owner = OwnerRoleName(db);
    rc = m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba "
                                          "WHERE d.datname = current_database() AND r.rolname = '%1' "
                                          "AND NOT r.rolcanlogin AND NOT r.rolsuper")
                               .arg(QuoteSQL(owner, true)));
    if (rc != 0)
        return rc;
    bool ownedByRole = m_statement.GetValue(0).toInt() > 0;
    if (!m_defaults.m_opacLogin.isEmpty() && role == m_defaults.m_opacLogin)
        return GrantWebCatalogueRights(role, ownedByRole ? owner : QString());
    if (!ownedByRole)
        ownedByRole = GiveToOwnerRole(db, owner);
    if (ownedByRole) {
        if (role == owner)
            return 0;
        return m_statement.Execute(QStringLiteral("GRANT %1 TO %2").arg(QuoteIdentifier(owner), grantee));
    }
    // A database whose owner cannot be replaced (a server administrator owns it): rights on what is there
    // now. Of the consistency check's functions only the two the backup runs.
    const QStringList grants = {
        QStringLiteral("GRANT USAGE, CREATE ON SCHEMA public TO %1"),
        QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1"),
        QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1"),
    };
    for (const QString& g : grants) {
        rc = m_statement.Execute(g.arg(grantee));
        if (rc != 0)
            return rc;
    }
    // The library's own functions (not those of an extension): the login is named to format() as a text.
    rc = m_statement.Execute(
        QStringLiteral("DO $vey$DECLARE f record; BEGIN FOR f IN SELECT p.oid::pg_catalog.regprocedure AS r FROM pg_catalog.pg_proc p "
                       "WHERE p.pronamespace OPERATOR(pg_catalog.=) 'public'::pg_catalog.regnamespace AND NOT EXISTS "
                       "(SELECT 1 FROM pg_catalog.pg_depend d WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_proc'::pg_catalog.regclass "
                       "AND d.objid OPERATOR(pg_catalog.=) p.oid AND d.deptype OPERATOR(pg_catalog.=) 'e') LOOP "
                       "EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION %s TO %I', f.r, %1); END LOOP; END$vey$")
            .arg(Sql::QuoteLiteral(role)));
    if (rc != 0)
        return rc;
    for (const QString& sql : CDatabaseCheck::PrepareStatements(role)) {
        rc = m_statement.Execute(sql);
        if (rc != 0)
            return rc;
    }
    return 0;
}

bool SetupLogins::GiveToOwnerRole(const QString& db, const QString& owner)
{
    // Only a database owned by a login without the server's rights (as a script run by hand makes it)
    // is handed over; a server administrator's stays as it is.
    QString current;
    if (m_statement.Query(QStringLiteral("SELECT pg_catalog.pg_get_userbyid(datdba) FROM pg_catalog.pg_database "
                                         "WHERE datname OPERATOR(pg_catalog.=) pg_catalog.current_database()")) != 0 ||
        m_statement.ValueCount() != 1)
        return false;
    current = m_statement.GetValue(0);
    if (m_statement.Query(DatabaseOwner::PrivilegedSql(Sql::QuoteLiteral(current))) != 0 ||
        m_statement.GetValue(0) != QLatin1String("0"))
        return false;
    bool failed = false;
    if (!RoleExists(owner, &failed)) {
        if (failed || m_statement.Execute(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(QuoteIdentifier(owner))) != 0)
            return false;
    }
    if (m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) '%1' "
                                         "AND NOT rolcanlogin")
                              .arg(QuoteSQL(owner, true))) != 0)
        return false;
    const bool ownerLogsIn = m_statement.GetValue(0) != QLatin1String("1");
    if (ownerLogsIn || m_statement.Query(DatabaseOwner::PrivilegedSql(Sql::QuoteLiteral(owner))) != 0 ||
        m_statement.GetValue(0) != QLatin1String("0")) {
        // A role that may log in (or reach the server's rights) is nobody's owner role: whoever logs in with
        // it would own the library.
        Logger(m_defaults.m_appName, QStringLiteral("reviver.log"))
            .WriteLine(QStringLiteral("Baza '%1' nie została przekazana roli '%2': rola ta może się logować albo ma uprawnienia "
                                      "administratora serwera. Baza należy nadal do loginu '%3'.")
                           .arg(db, owner, current));
        return false;
    }
    // Everything the login owns in this database goes to the owner role, in one statement; the login's
    // other databases and tablespaces stay its own. The login becomes a member, so that it goes on as before.
    const QString from = Sql::QuoteLiteral(current);
    const QString to = Sql::QuoteLiteral(owner);
    if (m_statement.Execute(
            QStringLiteral("DO $vey$DECLARE d record; dbs pg_catalog.name[]; spaces pg_catalog.name[]; BEGIN "
                           "dbs := ARRAY(SELECT datname FROM pg_catalog.pg_database WHERE datdba OPERATOR(pg_catalog.=) (SELECT oid FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) %1) "
                           "AND datname OPERATOR(pg_catalog.<>) pg_catalog.current_database()); "
                           "spaces := ARRAY(SELECT spcname FROM pg_catalog.pg_tablespace WHERE spcowner OPERATOR(pg_catalog.=) (SELECT oid FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) %1)); "
                           "EXECUTE pg_catalog.format('REASSIGN OWNED BY %I TO %I', %1, %2); "
                           "FOR d IN SELECT pg_catalog.unnest(dbs) AS n LOOP "
                           "EXECUTE pg_catalog.format('ALTER DATABASE %I OWNER TO %I', d.n, %1); END LOOP; "
                           "FOR d IN SELECT pg_catalog.unnest(spaces) AS n LOOP "
                           "EXECUTE pg_catalog.format('ALTER TABLESPACE %I OWNER TO %I', d.n, %1); END LOOP; "
                           "EXECUTE pg_catalog.format('GRANT %I TO %I', %2, %1); END$vey$")
                .arg(from, to)) != 0)
        return false;
    // The rights of a new database: only the roles given the right may connect to it.
    if (m_statement.Execute(DatabaseOwner::NewDatabaseRightsSql(db)) != 0)
        return false;
    for (const QString& sql : CDatabaseCheck::PrepareStatements(owner))
        if (m_statement.Execute(sql) != 0)
            return false;
    Logger(m_defaults.m_appName, QStringLiteral("reviver.log"))
        .WriteLine(QStringLiteral("Baza '%1' należała do loginu '%2'; przekazano ją roli '%3', której członkiem został ten login.")
                       .arg(db, current, owner));
    return true;
}

int SetupLogins::GrantWebCatalogueRights(const QString& role, const QString& owner)
{
    // A login set up before was a member of the owner role: it is no longer.
    QStringList sqls;
    if (!owner.isEmpty())
        sqls << QStringLiteral("REVOKE %1 FROM %2").arg(QuoteIdentifier(owner), QuoteIdentifier(role));
    sqls << DatabaseOwner::WebCatalogueGrants(role);
    for (const QString& sql : std::as_const(sqls)) {
        const int rc = m_statement.Execute(sql);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int SetupLogins::IsServerRoleMember(const QString& role, const QString& login)
{
    Prepare();
    if (role.compare(QLatin1String("sysadmin"), Qt::CaseInsensitive) != 0)
        return -1;
    if (m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolsuper AND rolname = '%1'")
                              .arg(QuoteSQL(login, true))) != 0)
        return -1;
    return m_statement.GetValue(0).toInt() > 0 ? 2 : 1;
}
