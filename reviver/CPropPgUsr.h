#pragma once
// Login page of the setup wizard: a server administrator on the create road, a user of the databases
// on the connect road.

#include "CPropPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CPropPgUsr : public CPropPage {
    Q_OBJECT
public:
    explicit CPropPgUsr(CPropShtMain* sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnQueryCancel() override;

    bool m_emptyPassword = true;

private:
    QString RoadSubtitle() const;
    void ResetLogin();
    void SetEmptyPassword(bool empty);

    QCheckBox* m_loginOption;
    QLineEdit* m_login;
    QRadioButton* m_empty;
    QRadioButton* m_enter;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
};
