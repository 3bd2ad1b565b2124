#pragma once
// The page "Hasła przedmiotowe": the subject headings of a description, fetched from the subject-heading
// authority, typed new, edited or removed. Row i of the list is heading i of the description at all
// times; every button changes the description at once. A fetched heading may also give the description
// its UKD number (SubjectHeadingRules::JoinUkd).

#include "COpisSubDlg.h"

#include <QStringList>
#include <functional>

class CVEYListCtrl;
class QPushButton;

class CSubjectHeadingsSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CSubjectHeadingsSubDlg();

    // What the heading picker returns: the chosen headings with their UKD numbers, and its "Dwukropek".
    struct Picked {
        QStringList headings;
        QStringList ukd;
        bool colon = false;
    };
    // The heading text dialog (caption, text in and out; true on OK) and the picker; tests replace them.
    using TextRunner = std::function<bool(QWidget* parent, const QString& caption, QString& text)>;
    using PickRunner = std::function<bool(QWidget* parent, Picked& picked)>;
    static TextRunner& RunHeadingText();
    static PickRunner& RunPicker();

    CVEYListCtrl* m_list = nullptr;     // 1345
    QPushButton* m_pick = nullptr;      // 1338 "&Pobierz"
    QPushButton* m_add = nullptr;       // 1339 "&Nowe"
    QPushButton* m_edit = nullptr;      // 1340 "&Edytuj"
    QPushButton* m_remove = nullptr;    // 1341 "&Usuń"

    void SaveFields() override {}
    QWidget* FocusWidget() const override;

    void OnPick();
    void OnNew();
    void OnEdit();
    void OnRemove();

protected:
    void OnInitDialog() override;

private:
    QStringList ListTexts() const;
    void Append(const QString& text);
};
