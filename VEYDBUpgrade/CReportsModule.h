#pragma once
// Circulation-reports module: the step 1.00 to 1.01 (the report views RAPZAL1 and RAPZAL2).

#include "CUpgradeModule.h"

class CReportsModule : public CUpgradeModule {
public:
    using CUpgradeModule::CUpgradeModule;

    // The first negative statement result, or 1.
    int Upgrade100to101();

    static QString Rapzal1Sql();
    static QString Rapzal2Sql();
};
