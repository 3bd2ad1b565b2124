#pragma once
// The field page "Strefa tytułu i ozn. odp." of periodicals: title proper, "Ozn. dodatku:", statement of
// responsibility with its dictionary box, and the personal headings.

#include "COpisSubDlg.h"

class CHeadingList;
class CVEYCheckBox;
class CVEYEdit;
class QPushButton;

class CHeadingsSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CHeadingsSubDlg();

    int m_nCheck = 0;
    CVEYEdit* m_title = nullptr;          // 1008
    QPushButton* m_titleButton = nullptr; // 1819 "Tytuł właściwy..."
    CVEYEdit* m_addition = nullptr;       // 1023 "Ozn. dodatku:"
    CVEYEdit* m_responsibility = nullptr; // 1032
    QPushButton* m_responsibilityButton = nullptr; // 1734
    CVEYCheckBox* m_checkBox = nullptr;   // 1824
    CHeadingList* m_headings = nullptr;   // 1062

    void SaveFields() override;
    void DictionaryOffer(DictionaryAddPage& page) const override;
    QWidget* FocusWidget() const override;
    void OnTitle();
    void OnResponsibility();

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
