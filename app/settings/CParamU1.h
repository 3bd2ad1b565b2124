#pragma once
// "Okresy wypożyczeń": the five loan periods (1 to 365 days) and the alternative return mode of the
// readers list; value fields, stored on OK.

#include "CParamPage.h"

class CVEYCheckBox;
class CVEYEdit;

class CParamU1 : public CParamPage {
    Q_OBJECT
public:
    explicit CParamU1(CParamHost& host, QWidget* parent = nullptr);
    ~CParamU1() override;

    // Value fields.
    int m_nStudents = 0;    // PARAM 1
    int m_nTeachers = 0;    // PARAM 2
    int m_nSetBooks = 0;    // PARAM 3
    int m_nPeriodicals = 0; // PARAM 4
    int m_nTextbooks = 0;   // PARAM 23
    int m_nReturnMode = 0;  // PARAM 15

    CVEYEdit* m_editStudents = nullptr;    // 1008
    CVEYEdit* m_editTeachers = nullptr;    // 1023
    CVEYEdit* m_editSetBooks = nullptr;    // 1032
    CVEYEdit* m_editPeriodicals = nullptr; // 1035
    CVEYEdit* m_editTextbooks = nullptr;   // 1024
    CVEYCheckBox* m_returnMode = nullptr;  // 1044

    // Checks the five edits in the order 1008, 1023, 1032, 1035, 1024; the first invalid one keeps the
    // sheet on the page.
    bool OnKillActive() override;

protected:
    void CreateControls() override;
    void OnInitDialog() override;
};
