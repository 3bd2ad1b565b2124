#pragma once
// Dialog 235 "Wyszukiwanie swobodne": the three terms with their indexes, the two operators, the
// document type and the years of publication. The document's conditions fill the controls; "&Szukaj"
// stores them back, runs the search into the session's result table and ends the dialog with OK. A
// search that fails is reported and the dialog stays open: a failure never shows as an empty result.

#include <QDialog>

class CSQLConnection;
class CSzukSwobDoc;
class CVEYComboBox;
class CVEYEdit;
class FreeTextResults;
class QButtonGroup;
class QPushButton;

class CFreeTextSearchDlg : public QDialog {
    Q_OBJECT
public:
    CFreeTextSearchDlg(CSzukSwobDoc& doc, FreeTextResults& results, QWidget* parent = nullptr);
    ~CFreeTextSearchDlg() override;

    // Controls, for the window and the tests.
    CVEYEdit* TermEdit(int i) const { return m_terms[i]; }
    CVEYComboBox* IndexCombo(int i) const { return m_indexes[i]; }
    QButtonGroup* OperatorGroup(int i) const { return m_operators[i]; }
    CVEYComboBox* TypeCombo() const { return m_type; }
    CVEYEdit* YearFromEdit() const { return m_yearFrom; }
    CVEYEdit* YearToEdit() const { return m_yearTo; }
    QPushButton* SearchButton() const { return m_search; }

    // Puts the controls' values into the document.
    void StoreConditions();
    // "&Szukaj".
    void OnSearch();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CSzukSwobDoc& m_doc;
    FreeTextResults& m_results;
    bool m_initialised = false;
    CVEYEdit* m_terms[3] = {};
    CVEYComboBox* m_indexes[3] = {};
    QButtonGroup* m_operators[2] = {};
    CVEYComboBox* m_type = nullptr;
    CVEYEdit* m_yearFrom = nullptr;
    CVEYEdit* m_yearTo = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_cancel = nullptr;
};
