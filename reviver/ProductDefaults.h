#pragma once
// The names one product line needs in the setup program: log and INI file, logins, data sources,
// databases. Filled for the mode that runs; the wizard pages work on copies.

#include <QString>

class ProductDefaults {
public:
    enum Kind { MainProduct = 0, SiblingProduct = 1 };

    QString m_appName;        // "VEYLumetra" or "Corva2000": log folder and INI file name
    int m_productKind = MainProduct;
    QString m_programLogin;   // "vey" or "corva"
    QString m_programPassword; // configured password of the program login (the main program's fallback)
    QString m_opacLogin;      // web-catalogue login
    QString m_opacPassword;   // its configured password, shared by both rows
    QString m_mainDsn;        // "VEY2000" or "CORVA2000"
    QString m_bankDsn;        // "VEY2000_BANK" or "CORVA2000_BANK"
    QString m_mainDatabase;   // "vey2000" or "corva2000"
    QString m_bankDatabase;   // "vey2000_bank" or "corva2000_bank"
    QString m_serverName;     // filled by the server and database page

    // Fills fields 1 to 10 with the row of the mode: the main product for modes 0, 1, 6 and 7, the
    // sibling product line for mode 10; the other modes leave the record empty. The two passwords
    // come from the setup program's settings.
    void Fill(int mode);

    // The rows themselves, without the passwords.
    static ProductDefaults MainRow();
    static ProductDefaults SiblingRow();
};
