#pragma once
// The base of the pages that edit the edition, publication and physical description of a description
// (and of the card-catalogue source pages built the same way): a column of labelled edits, each bound to
// one text of the description (the main or the second level), with the buttons "Miejsce wyd..." and
// "Nazwa wydaw..." that fetch a place of publication and a publisher from their dictionaries, and the two
// boxes that say whether a new place and a new publisher go into those dictionaries when the
// description is saved.

#include "COpisSubDlg.h"

#include <QString>
#include <QVector>

class CVEYCheckBox;
class CVEYEdit;
class QLabel;
class QPushButton;

class CPublicationPage : public COpisSubDlg {
    Q_OBJECT
public:
    enum RowKind { Plain, Place, Publisher };
    struct Row {
        int control = 0;            // the edit
        int labelControl = 0;       // the label (or button) before it, 0 when it has no id of its own
        QString label;
        QString Opis::*field = nullptr;
        RowKind kind = Plain;
    };

    int m_nPlaceCheck = 0;     // 1825: new places go into their dictionary
    int m_nPublisherCheck = 0; // 1826: new publishers go into theirs
    CVEYCheckBox* m_placeBox = nullptr;
    CVEYCheckBox* m_publisherBox = nullptr;
    QPushButton* m_placeButton = nullptr;     // 1734
    QPushButton* m_publisherButton = nullptr; // 1817
    CVEYEdit* m_placeEdit = nullptr;
    CVEYEdit* m_publisherEdit = nullptr;

    // The edit of a control id (nullptr when the page has none), and its label or button.
    CVEYEdit* Edit(int control) const;
    QWidget* Label(int labelControl) const;

    void SaveFields() override;
    void DictionaryOffer(DictionaryAddPage& page) const override;
    QWidget* FocusWidget() const override;
    void OnPlace();
    void OnPublisher();

    // A place or publisher chosen from a dictionary joined to the edit's text: " ; " between them.
    static QString JoinChosen(const QString& old, const QString& chosen);

    static const QString kPlaceTooltip;     // "Zapisz w słowniku miejsc wydań"
    static const QString kPublisherTooltip; // "Zapisz w słowniku nazw wydawców"

protected:
    explicit CPublicationPage(int templateId);
    // The rows of the page for its flags, in order.
    virtual QVector<Row> Rows() const = 0;
    // Label changes for the page's flags, after the rows are built.
    virtual void AdjustLabels() {}
    void OnInitDialog() override;
    void SetLabel(int labelControl, const QString& text);

private:
    QVector<Row> m_rows;
    QVector<CVEYEdit*> m_edits;
    QVector<QWidget*> m_labels;
};
