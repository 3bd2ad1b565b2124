#pragma once
// The field page "Strefa tytułu i ozn. odp." of every document type except periodicals: title proper
// with its non-filing characters, other title information, variant title, statement of responsibility
// (with its dictionary box), the personal headings and the book kind.

#include "COpisSubDlg.h"

class CHeadingList;
class CVEYCheckBox;
class CVEYComboBox;
class CVEYEdit;
class QLabel;
class QPushButton;

class CTitleSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CTitleSubDlg();

    int m_nBookKind = 1;        // 1 shows "Rodz. ks.:" and its list
    int m_nOtherMaterial = 0;   // 1 reduces the page to title, indicator and headings
    int m_nCheck = 0;           // the dictionary box

    CVEYEdit* m_indicator = nullptr;      // 1855
    CVEYEdit* m_title = nullptr;          // 1069
    QPushButton* m_titleButton = nullptr; // 1819 "Tytuł..."
    QLabel* m_additionLabel = nullptr;    // 1644
    CVEYEdit* m_addition = nullptr;       // 1643
    CVEYEdit* m_variant = nullptr;        // 1008
    QPushButton* m_variantButton = nullptr; // 1877
    CVEYEdit* m_responsibility = nullptr; // 1072
    QPushButton* m_responsibilityButton = nullptr; // 1734
    CVEYCheckBox* m_checkBox = nullptr;   // 1824
    CHeadingList* m_headings = nullptr;   // 1062
    QLabel* m_bookKindLabel = nullptr;    // 1316
    CVEYComboBox* m_bookKind = nullptr;   // 1152
    // The list of book kinds could not be read: the box stays locked and the description keeps its kind.
    bool m_bookKindsUnread = false;

    void SaveFields() override;
    void DictionaryOffer(DictionaryAddPage& page) const override;
    QWidget* FocusWidget() const override;
    void FocusIndicator();

    void OnTitle();
    void OnVariantTitle();
    void OnResponsibility();

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
