#pragma once
// "Księgi inwentarzowe - ubytki": the register of withdrawals of one inventory book, with editing of the
// withdrawn copies, moving the book's last withdrawal back into the collection, and the printed register
// or committee protocol.

#include "CCollectionForm.h"
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class CSQLConnection;
class CVEYComboBox;
class CVEYGrid;
class CVEYPrinter;
class QPushButton;
struct WithdrawalsPrintOptions;

class CUbytkiForm : public CCollectionForm {
    Q_OBJECT
public:
    explicit CUbytkiForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CUbytkiForm() override;

    static QString Title() { return QStringLiteral("Księgi inwentarzowe - ubytki"); }

    CVEYGrid* Grid() const { return m_grid; }
    CVEYComboBox* BookCombo() const { return m_books; }
    CVEYPrinter& Printer() { return *m_printer; }
    int LastNumber() const { return m_lastNumber; }

    // The print dialog and the page set-up, replaceable (tests).
    std::function<bool(QWidget* parent, int bookIndex, WithdrawalsPrintOptions& options)> m_printOptions;
    std::function<bool(CVEYPrinter& printer, QWidget* parent)> m_pageSetup;
    std::function<void(CVEYPrinter& printer, QWidget* owner)> m_preview;

    void Load(int sortColumn);
    void Modify();
    void MoveBack();
    void Print();
    void PrintPrepared();
    bool HasPrintout() const;
    void OnHeaderClicked(int column);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitialUpdate();
    void UpdateMoveBack();
    bool HandleKey(int key) override;

    CSQLConnection* m_connection;
    CVEYGrid* m_grid;
    CVEYComboBox* m_books;
    std::unique_ptr<CVEYPrinter> m_printer;
    int m_sortColumn = 0;
    bool m_ascending = true;
    int m_lastNumber = 0;
    bool m_initialised = false;
};
