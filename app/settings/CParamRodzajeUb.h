#pragma once
// "Rodzaje ubytków": the withdrawal kinds of RODZ_UB (withdrawals carry them in UB_RUB_ID).

#include "CParamDictionaryPage.h"

class CParamRodzajeUb : public CParamDictionaryPage {
    Q_OBJECT
public:
    explicit CParamRodzajeUb(CParamHost& host, QWidget* parent = nullptr);
    ~CParamRodzajeUb() override;
};
