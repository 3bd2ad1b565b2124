#pragma once
// The lending desk's readers list: the active readers by name or by class in a data-bound grid, found
// by typed name, by a scanned reader barcode or by a card; from it the librarian opens the reader dialog
// and the loan card, returns a scanned copy, deletes readers and prints the reader reports. While a
// reader's data or loan card is open here, he is marked open for the other workstations.

#include "CCardUidLookup.h"
#include "COpenReaderMarks.h"
#include "DeskKeys.h"

#include <QWidget>
#include <functional>

class CReaderDlg;
class CUDS;
class CVEYEdit;
class CVEYGrid;
class QCheckBox;
class QPushButton;

// One layout of the grid (by the "K&L" box and the school type).
struct ReadersListLayout {
    QString table;
    QString filter;
    QString selectList;
    QStringList titles;
    QList<int> widths;      // per cent
    QList<int> alignments;  // 0 left, 1 centre
    int columnCount = 7;
    int sortColumn = 4;
    int idColumn = 5;
    int nazwColumn = 0;
    int imieColumn = 1;
    int nazimColumn = 4;
    static ReadersListLayout For(bool byClass, bool groupOfSchools);
};

class CLstCzyt : public QWidget {
    Q_OBJECT
public:
    explicit CLstCzyt(QWidget* parent = nullptr);
    ~CLstCzyt() override;

    void SetLayout();
    int GetCurrentReaderId() const;
    QString GetReaderSearchText(int readerId);
    void BringIntoView(const QString& searchText);

    void OnNewReader();
    void OnReaderData();
    void OnLoanCard();
    void OnBarcodeEnter();
    void DeleteReader();
    void OnPrint();
    void OnClose();

    // 1 the dialog ended with OK and saved, 0 otherwise, -1 refused by the mark.
    int RunReaderDialog(int readerId);
    // False when refused by the mark. copyId: the copy the code names, which the card returns.
    bool RunLoanCard(int readerId, const QString& code, int copyId = 0);
    bool DaneCzytOpen(int readerId);
    bool DaneCzytClose(int readerId);

    // Told when a card is presented while a loan card is open here.
    static const QString kCardWhileLoanCardOpen;
    // Told when a card is presented while a code scanned here is being run (its question or message open).
    static const QString kCardWhileCodeRuns;
    // A card message of the card-reader thread.
    void OnCardMessage(int message, quintptr wParam, qintptr lParam, const CardRead& card);

    bool ByClass() const;
    bool GroupOfSchools() const;
    const ReadersListLayout& Layout() const { return m_layout; }

    CVEYGrid* m_grid = nullptr;
    CVEYEdit* m_barcode = nullptr;     // 1045
    // The barcode field's code has been run: the next code typed or scanned takes its place.
    DeskKeys::RunCode m_runBarcode;
    QCheckBox* m_byClass = nullptr;    // 1066 "K&L"
    QPushButton* m_card = nullptr;     // 1042 "&Karta"
    QPushButton* m_data = nullptr;     // 1036 "&Dane"
    QPushButton* m_new = nullptr;      // 1033 "&Nowy"
    QPushButton* m_close = nullptr;    // 1039 "&Zamknij"
    QPushButton* m_print = nullptr;    // 1159 "D&rukuj"
    CReaderDlg* m_readerDlg = nullptr;
    bool m_loanCardOpen = false;
    // The reader whose loan card is open here.
    int m_loanCardReader = 0;
    COpenReaderMarks m_marks;

    // The loan card of a reader (the loan-card window installs it): parent, reader, controller, code and
    // the id of the copy the code names (0 for none).
    static std::function<void(QWidget* parent, int readerId, CUDS* uds, const QString& code, int copyId)> s_runLoanCard;
    // Runs the reader dialog modally (tests answer it here).
    std::function<int(CReaderDlg& dialog)> m_runReaderDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void EnableButtons();
    // A code typed into the name search (one that begins with a letter) and ended with Enter: true when
    // it is a reader's or a copy's code, which is then run as scanned into the barcode field.
    bool RunSearchTextAsCode();
    // A card presented while a loan card is open here: not read, and the librarian is told unless it
    // is the card of the reader whose loan card is open.
    void CardWhileLoanCardOpen(const CardRead& card);
    void Log(const QString& text);
    bool m_firstShow = true;
    // A code of the barcode field is being run (its question or message may be open over the list).
    int m_codeRuns = 0;
    ReadersListLayout m_layout;
};
