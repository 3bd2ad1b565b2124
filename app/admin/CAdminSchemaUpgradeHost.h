#pragma once
// The application's side of the schema upgrade: the maintenance dialogs that some upgrade steps run on the
// main connection (index update, description update, database rebuild). The application installs it with
// SetSchemaUpgradeHost(&AdminSchemaUpgradeHost()) before the version check.

#include "backup/ISchemaUpgradeHost.h"

class CSQLConnection;

class CAdminSchemaUpgradeHost : public ISchemaUpgradeHost {
public:
    int RunIndexRebuildDialog() override;
    int RunDatabaseInitDialog(int mode) override;
    int RunDatabaseRebuild(bool descriptions, bool subjectHeadings, bool formalHeadings, bool holdings) override;
};

CAdminSchemaUpgradeHost& AdminSchemaUpgradeHost();

// The maintenance dialogs, modal, for the start-up's own calls; each gives 1 when its job did all its
// work, 0 when it was cancelled, failed or did not start.
// "Inicjalizacja bazy" on the connection with the expected value (100).
int RunHeadingInitialisationDialog(CSQLConnection& connection, int value);
// "Aktualizacja bazy" in mode 0 (titles) or 1 (series).
int RunDescriptionUpdateDialog(int mode);
// "Aktualizacja indeksów"; 1 when its job did all its work.
int RunIndexUpdateDialog();
