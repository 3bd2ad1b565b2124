#pragma once
// "Lista serwerów": the Z39.50 servers of the table SERVER in their order, with "Dodaj" and "Edytuj"
// through the server dialog, "Usuń" after a question, and "Test". Every change is written at once. The
// sheet shows the page only with the command-line switch "Z3950".

#include "CParamListPage.h"

class QPushButton;

class CParamServerList : public CParamListPage {
    Q_OBJECT
public:
    explicit CParamServerList(CParamHost& host, QWidget* parent = nullptr);
    ~CParamServerList() override;

    QPushButton* m_add = nullptr;    // 1673
    QPushButton* m_edit = nullptr;   // 1671
    QPushButton* m_delete = nullptr; // 1672
    QPushButton* m_test = nullptr;   // 1684

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnTest();

protected:
    void CreateControls() override;
    QString ColumnTitle() const override { return QStringLiteral("Nazwa"); }
};
