#pragma once
// Choice page of the setup wizard: create new databases (server machine) or connect to existing ones.

#include "CPropPage.h"

class QRadioButton;

class CPropPgChs : public CPropPage {
    Q_OBJECT
public:
    explicit CPropPgChs(CPropShtMain* sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

    bool m_choice = true; // true: create new, false: connect

private:
    QRadioButton* m_create;
    QRadioButton* m_connect;
};
