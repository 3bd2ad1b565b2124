#include "CCatalogueModule.h"

#include "db/Logger.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The statement and stocktaking procedures have one source: the schema script of a new database (sql/vey2000.sql,
// built into the library). A step installs exactly the text a new database gets, as CREATE OR REPLACE.
QString ScriptFunction(const QString& name)
{
    static const QString script = [] {
        QFile f(QStringLiteral(":/upgrade-schema/vey2000.sql"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    const QRegularExpression head(QStringLiteral("^CREATE FUNCTION %1\\(").arg(QRegularExpression::escape(name)),
                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = head.match(script);
    if (!m.hasMatch())
        return QString();
    // The body is dollar-quoted; the statement ends with the line "$$;".
    const qsizetype end = script.indexOf(QLatin1String("\n$$;"), m.capturedStart());
    if (end < 0)
        return QString();
    const QString text = script.mid(m.capturedStart(), end + 3 - m.capturedStart());
    return QStringLiteral("CREATE OR REPLACE") + text.mid(int(qstrlen("CREATE")));
}

} // namespace

QStringList CCatalogueModule::ProcedureNames()
{
    return {QStringLiteral("vey_zestawienie_zrodlo_ok"),  QStringLiteral("vey_zestawienie_add_all"),
            QStringLiteral("vey_zestawienie_add_all_check"), QStringLiteral("vey_zestawienie_remove_all"),
            QStringLiteral("vey_zestawienie_remove_all_check"),
            QStringLiteral("vey_skontrum_init"),          QStringLiteral("vey_skontrum_end"),
            QStringLiteral("vey_skontrum_unend"),         QStringLiteral("vey_skontrum_del"),
            QStringLiteral("vey_skontrum_inwdel")};
}

QString CCatalogueModule::ProcedureSql(const QString& name)
{
    if (name.startsWith(QLatin1String("vey_zestawienie_")) || name.startsWith(QLatin1String("vey_skontrum_")) ||
        name.startsWith(QLatin1String("vey_holdingcheck_")))
        return ScriptFunction(name);
    return QString();
}

static QString DropProcedure(const QString& name)
{
    return QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(name);
}

int CCatalogueModule::Upgrade101to102()
{
    // Part of the step's transaction where the step has one (its version is written in it): its own
    // transaction only where it runs alone.
    const bool own = !m_pConnection || !m_pConnection->InTransaction();
    if (!BeginTrans())
        return -1;
    const QStringList statements{
        ProcedureSql(QStringLiteral("vey_zestawienie_zrodlo_ok")),
        DropProcedure(QStringLiteral("vey_zestawienie_add_all")),
        ProcedureSql(QStringLiteral("vey_zestawienie_add_all")),
        DropProcedure(QStringLiteral("vey_zestawienie_add_all_check")),
        ProcedureSql(QStringLiteral("vey_zestawienie_add_all_check")),
        QStringLiteral("DROP TABLE IF EXISTS OPIS_TEMP"),
        QStringLiteral("CREATE TABLE OPIS_TEMP (OPIS_ID integer NOT NULL)"),
        QStringLiteral("CREATE UNIQUE INDEX IX_ID_TEMP ON OPIS_TEMP (OPIS_ID)"),
    };
    for (int i = 0; i < statements.size(); ++i) {
        if (ExecuteStatement(statements[i]) < 0) {
            RollbackTrans();
            return -(i + 1);
        }
    }
    // A commit that fails undoes the whole step so far: the step must not go on to its version.
    if (own && !CommitTrans()) {
        RollbackTrans();
        return -int(statements.size() + 1);
    }
    return 1;
}

int CCatalogueModule::Upgrade102to103()
{
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    for (const QString& name : ProcedureNames()) {
        int rc = ExecuteStatement(DropProcedure(name));
        if (rc >= 0)
            rc = ExecuteStatement(ProcedureSql(name));
        if (rc < 0) {
            log.WriteLine(QStringLiteral("Katalog:: zmiana wersji 102->103 nie powiodła się. Kod błędu: %1.").arg(rc));
            return rc;
        }
    }
    return 1;
}
