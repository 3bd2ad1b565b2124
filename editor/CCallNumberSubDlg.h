#pragma once
// The field page "Adnotacja i sygnatura" of card-catalogue descriptions.

#include "COpisSubDlg.h"

class CVEYEdit;

class CCallNumberSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CCallNumberSubDlg();

    CVEYEdit* m_annotation = nullptr; // 1172 "Adnotacja:"
    CVEYEdit* m_callNumber = nullptr; // 1173 "Sygnatura:"

    void SaveFields() override;
    QWidget* FocusWidget() const override;

protected:
    void OnInitDialog() override;
};
