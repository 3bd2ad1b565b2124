#pragma once
// The neighbouring services of the start-up checks as a test sets them: each call is recorded, the schema
// upgrade and the backup wizard answer as told, everything else does what the default services do.

#include "db/CSQLQuery.h"
#include "app/startup/IStartupServices.h"

#include <QStringList>

class CheckServicesStub : public IStartupServices {
public:
    CheckServicesStub() { SetStartupServices(this); }
    ~CheckServicesStub() override { SetStartupServices(nullptr); }

    QStringList calls;
    bool upgradeWorks = false;   // the driver takes the database to 227
    int upgradeFailure = 5;      // its result when it does not
    bool backupWorks = false;
    CArchiveParams lastParams;
    QString lastDate;

    int UpgradeDatabaseSchema(int& version, int& transactionOpen, CSQLQuery& query, CProgramSettings&, bool startedAt103,
                              bool, Logger&) override
    {
        calls << QStringLiteral("upgrade %1%2").arg(QString::number(version), startedAt103 ? QStringLiteral(" from 1.03") : QString());
        transactionOpen = 0;
        if (version > 227)
            return -1;
        if (version == 227)
            return 1;
        if (!upgradeWorks)
            return upgradeFailure;
        const bool stored = query.Execute(QStringLiteral("UPDATE PARAM SET PAR_INT = 227 WHERE PAR_ID = 11"));
        query.Close();
        if (!stored)
            return -1;
        version = 227;
        return 1;
    }
    bool RunBackup(CArchiveParams& params, QWidget*) override
    {
        calls << QStringLiteral("backup");
        lastParams = params;
        return backupWorks;
    }
    bool archiveWorks = true; // the quick archive's outcome
    QString RunQuickArchive(const CArchiveParams& params, bool& succeeded) override
    {
        calls << QStringLiteral("quick archive");
        lastParams = params;
        succeeded = archiveWorks;
        return archiveWorks ? QStringLiteral("Archiwum zapisane.") : QStringLiteral("Archiwizacja nie powiodła się.");
    }
    QString DeleteOldQuickArchives(const CArchiveParams& params, const QString& date, bool& succeeded) override
    {
        calls << QStringLiteral("delete archives");
        succeeded = true;
        lastParams = params;
        lastDate = date;
        return QStringLiteral("Usunięto plików: 3");
    }
    void RunArchiveReminder() override { calls << QStringLiteral("reminder"); }
    int headingsResult = 1;      // the heading initialisation's outcome (1 done)
    int descriptionsResult = 1;  // the description update's outcome (1 done)
    int RunHeadingInitialisation(CSQLConnection&, int value) override
    {
        calls << QStringLiteral("headings %1").arg(value);
        return headingsResult;
    }
    int RunDescriptionUpdate(int mode) override
    {
        calls << QStringLiteral("descriptions %1").arg(mode);
        return descriptionsResult;
    }
    void RunDatabaseRestore() override { calls << QStringLiteral("restore"); }
};
