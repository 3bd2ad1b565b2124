#include "CSchemaUpgrade.h"

#include "AppPaths.h"
#include "CSQLQuery.h"
#include "ISchemaUpgradeHost.h"
#include "Logger.h"
#include "VeyMessageBox.h"

#include <QDir>

namespace SchemaUpgrade {

const char* const kNationalLibraryEndpoint107 = "alpha.bn.org.pl";
const char* const kNationalLibraryEndpoint219 = "z3950.bn.org.pl";
const char* const kNationalLibraryEndpoint224 = "eu02.alma.exlibrisgroup.com";
const char* const kNationalLibraryEndpoint226 = "eu03.alma.exlibrisgroup.com";
const char* const kOrpegEndpoint = "0.0.0.0";
const char* const kNoHost = "0.0.0.0";

QString ProgramFolder()
{
    const QString moved = qEnvironmentVariable("VEY_PROGRAM_DIR");
    return moved.isEmpty() ? VeyPaths::ProgramFolder() : QDir::cleanPath(moved);
}

QString LibraryPath()
{
    return ProgramFolder() + QStringLiteral("/libVEYDBUpgrade.so");
}

} // namespace SchemaUpgrade

int UpgradeDatabaseSchema(int& version, int& transactionOpen, CSQLQuery& query, int startedAt103, Logger& logger)
{
    transactionOpen = 0;
    if (version < 200) {
        const int rc = UpgradeSchemaTo200(version, query, startedAt103, logger);
        if (rc != 1)
            return rc;
    }
    if (version / 10 == 20) {
        const int rc = UpgradeSchema20x(version, query, logger);
        if (rc != 1)
            return rc;
    }
    if (version / 10 == 21) {
        const int rc = UpgradeSchema21x(version, transactionOpen, query, logger);
        if (rc != 1)
            return rc;
    }
    if (version >= 220)
        return UpgradeSchema22x(version, transactionOpen, query, logger);
    return 1;
}

int RebuildIndexesAfterUpgrade(CSQLQuery& query)
{
    query.Execute(QStringLiteral("TRUNCATE TABLE OPACUSR"));
    query.Close();
    SchemaUpgradeHost().RunIndexRebuildDialog();
    return 1;
}

bool CheckDbFinishMarker(CSQLQuery& query, Logger& logger)
{
    int count = 0;
    if (!query.ExecScalarInt(count, QStringLiteral("SELECT count(*) FROM INFORMATION_SCHEMA.VIEWS "
                                                   "WHERE lower(TABLE_NAME) = 'znacznik_konca'"))) {
        logger.WriteLine(QStringLiteral("CheckDbFinishMarker: fail to read count."));
        return false;
    }
    if (count < 1) {
        logger.WriteLine(QStringLiteral("CheckDbFinishMarker: Objects are missing. DB is broken! Baza zepsuta. "
                                        "Skontaktuj sie z serwisem VEY."));
        return false;
    }
    return true;
}

void RollbackSchemaUpgradeStep(CSQLQuery& query, int& transactionOpen)
{
    if (CSQLConnection* c = query.GetConnection())
        c->RollbackTrans();
    transactionOpen = 0;
}

namespace {

// 227 -> "2.27": a point after the first digit.
QString DatabaseVersionText(int version)
{
    const QString digits = QString::number(version);
    return digits.left(1) + QLatin1Char('.') + digits.mid(1);
}

// 1600 -> "16.00", 650 -> "6.50": a point after the first character when it is a digit from 3 to 9, else
// after the second.
QString ProgramVersionText(int number)
{
    const QString digits = QString::number(number);
    const QChar first = digits.at(0);
    const int at = first >= QLatin1Char('3') && first <= QLatin1Char('9') ? 1 : 2;
    return digits.left(at) + QLatin1Char('.') + digits.mid(at);
}

} // namespace

int ReportSchemaUpgradeOutcome(int version, int& transactionOpen, int result, CSQLQuery& query, bool serverMachine,
                               Logger& logger)
{
    if (version == SchemaUpgrade::kCurrentVersion) {
        if (CheckDbFinishMarker(query, logger))
            return 1;
        VeyMessageBox(QStringLiteral("Wykryto błędy w schemacie bazy danych. Nie można uruchomić programu. (db: %1)").arg(version),
                      Vey::MB_OK);
        return -2;
    }
    QString text;
    if (version > SchemaUpgrade::kCurrentVersion) {
        text = QStringLiteral("Wersja bazy %1 nie jest obsługiwana przez program w wersji %2")
                   .arg(DatabaseVersionText(version), ProgramVersionText(SchemaUpgrade::kProgramVersion));
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
    } else {
        if (transactionOpen == 1)
            RollbackSchemaUpgradeStep(query, transactionOpen);
        if (serverMachine)
            text = QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod %1 ; %2)").arg(version).arg(result);
        else
            text = QStringLiteral("Program nie może aktualizować bazy zdalnie!\r\nProszę o przeprowadzenie aktualizacji bazy "
                                  "na serwerze (aktualizacja się odbędzie podczas pierwszego uruchomienia programu na serwerze)");
        VeyMessageBox(text, Vey::MB_OK);
    }
    logger.WriteLine(text);
    return -2;
}
