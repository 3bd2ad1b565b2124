#pragma once
// "Księgi inwentarzowe": the inventory books in their order, with "Dodaj" and "Edytuj" through the
// inventory-book dialog and "Usuń" for a book without copies; the main book "Główna" cannot be deleted.
// Every change is written at once.

#include "CParamListPage.h"

class QPushButton;

class CParamKsinw : public CParamListPage {
    Q_OBJECT
public:
    explicit CParamKsinw(CParamHost& host, QWidget* parent = nullptr);
    ~CParamKsinw() override;

    QPushButton* m_add = nullptr;    // 1376
    QPushButton* m_edit = nullptr;   // 1377
    QPushButton* m_delete = nullptr; // 1327

    void OnAdd();
    void OnEdit();
    void OnDelete();

protected:
    void CreateControls() override;
    void AddColumns() override;
    void ApplyColumnWidths() override;
};
