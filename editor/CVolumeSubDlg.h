#pragma once
// The field page "Opis tomu" / "Opis części": the volume designation and title and, on two levels, the
// volume's other title information and statement of responsibility (with its dictionary box).

#include "COpisSubDlg.h"

class CVEYCheckBox;
class CVEYEdit;
class QLabel;
class QPushButton;

class CVolumeSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CVolumeSubDlg();

    int m_nPartWording = 0;  // 1: "części" labels
    int m_nCheck = 0;

    QLabel* m_numberLabel = nullptr;      // "Oznaczenie tomu:"
    CVEYEdit* m_number = nullptr;         // 1162
    QPushButton* m_titleButton = nullptr; // 1838 "Tytuł tomu:"
    CVEYEdit* m_title = nullptr;          // 1055
    QLabel* m_additionLabel = nullptr;    // 1644
    CVEYEdit* m_addition = nullptr;       // 1643
    QPushButton* m_responsibilityButton = nullptr; // 1840 "Ozn. odp. tomu:"
    CVEYEdit* m_responsibility = nullptr; // 1102
    CVEYCheckBox* m_checkBox = nullptr;   // 1841

    void SaveFields() override;
    void DictionaryOffer(DictionaryAddPage& page) const override;
    QWidget* FocusWidget() const override;
    void OnTitle();
    void OnResponsibility();

protected:
    void OnInitDialog() override;

private:
    bool TwoLevels() const;
};
