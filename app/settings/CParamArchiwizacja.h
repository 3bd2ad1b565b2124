#pragma once
// "Archiwizacja": the folder of the quick-archive copies and the room they take, the management dialog
// of those copies, and the one-time permission to restore the database (a value field, never stored).

#include "CParamPage.h"

class CVEYCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CParamArchiwizacja : public CParamPage {
    Q_OBJECT
public:
    explicit CParamArchiwizacja(CParamHost& host, QWidget* parent = nullptr);
    ~CParamArchiwizacja() override;

    // Value field: the restore permission, 0 at every opening of the sheet.
    int m_bRestore = 0;

    QLabel* m_sizeText = nullptr;       // 1659
    QPushButton* m_manage = nullptr;    // 1660 "&Zarządzanie"
    QLineEdit* m_folder = nullptr;      // 1658
    QPushButton* m_browse = nullptr;    // 1657 "&Przeglądaj"
    CVEYCheckBox* m_restore = nullptr;  // 1704

    bool OnKillActive() override;

    void OnBrowse();
    void OnManage();

protected:
    void CreateControls() override;
    void OnInitDialog() override;
    void changeEvent(QEvent* event) override;

private:
    void RefreshFolder();
    void FitFolderField();
};
