// Builds the template databases the tests clone: one per database kind, from the schema scripts.
#include "db/CSQLConnection.h"
#include "db/SqlScript.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace TestDb;

static bool Build(Kind kind, const QString& sqlDir, const QStringList& scripts)
{
    const QString name = TemplateName(kind);
    QString error;
    AdminExec(QStringLiteral("ALTER DATABASE %1 WITH IS_TEMPLATE false").arg(name));
    DropDatabase(name);
    if (!AdminExec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'pl-PL' "
                                  "LOCALE 'C.UTF-8' TEMPLATE template0")
                       .arg(name),
                   &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    }
    CSQLConnection c;
    c.SetDSN(ConnectionString(name));
    if (!c.Open()) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", qPrintable(name), qPrintable(c.m_lastConnectMessage));
        return false;
    }
    QStringList batches{QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext")};
    if (SqlScript::RunBatches(c, batches, &error) != 1) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    }
    for (const QString& script : scripts) {
        const QString path = sqlDir + QLatin1Char('/') + script;
        if (!QFile::exists(path)) {
            std::printf("%s: %s not present, skipped\n", qPrintable(name), qPrintable(script));
            continue;
        }
        if (!SqlScript::ReadBatches(path, batches, &error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
            return false;
        }
        const int ran = SqlScript::RunBatches(c, batches, &error);
        if (ran != batches.size()) {
            std::fprintf(stderr, "%s: %s failed at %s\n", qPrintable(name), qPrintable(script), qPrintable(error));
            return false;
        }
        std::printf("%s: %s, %d batches\n", qPrintable(name), qPrintable(script), ran);
    }
    c.Close();
    // A template takes no session once made: a copy of it fails while anyone is on it, so a session there,
    // however short, would fail the copies other tests make meanwhile.
    return AdminExec(QStringLiteral("ALTER DATABASE %1 WITH IS_TEMPLATE true ALLOW_CONNECTIONS false").arg(name));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ClusterConfigured()) {
        std::fprintf(stderr, "PGPORT/PGPASSWORD not set: no test cluster\n");
        return 1;
    }
    const QString sqlDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VEY_SOURCE_DIR "/sql");
    // The run's templates (CopyRunTemplate) were made from these and from the code of an earlier build: on a
    // cluster kept from an earlier run they would outlive what made them, so they go with these.
    const QString runTemplates =
        AdminScalar(QStringLiteral("SELECT string_agg(datname, ' ') FROM pg_database WHERE starts_with(datname, 'vey_tpl_run_')"));
    for (const QString& name : runTemplates.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        AdminExec(QStringLiteral("ALTER DATABASE \"%1\" WITH IS_TEMPLATE false").arg(name));
        DropDatabase(name);
    }
    bool ok = Build(Kind::Empty, sqlDir, {});
    ok = Build(Kind::Main, sqlDir, {QStringLiteral("vey2000.sql"), QStringLiteral("vey2000_insert_first.sql")}) && ok;
    ok = Build(Kind::Bank, sqlDir, {QStringLiteral("vey2000_bank.sql"), QStringLiteral("vey2000_bank_insert_first.sql")}) &&
         ok;
    ok = Build(Kind::Repository, sqlDir,
               {QStringLiteral("vey2000_repo.sql"), QStringLiteral("vey2000_repo_insert_first.sql")}) &&
         ok;
    std::printf(ok ? "templates ready\n" : "templates FAILED\n");
    return ok ? 0 : 1;
}
