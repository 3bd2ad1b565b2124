#pragma once
// "Sposoby nabycia": the ways of acquisition of SPOS_NAB (book copies carry them in ZKS_SPN_ID).

#include "CParamDictionaryPage.h"

class CParamSposobyNab : public CParamDictionaryPage {
    Q_OBJECT
public:
    explicit CParamSposobyNab(CParamHost& host, QWidget* parent = nullptr);
    ~CParamSposobyNab() override;
};
