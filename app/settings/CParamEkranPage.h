#pragma once
// "Ustawienia ogólne": the size of the application font and of the document-type icons (value fields,
// stored on OK) and the card-reader switch, which acts at once.

#include "CParamPage.h"

class CVEYCheckBox;
class CVEYComboBox;

class CParamEkranPage : public CParamPage {
    Q_OBJECT
public:
    explicit CParamEkranPage(CParamHost& host, QWidget* parent = nullptr);
    ~CParamEkranPage() override;

    // Value fields.
    int m_nFontSize = 10;
    int m_nIconSize = 32;

    // Controls (made when the page is first shown).
    CVEYComboBox* m_fontCombo = nullptr; // 1026
    CVEYComboBox* m_iconCombo = nullptr; // 1435
    CVEYCheckBox* m_cardReader = nullptr; // 1899

    // The click on "Obsługa kart elektronicznych".
    void OnCardReaderClicked();

protected:
    void CreateControls() override;
    void OnInitDialog() override;

private:
    void OnFontSelChange(int index);
    void OnIconSelChange(int index);
};
