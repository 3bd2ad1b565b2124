#pragma once
// One work published together with a description (field 501 of the record text). Created with new by
// whoever reads a field 501 and owned by the list that holds it.
//
// The class belongs to catalogue editing; it lives here because the record model reads and writes it.

#include <QString>
#include <QStringList>

class CCoPublishedItem {
public:
    CCoPublishedItem();
    virtual ~CCoPublishedItem();

    void SetTitle(const QString& text) { title = text; }
    void SetResponsibility(const QString& text) { responsibility = text; }
    void AddIdentifier(const QString& text) { headings.append(text); }
    QString GetTitle() const { return title; }
    QString GetResponsibility() const { return responsibility; }

    // The text of one of the subfields b, 0, m, n, p, r, k, s, l, o, f (b is the uniform title of the work);
    // nullptr for any other code.
    QString* SubfieldText(QChar code);
    const QString* SubfieldText(QChar code) const { return const_cast<CCoPublishedItem*>(this)->SubfieldText(code); }

    QString title;          // a
    QString responsibility; // c
    QStringList headings;   // x: the personal names of the work, in order
    QString uniformTitle;   // b
    QString field0;         // 0
    QString medium;         // m
    QString number;         // n
    QString partName;       // p
    QString key;            // r
    QString form;           // k
    QString version;        // s
    QString language;       // l
    QString arranged;       // o
    QString date;           // f
};
