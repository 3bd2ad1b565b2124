#pragma once
// The free-text search window ("Wyszukiwanie swobodne"): asks the conditions in CFreeTextSearchDlg,
// shows the descriptions found (the session's result table joined with o_opis), opens a description on
// Enter and adds the descriptions to the selected statement one by one or all at once. Esc on the
// results asks the conditions again; Cancel of the conditions or "&Zamknij" closes the window, and
// closing drops the result table.

#include "FreeTextSearch.h"

#include <QWidget>

#include <functional>

class CFreeTextSearchDlg;
class CSQLConnection;
class CVEYGrid;
class QLabel;
class QPushButton;

class CSzukSwobForm : public QWidget {
    Q_OBJECT
public:
    // Over the main connection (the application's when null).
    explicit CSzukSwobForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CSzukSwobForm() override;

    CSzukSwobDoc& Document() { return m_doc; }
    FreeTextResults& Results() { return m_results; }
    CVEYGrid* Grid() const { return m_grid; }
    int Level() const { return m_doc.level; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* AddAllButton() const { return m_addAll; }
    QPushButton* ChooseButton() const { return m_choose; }
    QPushButton* CloseButton() const { return m_close; }
    // How many descriptions the search found, 0 included, beside the buttons.
    QLabel* FoundLabel() const { return m_found; }

    // Runs the conditions dialog (tests answer it here; by default it runs modally).
    std::function<int(CFreeTextSearchDlg& dlg)> m_runDialog;

    // ---- commands ----
    // Asks the conditions; OK shows the results, Cancel closes the window. True after OK.
    bool RunConditionsDialog();
    void ShowResults();
    void OnEnter();
    void OnEscape();
    // The search command on the open window: the conditions again, as Esc at the results asks them.
    void AskConditionsAgain();
    void OnAddDescription();
    void OnRemoveDescription();
    void OnAddAll();
    void OnChooseStatement();
    void OnClose();
    void UpdateStatementButtons();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int CurrentOpisId() const;
    void Broadcast(int statementId, int opisId);
    // "Wyszukiwanie swobodne" with the selected statement's name while the results are shown.
    void UpdateCaption();
    void CloseWindow();
    void Layout();

    CSQLConnection* m_connection;
    CSzukSwobDoc m_doc;
    FreeTextResults m_results;
    QString m_resultTable;
    QString m_countCondition = QStringLiteral("opis_id > 0");
    bool m_initialised = false;
    bool m_closing = false;
    CVEYGrid* m_grid = nullptr;
    QLabel* m_found = nullptr;
    QPushButton *m_add = nullptr, *m_remove = nullptr, *m_addAll = nullptr, *m_choose = nullptr, *m_close = nullptr;
};
