#pragma once
// "Opracowanie": the six cataloguing options (PARAM 21). A click changes the settings object at once,
// for the rest of the run; OK of the sheet stores them. The page also opens the account dialog of the
// descriptions server, which stores its values itself.

#include "CParamPage.h"

class CVEYCheckBox;
class QPushButton;

class CParamFuncPage : public CParamPage {
    Q_OBJECT
public:
    explicit CParamFuncPage(CParamHost& host, QWidget* parent = nullptr);
    ~CParamFuncPage() override;

    // One 0/1 field per option, in the order of the option digits.
    int m_nOption[6] = {};
    // 1822, 1823, 1821, 1827, 1846, 1959.
    CVEYCheckBox* m_check[6] = {};
    // Opens the account dialog of the descriptions server.
    QPushButton* m_ftpAccount = nullptr;

    // A click on an option's box.
    void OnOptionClicked(int option);

protected:
    void CreateControls() override;
    void OnInitDialog() override;
};
