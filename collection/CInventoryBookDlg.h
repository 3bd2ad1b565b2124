#pragma once
// The inventory-book dialog: creates a new inventory book or changes one (name, letter mark, the last
// number and the value of the earlier paper register of withdrawals, whether those withdrawals count in
// the value reports). The settings page of inventory books runs it; Accepted means the row was written.

#include "collection/InventoryBookRecord.h"

#include <QDialog>

class CSQLConnection;
class CVEYEdit;
class QCheckBox;

class CInventoryBookDlg : public QDialog {
    Q_OBJECT
public:
    explicit CInventoryBookDlg(QWidget* parent = nullptr);

    // Set by the caller before exec().
    int m_nBookId = 0;
    CSQLConnection* m_pConnection = nullptr;
    int m_bNew = 1;

    // The controls, for the callers' tests.
    CVEYEdit* NameEdit() const { return m_name; }
    CVEYEdit* MarkEdit() const { return m_mark; }
    CVEYEdit* LastNumberEdit() const { return m_lastNumber; }
    CVEYEdit* ValueEdit() const { return m_value; }
    QCheckBox* CountCheck() const { return m_count; }

    // Rejected without running when the book could not be read (the reason is shown).
    int exec() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CVEYEdit* m_name;
    CVEYEdit* m_mark;
    CVEYEdit* m_lastNumber;
    CVEYEdit* m_value;
    QCheckBox* m_count;
    bool m_initialised = false;
    bool m_readFailed = false;
    // The book as the form read it: a save writes what changed over it.
    InventoryBookFields m_read;
};

// The settings sheet's hook: runs the dialog for a new book (isNew) or the book bookId; true on OK.
bool RunInventoryBookDialog(QWidget* parent, CSQLConnection* connection, bool isNew, int bookId);
