#pragma once
// Acquisition module: the unique name indexes of the inventory books and the two acquisition
// dictionaries (part of the step 1.01 to 1.02).

#include "CUpgradeModule.h"

class CAcquisitionModule : public CUpgradeModule {
public:
    using CUpgradeModule::CUpgradeModule;

    // True when every index exists afterwards; the first failure ends the part.
    bool Upgrade101to102();
};
