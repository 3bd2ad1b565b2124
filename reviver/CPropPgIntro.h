#pragma once
// Welcome page of the setup wizard.

#include "CPropPage.h"

class CPropPgIntro : public CPropPage {
    Q_OBJECT
public:
    explicit CPropPgIntro(CPropShtMain* sheet);
    void OnSetActive() override;
};
