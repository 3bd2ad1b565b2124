#pragma once
// The statements window ("Zestawienia bibliograficzne") and, in its bank form (CZestawienieBankForm),
// the bank statements window ("Zestawienia w banku opisów"). Level 0 lists the statements of the
// database, level 1 shows the descriptions of the statement record. All statement work goes through the
// holder of the window's database; what the window decides lives in StatementWindowLogic.

#include <QWidget>

#include <memory>

class CSelectedStatement;
class CSelectedBankStatement;
class CSQLConnection;
class CVEYGrid;
class CVEYPrinter;
class QAction;
class QPushButton;
class QToolBar;

class CZestawienieForm : public QWidget {
    Q_OBJECT
public:
    // The contents level's column of the year of publication.
    static constexpr int kYearColumn = 6;

    // The library window over the main connection (the application's when null).
    explicit CZestawienieForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CZestawienieForm() override;

    int Level() const { return m_level; }
    int GetDocTypeWord() const { return m_docTypeWord; }
    int GetDocTypeFilter() const { return m_wordAtEntry; }
    void SetDocTypeWord(int word);
    bool IsBank() const { return m_bank; }
    CVEYGrid* Grid() const { return m_grid; }
    CVEYPrinter* Printer() const { return m_printer.get(); }
    QPushButton* Button(const QString& text) const;
    QAction* TypeAction(int majorType) const;
    QAction* BackAction() const { return m_back; }

    // ---- commands ----
    void ShowList();
    void ShowContents();
    void BackToList();
    void OnEnter();
    void OnSelect();
    void OnNew();
    void OnModify();
    void OnDelete();
    void OnRemoveDescription();
    // Fills the printer with the printout of the level (library contents: after dialog 424, whose
    // answers tests may give through m_printOptions); false when nothing is to be printed.
    bool PreparePrintout();
    void OnPrint();
    void OnExport();
    void OnTakeOver();
    void OnTakeOverAll();

    // Answers of dialog 424 given beforehand (tests): when set, the dialog is not shown.
    struct PrintOptions {
        bool annotations = false;
        bool copies = false;
    };
    std::unique_ptr<PrintOptions> m_printOptions;

protected:
    CZestawienieForm(QWidget* parent, CSQLConnection* connection, bool bank);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CSelectedStatement& Holder() const;
    CSelectedBankStatement& BankHolder() const;
    bool RecordIsSpecial() const;
    void RecordFromRow();
    void UpdateButtons();
    void UpdateTitle();
    void Reopen();
    void SeekName(const QString& name);
    int CurrentOpisId() const;
    void Broadcast(int statementId, int opisId);
    void BuildToolBar();

    bool m_bank;
    CSQLConnection* m_connection;
    int m_level = 0;
    int m_docTypeWord = 111111111;
    int m_wordAtEntry = 111111111;
    bool m_initialised = false;
    bool m_viewPushed = false;
    CVEYGrid* m_grid = nullptr;
    std::unique_ptr<CVEYPrinter> m_printer;
    QToolBar* m_toolBar = nullptr;
    QList<QAction*> m_typeActions;
    QAction* m_back = nullptr;
    QList<QPushButton*> m_buttons;
    QPushButton *m_export = nullptr, *m_print = nullptr, *m_new = nullptr, *m_modify = nullptr, *m_select = nullptr,
                *m_close = nullptr, *m_delete = nullptr, *m_removeDesc = nullptr, *m_takeOver = nullptr,
                *m_takeOverAll = nullptr;
};

class CZestawienieBankForm : public CZestawienieForm {
    Q_OBJECT
public:
    // The bank window over the bank connection (the application's when null).
    explicit CZestawienieBankForm(QWidget* parent = nullptr, CSQLConnection* bank = nullptr);
    ~CZestawienieBankForm() override;
};
