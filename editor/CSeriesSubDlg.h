#pragma once
// The field page "Strefa serii" ("Strefa cykli" for films, electronic documents and printed music): the
// series of the description, or of its volume or part, with title, ISSN and number within the series.
// Unlike the other pages it changes the description's series list at once.

#include "COpisSubDlg.h"

#include <QDialog>
#include <functional>

class CVEYEdit;
class CVEYListCtrl;
class OpisSeriesList;
class QPushButton;

// Dialog 463 "Serie": one series entry.
class CSeriesEntryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSeriesEntryDlg(QWidget* parent = nullptr);

    QString m_strTitle;
    QString m_strIssn;
    QString m_strNumber;
    CVEYEdit* m_title = nullptr;         // 1886
    QPushButton* m_titleButton = nullptr; // 1889 "Tytuł..."
    CVEYEdit* m_issn = nullptr;          // 1887
    CVEYEdit* m_number = nullptr;        // 1888

    void OnTitle();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_initialised = false;
};

class CSeriesSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CSeriesSubDlg();

    int m_nLevel = 0;   // 0 the description's series, 1 the volume's
    CVEYListCtrl* m_list = nullptr;   // 1303
    QPushButton* m_new = nullptr;     // 1884 "Nowe"
    QPushButton* m_edit = nullptr;    // 1883 "Edytuj"
    QPushButton* m_delete = nullptr;  // 1734 "Usuń"

    // The entry dialog: true on OK with the three texts. Tests replace it.
    using EntryRunner = std::function<bool(QWidget* parent, QString& title, QString& issn, QString& number)>;
    static EntryRunner& RunEntry();

    void SaveFields() override {}
    QWidget* FocusWidget() const override;

    void OnNew();
    void OnEdit();
    void OnDelete();
    OpisSeriesList* List() const;

protected:
    void OnInitDialog() override;

private:
    void UpdateButtons();
    bool TitleTaken(const QString& title, int except) const;
};
