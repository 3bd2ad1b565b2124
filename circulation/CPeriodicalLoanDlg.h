#pragma once
// The periodicals loan dialog: the titles of periodicals (level 0) and the issues of one title (level 1);
// the librarian chooses issues, each once, and the loan card lends them one by one.

#include "CPeriodicalChoice.h"

#include <QDialog>

class CVEYGrid;
class QLabel;
class QPushButton;

class CPeriodicalLoanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPeriodicalLoanDlg(QWidget* parent = nullptr);
    ~CPeriodicalLoanDlg() override;

    void ShowTitles();
    void ShowIssues();
    void UpdateControls();
    void OnChoose();       // 1367
    void OnClear();        // 1735
    void OnDblClk();
    void OnHeaderClick(int previousColumn);
    void OnEscape();

    int Level() const { return m_level; }
    const CPeriodicalChoice& Choice() const { return m_choice; }

    CVEYGrid* m_grid = nullptr;
    QPushButton* m_choose = nullptr;  // 1367 "&Pokaż" / "&Wybierz"
    QPushButton* m_lend = nullptr;    // 1734
    QPushButton* m_clear = nullptr;   // 1735
    QLabel* m_count = nullptr;        // "Wybrano : ..."

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CPeriodicalChoice m_choice;
    int m_level = 0;
    QString m_title;
    int m_titleRow = 0;
    int m_issueSortColumn = 4;
    bool m_issueAscending = true;
    bool m_titlesAscending = true;
};
