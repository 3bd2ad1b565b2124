#pragma once
// "VEY WWW 2": web orders on or off (PARAM 16 bit 3), the two order windows (PARAM 18 and 19), the
// days the library is closed (PARAM 18 text) and the limits of open orders (PARAM 20); value fields,
// stored on OK.

#include "CParamPage.h"

class CVEYCheckBox;
class CVEYEdit;
class QListWidget;

class CParamOpac2 : public CParamPage {
    Q_OBJECT
public:
    explicit CParamOpac2(CParamHost& host, QWidget* parent = nullptr);
    ~CParamOpac2() override;

    // Value fields; window 0 is PARAM 18, window 1 PARAM 19.
    int m_bOrdersActive = 0;
    int m_bWindow2 = 0;
    int m_nUntilHour[2] = {0, 0};
    int m_nReadyHour[2] = {0, 0};
    int m_nNextDay[2] = {0, 0};
    int m_bClosedDay[8] = {}; // 1 to 7 Monday to Sunday; 0 is kept as loaded
    int m_nLimitPupils = 0;
    int m_nLimitTeachers = 0;

    CVEYCheckBox* m_active = nullptr;   // 1797 "Aktywne"
    CVEYEdit* m_until1 = nullptr;       // 1800
    CVEYEdit* m_ready1 = nullptr;       // 1801
    CVEYCheckBox* m_nextDay1 = nullptr; // 1796
    CVEYCheckBox* m_window2 = nullptr;  // 1798
    CVEYEdit* m_until2 = nullptr;       // 1802
    CVEYEdit* m_ready2 = nullptr;       // 1803
    CVEYCheckBox* m_nextDay2 = nullptr; // 1799
    QListWidget* m_days = nullptr;      // 1303
    CVEYEdit* m_pupils = nullptr;       // 1804
    CVEYEdit* m_teachers = nullptr;     // 1805

    // Reads every control back; the page may always be left.
    bool OnKillActive() override;
    // The second window's fields are visible exactly when 1798 is ticked.
    void ShowSecondWindow();

protected:
    void CreateControls() override;
    void OnInitDialog() override;
};
