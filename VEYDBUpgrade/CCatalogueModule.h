#pragma once
// Catalogue module: the statement procedures and the work table OPIS_TEMP (part of the step 1.01 to 1.02),
// and the statement and stocktaking procedures of the step 1.02 to 1.03.

#include "CUpgradeModule.h"

class CCatalogueModule : public CUpgradeModule {
public:
    using CUpgradeModule::CUpgradeModule;

    // Runs in the connection's transaction and ends it: commits and returns 1, or rolls back and returns
    // -n when the n-th of its eight statements failed.
    int Upgrade101to102();

    // Drops and creates the ten procedures; the first negative statement result, or 1.
    int Upgrade102to103();

    // CREATE FUNCTION texts of the procedures this library installs; the statement procedures come from
    // the schema script of a new database, as CREATE OR REPLACE.
    static QString ProcedureSql(const QString& name);
    static QStringList ProcedureNames();
};
