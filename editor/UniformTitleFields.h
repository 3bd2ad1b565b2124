#pragma once
// The eleven values of a uniform title of a musical work, as the uniform-title page edits them in field
// 240 of a description and the co-published items sheet in an item's field 501: one table of control,
// label and value, so both pages lay out and copy the same fields in the same order.

#include <QString>
#include <QVector>

class CCoPublishedItem;
class Opis;

struct UniformTitleField {
    int control;   // the control id of the pages
    QString label; // its label ("" for the indicator box before the title)
    QString* text; // the value it edits
};

class UniformTitleFields {
public:
    enum { Title = 0, Indicator = 1 };
    // In order: title, indicator, medium, number, part name, key, form, version, language, arrangement,
    // date; the arrangement label of the item reads "Aranżacja/transkrypcja:".
    static QVector<UniformTitleField> Of(Opis& opis);
    static QVector<UniformTitleField> Of(CCoPublishedItem& item);
    // The indicator takes at most one character, a digit.
    static bool IsIndicator(const QString& text);
    static const QString kIndicatorChars; // "0123456789"
};
