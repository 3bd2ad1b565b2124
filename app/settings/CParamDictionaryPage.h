#pragma once
// The three dictionary pages (book kinds, withdrawal kinds, ways of acquisition): an ordered list of
// one table's texts with "Dodaj", "Edytuj" and "Usuń"; every change is written at once.

#include "CParamListPage.h"

#include <functional>

class QPushButton;

class CParamDictionaryPage : public CParamListPage {
    Q_OBJECT
public:
    // What tells the three pages apart.
    struct Definition {
        int dialogId;
        const char* caption;
        COrderedTable::Kind kind;
        const char* listId;
        const char* spinId;
        const char* buttonIds[3]; // "Dodaj", "Edytuj", "Usuń"
        const char* heading;
        int itemKind;             // CDictionaryItemDlg kind
        const char* nothingSelected;
        const char* spinNothingSelected;
        const char* inUse;
        bool setBooksFixed;       // "Lektury" can be neither edited nor deleted
    };

    CParamDictionaryPage(CParamHost& host, const Definition& definition, QWidget* parent = nullptr);
    ~CParamDictionaryPage() override;

    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;

    void OnAdd();
    void OnEdit();
    void OnDelete();

    // The item dialog; true after OK. Tests answer it here.
    std::function<bool(int kind, bool isNew, int id, const QString& text)> m_runItemDialog;

protected:
    void CreateControls() override;
    QString SpinNothingSelected() const override;
    QString ColumnTitle() const override;

private:
    bool RunItemDialog(bool isNew, int id, const QString& text);

    Definition m_def;
};
