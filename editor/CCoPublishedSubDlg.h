#pragma once
// The page "Pozycje współwydane" of single-level sound recordings and printed music: the works published
// together with the description (its fields 501), listed with their number, statement of responsibility
// and title, added and changed in the two-page sheet CCoPublishedSheet (CWspM01 title area, CWspM02
// uniform title) and removed singly or by the ticked rows. Rows are identified by position
// (CoPublishedItems); every change reaches the description at once.

#include "COpisSubDlg.h"
#include "CoPublishedItems.h"
#include "CUniformTitleSubDlg.h"

#include <QDialog>
#include <functional>

class CCoPublishedItem;
class CHeadingList;
class CSQLConnection;
class CVEYCheckBox;
class CVEYEdit;
class CVEYListCtrl;
class QPushButton;
class QTabWidget;

// Dialog 476 "Strefa tytułu": title, statement of responsibility, the item's personal headings and its
// dictionary mark.
class CWspM01 : public QWidget {
    Q_OBJECT
public:
    CWspM01(CCoPublishedItem* item, bool* mark, CSQLConnection* connection, QWidget* parent = nullptr);

    CVEYCheckBox* m_mark = nullptr;           // 1926
    CVEYEdit* m_title = nullptr;              // 1927
    CVEYEdit* m_responsibility = nullptr;     // 1928
    CHeadingList* m_headings = nullptr;       // 1929
    QPushButton* m_titleButton = nullptr;     // 1925 "Tytuł: "
    QPushButton* m_responsibilityButton = nullptr; // 1924 "Ozn. odp.: "
    bool m_bShown = false;

    // The sheet's OK: the page's values into the item (only when the page was shown).
    void Apply();
    void OnTitle();
    void OnResponsibility();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CCoPublishedItem* m_item;
    bool* m_markState;
};

// Dialog 477 "Tytuł ujednolicony": the item's uniform title.
class CWspM02 : public QWidget {
    Q_OBJECT
public:
    CWspM02(CCoPublishedItem* item, QWidget* parent = nullptr);

    UniformTitleForm m_form;
    bool m_bShown = false;

    void Apply();

protected:
    void showEvent(QShowEvent* event) override;
};

class CCoPublishedSheet : public QDialog {
    Q_OBJECT
public:
    CCoPublishedSheet(const QString& caption, CCoPublishedItem* item, bool* mark, CSQLConnection* connection,
                      QWidget* parent = nullptr);

    QTabWidget* m_tabs = nullptr;
    CWspM01* m_page1 = nullptr;
    CWspM02* m_page2 = nullptr;
    QPushButton* m_ok = nullptr;

    void accept() override;
};

class CCoPublishedSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CCoPublishedSubDlg();

    // Runs the item sheet with a caption; true on OK (the item and its mark then hold the new values).
    // Tests replace it.
    using SheetRunner = std::function<bool(QWidget* parent, const QString& caption, CCoPublishedItem& item, bool& mark)>;
    static SheetRunner& RunSheet();

    CVEYListCtrl* m_list = nullptr;    // 1303
    QPushButton* m_add = nullptr;      // 1734 "&Dodaj"
    QPushButton* m_change = nullptr;   // 1067 "&Zmień"
    QPushButton* m_remove = nullptr;   // 1413 "&Usuń"
    CoPublishedItems m_items;

    void SaveFields() override {}
    void DictionaryOffer(DictionaryAddPage& page) const override;
    QWidget* FocusWidget() const override;

    void OnAdd();
    void OnChange();
    void OnRemove();
    void Rebuild();

protected:
    void OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SizeColumns();
};
