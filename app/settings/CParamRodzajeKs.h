#pragma once
// "Rodzaje książek": the book kinds of RODZ_KS (descriptions carry them in OPIS_RKS_ID); "Lektury" is fixed.

#include "CParamDictionaryPage.h"

class CParamRodzajeKs : public CParamDictionaryPage {
    Q_OBJECT
public:
    explicit CParamRodzajeKs(CParamHost& host, QWidget* parent = nullptr);
    ~CParamRodzajeKs() override;
};
