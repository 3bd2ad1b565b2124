#pragma once
// "Ubytkowanie egzemplarza": enters one copy or a list of copies in the register of withdrawals of an
// inventory book with a kind and a date; with one copy, its second tab "Zastąp istniejący ubytek" gives
// an earlier withdrawal of the same book to this copy instead, and that withdrawal's copy returns to the
// collection.

#include <QDialog>
#include <QList>
#include <functional>

class CSQLConnection;
class CVEYComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QWidget;

// The withdrawal picked on the replacement tab.
struct PickedWithdrawal {
    int withdrawalId = 0;
    int copyId = 0;
    int descriptionId = 0;
    QString titleAuthor;
    QString number;
};

// "Zastąp istniejący ubytek": the current copy and the earlier withdrawal of its book that it takes over.
// Its fields are read-only line edits named by their control numbers (1538 to 1543); "..." picks the
// withdrawal.
class CReplaceWithdrawalPage : public QWidget {
    Q_OBJECT
public:
    explicit CReplaceWithdrawalPage(QWidget* parent);

    QLineEdit* Field(int id) const;
    QPushButton* PickButton() const { return m_pick; }

private:
    QList<QLineEdit*> m_fields;
    QPushButton* m_pick = nullptr;
};

class CWithdrawCopyDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWithdrawCopyDlg(QWidget* parent = nullptr);

    // Set by the caller.
    CSQLConnection* m_pConnection = nullptr;
    int m_bSeveral = 0;
    int m_nCopyId = 0;
    QList<int> m_copyIds;
    int m_nBookId = 0;

    // Filled on OK.
    int m_nModeUsed = 0;       // 0 withdrawal, 1 replacement
    int m_nLastNumber = 0;     // the number of the last copy committed
    QString m_strNumbers;      // the numbers committed in this run
    int m_nReplacedNumber = 0; // replacement: the number taken over
    int m_nCommitted = 0;      // copies withdrawn
    bool m_bReplaced = false;  // replacement: committed

    // The picker of the replacement tab (default: the dictionary dialog of withdrawals of the book).
    std::function<bool(QWidget* parent, int bookId, PickedWithdrawal& picked)> m_pickWithdrawal;

    QTabBar* Tabs() const { return m_tabs; }
    CVEYComboBox* KindCombo() const { return m_kind; }
    QDateEdit* DateEdit() const { return m_date; }
    QTreeWidget* CopyList() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* CopyText(int id) const;
    QLineEdit* PageField(int id) const;
    CReplaceWithdrawalPage* ReplacePage() const { return m_page; }

    void OnPick();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnTabChanged(int index);
    void UpdateReplaceOk();
    void FillList();
    void ReadCopy();

    QTabBar* m_tabs;
    QWidget* m_withdrawPage;
    CReplaceWithdrawalPage* m_page;
    QTreeWidget* m_list;
    QDateEdit* m_date;
    CVEYComboBox* m_kind;
    QList<QLabel*> m_copyTexts;
    QPushButton* m_ok;
    PickedWithdrawal m_picked;
    int m_descriptionId = 0;
    bool m_initialised = false;
    bool m_kindsUnread = false; // the list of kinds could not be read: nothing is recorded
    bool m_switching = false;
};

// The copies window's withdrawal: runs the dialog over the copies of the book (one copy, not in the list
// mode: with the replacement tab). True on OK when something was committed, with the number given (or
// replaced), the numbers text of the committed withdrawals and the number of copies withdrawn (a copy
// whose withdrawal failed has been reported by the dialog and is not counted). False on Cancel, when no
// copy was withdrawn and when the replacement failed.
bool RunWithdrawCopyDialog(QWidget* parent, CSQLConnection* connection, int bookId, const QList<int>& copies, bool listMode,
                           int& number, QString& numbers, int& handedOver);
