/*
 * Binds the eleven parts of a uniform title to their controls and labels, for a description or a
 * co-published item. Both Of overloads list pointers to the object's members and pass them to
 * Table, which joins three parallel arrays by index.
 */
#include "UniformTitleFields.h"

#include "catalog/CCoPublishedItem.h"
#include "catalog/Opis.h"

const QString UniformTitleFields::kIndicatorChars = QStringLiteral("0123456789");

namespace {
// The rows point into the caller's object, so the table may be used only while that object lives
// and stays in place.
QVector<UniformTitleField> Table(QString* values[11])
{
    static const int controls[11] = {1023, 1008, 1032, 1035, 1038, 1041, 1043, 1046, 1061, 1009, 1918};
    static const char* const labels[11] = {"Tytuł:",  "",        "Obsada:",       "Numer:",             "Nazwa części:", "Tonacja:",
                                           "Określenie:", "Wersja:", "Język tekstu:", "Aranżacja/trans.:", "Data wydania:"};
    QVector<UniformTitleField> out;
    for (int i = 0; i < 11; ++i)
        out.append({controls[i], QString::fromUtf8(labels[i]), values[i]});
    return out;
}
} // namespace

QVector<UniformTitleField> UniformTitleFields::Of(Opis& o)
{
    // The order must match controls and labels in Table; a swapped entry would put a value under
    // another field's label.
    QString* values[11] = {&o.uniformTitle,    &o.uniformSkipChars, &o.uniformMedium,   &o.uniformNumber,
                           &o.uniformPartName, &o.uniformKey,       &o.uniformForm,     &o.uniformVersion,
                           &o.uniformLanguage, &o.uniformArranged,  &o.uniformDate};
    return Table(values);
}

QVector<UniformTitleField> UniformTitleFields::Of(CCoPublishedItem& item)
{
    QString* values[11] = {&item.uniformTitle, &item.field0,  &item.medium,   &item.number,   &item.partName, &item.key,
                           &item.form,         &item.version, &item.language, &item.arranged, &item.date};
    auto table = Table(values);
    // Row 9 is the arrangement, the one label that differs for items.
    table[9].label = QStringLiteral("Aranżacja/transkrypcja:");
    return table;
}

bool UniformTitleFields::IsIndicator(const QString& text)
{
    return text.isEmpty() || (text.size() == 1 && kIndicatorChars.contains(text.at(0)));
}
