#pragma once
// The field page "Pozycje współwydane" with one tab per co-published item: its title, statement of
// responsibility (with the dictionary box) and personal headings. The page keeps its own copy of the
// items while it is open and writes them into the description in SaveFields, in tab order.

#include "COpisSubDlg.h"
#include "catalog/CCoPublishedItem.h"

#include <QList>
#include <QStringList>

class CHeadingList;
class CVEYCheckBox;
class CVEYEdit;
class CVEYTabCtrl;
class QLabel;
class QPushButton;

class CTitleTabsSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CTitleTabsSubDlg();

    int m_nTabs = 0;
    int m_nCurrent = 0;
    QStringList m_titles;
    QStringList m_responsibilities;
    QList<QStringList> m_headings;
    // The item each tab came from (its other subfields are kept on write-back); a new tab has an empty one.
    QList<CCoPublishedItem> m_originals;
    int m_nCheck = 0;

    CVEYTabCtrl* m_tabs = nullptr;               // 1063
    QWidget* m_itemFields = nullptr;             // the item fields
    QPushButton* m_titleButton = nullptr;        // 1843 "Tytuł:"
    CVEYEdit* m_title = nullptr;                 // 1621
    QPushButton* m_responsibilityButton = nullptr; // 1842 "Ozn. odp.:"
    CVEYEdit* m_responsibility = nullptr;        // 1622
    CVEYCheckBox* m_checkBox = nullptr;          // 1844
    CHeadingList* m_headingList = nullptr;       // 1062
    QPushButton* m_add = nullptr;                // 1064 "&Dodaj"
    QPushButton* m_remove = nullptr;             // 1065 "&Usuń"

    // The caption of a tab: number, ". ", the title (16 characters or more: its first 12 and "...").
    static QString TabCaption(int index, const QString& title);

    void SaveFields() override;
    void DictionaryOffer(DictionaryAddPage& page) const override;
    QWidget* FocusWidget() const override;

    void OnAdd();
    void OnRemove();
    void SelectTab(int index);  // as a user's change of tab
    void OnTitle();
    void OnResponsibility();
    void OnHeadingRemove();

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PadArrays();
    void ShowCurrent();
    void StoreCurrent();
    void ShowItemFields(bool show);
};
