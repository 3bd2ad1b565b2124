#pragma once
// The description bank catalogue window "Katalog banku opisów": the headings of one index of the bank
// (level 0), then the bank descriptions filed under the chosen heading that were not taken over yet
// (level 1). A toolbar of document-type switches narrows both lists. From level 1 a description is
// viewed, added to or removed from the selected bank statement, or, when the window was opened to pick
// one (document name "|i"), handed to the description list as the model of a new catalogue
// description (StatementRefresh::createFromBank).
//
// The window's state lives in CKatalogBankDoc; its queries in the KatalogBank functions.

#include "CKatalogBankDoc.h"

#include <QWidget>

#include <functional>
#include <memory>

class CSQLConnection;
class CSelectedBankStatement;
class CVEYGrid;
class QAction;
class QComboBox;
class QPushButton;
class QToolBar;

// What the window needs of other windows; the application fills it.
struct KatalogBankHooks {
    // The description dialog over a bank description: true when the user took it ("&Pobierz", picking
    // only). Without it the window's own description dialog is shown.
    std::function<bool(int bankOpisId, bool picking, QWidget* parent)> showDescription;
    // Opens the bank statements window ("&Wybierz").
    std::function<void()> openBankStatements;
};
KatalogBankHooks& BankCatalogueHooks();

class CKatalogBankForm : public QWidget {
    Q_OBJECT
public:
    // The window over the bank connection and the bank statement holder (the application's when null).
    // documentName "|i" opens it for picking.
    explicit CKatalogBankForm(const QString& documentName = QString(), QWidget* parent = nullptr, CSQLConnection* bank = nullptr,
                              CSelectedBankStatement* holder = nullptr);
    ~CKatalogBankForm() override;

    CKatalogBankDoc& Doc() { return m_doc; }
    CVEYGrid* Grid() const { return m_grid; }
    QComboBox* IndexCombo() const { return m_combo; }
    QPushButton* Button(const QString& text) const;
    QAction* TypeAction(int majorType) const;
    QAction* BackAction() const { return m_back; }
    QAction* ReferencesAction() const { return m_references; }

    // ---- commands (also for tests) ----
    void ShowHeadings();
    void ShowDescriptions();
    void GoDown();
    void GoBack();
    void OnEnter();
    void OnShowDescription();
    void OnSelectStatement();
    void OnAddDescription();
    void OnDeleteDescription();
    void OnAddAll();
    void OnDeleteAll();
    void OnClose();
    // Hint 1 rebuilds the level; then a changed index returns to the headings and a changed word
    // rebuilds the level.
    void OnUpdate(int hint);
    void UpdateStatementButtons();
    // The bank statement id of the description list's bank window notices (-1 reloads from the start).
    void OnRefreshBankCatalogue(int statementId);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildToolBar();
    void ShowLevelControls();
    void UpdateTitle();
    void SyncTypeButtons();
    void Reopen();
    void Broadcast(int opisId);
    int CurrentOpisId() const;
    int CurrentOpisTyp() const;
    CSelectedBankStatement& Holder() const;

    CKatalogBankDoc m_doc;
    CSQLConnection* m_bank;
    CSelectedBankStatement* m_holder;
    int m_seenIndex = -1;
    int m_seenFilter = KatalogBank::kAllTypes;
    bool m_viewPushed = false;
    bool m_initialised = false;
    QString m_descWhere; // the description level's WHERE text
    QString m_descView;  // and its view
    CVEYGrid* m_grid = nullptr;
    QComboBox* m_combo = nullptr;
    QToolBar* m_toolBar = nullptr;
    QList<QAction*> m_typeActions;
    QAction* m_back = nullptr;
    QAction* m_references = nullptr;
    QList<QPushButton*> m_buttons;
    QPushButton *m_describe = nullptr, *m_select = nullptr, *m_add = nullptr, *m_remove = nullptr, *m_addAll = nullptr,
                *m_removeAll = nullptr, *m_close = nullptr;
};
