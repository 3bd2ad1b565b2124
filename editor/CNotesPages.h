#pragma once
// The "Pozostałe strefy" pages of the description editor: the general note, the standard number (ISBN or
// ISSN, coloured green or red by its check character while typed), the publisher's number, the UKD
// number with its dictionary button, the annotation and, for periodicals, the call number. At the second
// level a page edits the volume's note and number (and publisher's number) only; UKD and annotation
// belong to the main level and are hidden there.
//
// CBookNotesSubDlg      books, sound recordings (number labelled "Ozn. katal.:"), cartographic documents
// CNotesIsbnSubDlg      electronic documents
// CNotesSubDlg          films (no number)
// CPublisherNumberSubDlg printed music (with the publisher's number)
// CPeriodicalNotesSubDlg periodicals (ISSN and call number, no UKD)

#include "COpisSubDlg.h"
#include "StandardNumberCheck.h"

class CVEYEdit;
class QLabel;
class QPushButton;

class CNotesPageBase : public COpisSubDlg {
    Q_OBJECT
public:
    CVEYEdit* m_notes = nullptr;         // "Uwagi:" 500 $a
    QLabel* m_numberLabel = nullptr;     // 1165 "ISBN:" / "ISSN:"
    CVEYEdit* m_number = nullptr;        // 920 $a (022 $a for periodicals)
    QLabel* m_extraLabel = nullptr;
    CVEYEdit* m_extra = nullptr;         // 028 $a "Znak wydaw.:" or 860 $a "Sygnatura:"
    CVEYEdit* m_ukd = nullptr;           // 080 $a
    QPushButton* m_ukdButton = nullptr;  // 1820 "UKD..."
    QLabel* m_annotationLabel = nullptr; // 1155 "Adnotacja:"
    CVEYEdit* m_annotation = nullptr;    // 520 $a
    // The outcome of the last check of the number (Unchecked until it is checked).
    StandardNumberCheck::Outcome m_numberOutcome = StandardNumberCheck::Unchecked;

    void RefreshFields() override;
    void SaveFields() override;
    QWidget* FocusWidget() const override;
    void OnUkd();

protected:
    struct Layout {
        int notes = 0, number = 0, extra = 0, ukd = 0, annotation = 0;
        QString numberLabel, extraLabel;
        bool levels = true;        // the page has a second-level instance
        bool refreshUkd = true;    // RefreshFields takes a UKD number set elsewhere
    };
    CNotesPageBase(int templateId, Layout layout);
    void OnInitDialog() override;
    // The check of the number typed (the page's rule).
    virtual StandardNumberCheck::Outcome CheckNumber(const QString& text) const = 0;
    bool SecondLevel() const { return m_layout.levels && m_nLevelFlag == 1; }

private:
    void OnNumberChanged();
    QString* NotesField() const;
    QString* NumberField() const;
    QString* ExtraField() const;

    Layout m_layout;
};

class CBookNotesSubDlg : public CNotesPageBase {
    Q_OBJECT
public:
    CBookNotesSubDlg();

protected:
    void OnInitDialog() override;
    StandardNumberCheck::Outcome CheckNumber(const QString& text) const override;
};

class CNotesIsbnSubDlg : public CNotesPageBase {
    Q_OBJECT
public:
    CNotesIsbnSubDlg();

protected:
    StandardNumberCheck::Outcome CheckNumber(const QString& text) const override;
};

class CNotesSubDlg : public CNotesPageBase {
    Q_OBJECT
public:
    CNotesSubDlg();

protected:
    StandardNumberCheck::Outcome CheckNumber(const QString&) const override { return StandardNumberCheck::Unchecked; }
};

class CPublisherNumberSubDlg : public CNotesPageBase {
    Q_OBJECT
public:
    CPublisherNumberSubDlg();

protected:
    StandardNumberCheck::Outcome CheckNumber(const QString& text) const override;
};

class CPeriodicalNotesSubDlg : public CNotesPageBase {
    Q_OBJECT
public:
    CPeriodicalNotesSubDlg();

protected:
    StandardNumberCheck::Outcome CheckNumber(const QString& text) const override;
};
