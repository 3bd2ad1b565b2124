#pragma once
// "VEY WWW": what the web catalogue shows (PARAM 16 bits 0 to 2), its document types and search
// indexes (PARAM 17), the reader session time (PARAM 16 text) and the reader-account lock (PARAM 22);
// value fields, stored on OK. "Generuj" gives readers without a password a default one at once.

#include "CParamPage.h"

class CVEYCheckBox;
class CVEYEdit;
class QListWidget;
class QPushButton;

class CParamOpac : public CParamPage {
    Q_OBJECT
public:
    explicit CParamOpac(CParamHost& host, QWidget* parent = nullptr);
    ~CParamOpac() override;

    // Value fields.
    int m_bReaderAccount = 0;  // PARAM 16 bit 0
    int m_bStatements = 0;     // bit 1
    int m_bReturnDate = 0;     // bit 2
    int m_nDocMask = 0;        // PARAM 17
    int m_nSessionMinutes = 0; // PARAM 16 text, 1 to 60
    int m_nFailedLogins = 0;   // PARAM 22 high word, 1 to 20
    int m_nLockMinutes = 0;    // PARAM 22 low word, 1 to 600

    CVEYCheckBox* m_readerAccount = nullptr; // 1748
    CVEYCheckBox* m_statements = nullptr;    // 1750
    CVEYCheckBox* m_returnDate = nullptr;    // 1751
    QListWidget* m_docTypes = nullptr;       // 1303
    QListWidget* m_indexes = nullptr;        // 1795
    CVEYEdit* m_session = nullptr;           // 1758
    CVEYEdit* m_failedLogins = nullptr;      // 1756
    CVEYEdit* m_lockMinutes = nullptr;       // 1757
    QPushButton* m_generate = nullptr;       // 1754 "Generuj"

    bool OnKillActive() override;

protected:
    void CreateControls() override;
    void OnInitDialog() override;
};
