#pragma once
// The page "Tytuł ujednolicony" of single-level sound recordings and printed music: field 240, the
// uniform title of the musical work with its indicator digit and nine further values. UniformTitleForm
// is the block of eleven edits it shares with the co-published item sheet.

#include "COpisSubDlg.h"
#include "UniformTitleFields.h"

#include <QVector>

class CVEYEdit;
class QGroupBox;

// The eleven labelled edits of a uniform title, bound to the texts of a UniformTitleFields table.
class UniformTitleForm {
public:
    // Builds the edits into parent (inside a group with the caption, when given).
    void Build(QWidget* parent, const QVector<UniformTitleField>& fields, const QString& groupCaption = QString());
    void Load();
    void Save();
    CVEYEdit* Edit(int control) const;

    QVector<UniformTitleField> m_fields;
    QVector<CVEYEdit*> m_edits;
    QGroupBox* m_group = nullptr;
};

class CUniformTitleSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CUniformTitleSubDlg();

    UniformTitleForm m_form;

    void SaveFields() override;
    QWidget* FocusWidget() const override;

protected:
    void OnInitDialog() override;
};
