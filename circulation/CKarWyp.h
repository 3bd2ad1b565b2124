#pragma once
// The loan card: the modal dialog in which the librarian serves one reader. One grid shows the reader's
// current loans, his loan history or his reservations; a typed or scanned code lends or returns, marked
// rows or the current row are returned, return dates are changed, reserved items and periodical issues
// are lent and the last lending undone. Every lend and return goes through the reader account CCzyt;
// counts and return dates through CLoanCardData.

#include "CCzyt.h"
#include "CLoanCardData.h"
#include "DeskKeys.h"

#include <QDialog>
#include <QPixmap>
#include <functional>
#include <memory>

class CUDS;
class CVEYComboBox;
class CVEYEdit;
class CVEYGrid;
class QLabel;
class QPushButton;

class CKarWyp : public QDialog {
    Q_OBJECT
public:
    explicit CKarWyp(QWidget* parent = nullptr);
    ~CKarWyp() override;

    // Set by the opener before the dialog runs.
    int m_readerId = 0;
    QString m_code;
    // The copy the opening code names (the alternative return): that copy is returned, by its id.
    int m_codeCopy = 0;
    CUDS* m_uds = nullptr;

    // Loads the reader and sets the card up (exec calls it; tests call it directly). False when the
    // reader could not be read (the reason has been shown): the card then does not run.
    bool OnInitDialog();
    int exec() override;

    void SwitchView(int view);
    // With the code box's text: lends or returns the copy it names; with a copy id, returns that copy.
    void WypozZwrot(int copyId = 0);
    void ChangeReturnDate();
    void LendIssues();
    void LendReserved();
    void Undo();
    void ShowInfo();
    void OnHeaderClick(int previousColumn);
    void OnOpeningCode();
    // Selects the row of the copy (its WOL_ID).
    void SelectRowOfCopy(int copyId);
    // The copy (WOL_ID) of the current row; 0 when the grid is empty.
    int CurrentCopy() const;

    void ShowFoto();
    void HideFoto();
    bool IsFotoShown() const;
    void WriteCountLine();

    int View() const { return m_view; }
    CCzyt& Account() { return m_czyt; }
    CLoanCardData& Data() { return *m_data; }

    CVEYEdit* m_codeBox = nullptr;         // 1008
    CVEYComboBox* m_views = nullptr;       // 1143
    QPushButton* m_ok = nullptr;           // 1 "Wyp./Zwr."
    QPushButton* m_close = nullptr;        // 2 "&Zamknij"
    QPushButton* m_term = nullptr;         // 1067 "&Termin"
    QPushButton* m_lendIssues = nullptr;   // 1413 "Wyp. &cz."
    QPushButton* m_lendReserved = nullptr; // 1808 "Wyp. Zam."
    QPushButton* m_undo = nullptr;         // 1809 "Usuń wyp."
    QPushButton* m_info = nullptr;         // 1810 "I&nfo"
    QLabel* m_summary = nullptr;           // 1746
    QLabel* m_photo = nullptr;             // 1833
    QLabel* m_countLine = nullptr;         // 1927
    CVEYGrid* m_grid = nullptr;

    // The periodicals loan dialog: true on OK with the chosen issues (tests answer it here).
    std::function<bool(QWidget* parent, QList<int>& issues)> m_choosePeriodicals;
    // The view-only dialog of a periodical issue (the editor installs its own; tests answer it here).
    static std::function<void(QWidget* parent, int copyId)> s_showIssue;
    // Today as "%Y-%m-%d" (tests may move the clock).
    std::function<QString()> m_today;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void customEvent(QEvent* event) override;
    void reject() override;
    void accept() override;

private:
    // The object is a control of the card (or of its drop-down list or menu).
    bool Owns(const QObject* object) const;
    void Layout();
    void FitRows();
    void SetUpGrid(int view);
    void Reopen();
    void UpdateTerm();
    void UpdateReserved(bool keepVisible = false);
    void UpdateInfo();
    void PlaceRow();
    void SelectLastHandled();
    QString Today() const;
    bool AlternativeReturnMode() const;

    CCzyt m_czyt;
    std::unique_ptr<CLoanCardData> m_data;
    int m_view = 0;
    bool m_undoEnabled = false;
    // The code field holds a refused code: the next code typed or scanned takes its place.
    DeskKeys::RunCode m_refusedCode;
    // The opening code has been run (or there was none): keys kept while the card opened may follow.
    bool m_openingCodeRun = false;
    // The card has the keyboard and its opening code has run: the keys kept meanwhile come to it.
    void TakeKeptKeys();
    bool m_initialised = false;
    bool m_firstShow = true;
    // The photo: the card's own copy of the reader's picture bytes; empty once the photo has ended.
    QByteArray m_fotoBytes;
    QPixmap m_fotoPixmap;
    bool m_fotoShown = false;
    // The copy the last operation handled.
    int m_lastCopy = 0;
};
