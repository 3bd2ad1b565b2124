#pragma once
// New-user page of the setup wizard: the program's own login on the create road.

#include "CPropPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CPropPgUsrN : public CPropPage {
    Q_OBJECT
public:
    explicit CPropPgUsrN(CPropShtMain* sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    bool OnQueryCancel() override;

    bool m_emptyPassword = true;

private:
    void ResetLogin();
    void SetEmptyPassword(bool empty);

    QCheckBox* m_loginOption;
    QLineEdit* m_login;
    QRadioButton* m_empty;
    QRadioButton* m_enter;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QLabel* m_confirmLabel;
    QLineEdit* m_confirm;
};
