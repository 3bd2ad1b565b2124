/*
 * Holds a list of headings in memory and decides which texts may join it, be edited or leave. The
 * items and the taken-over entries are two records tied by the id: TakeOver writes both, Remove
 * takes from both, and CanModify, HasCatalogued and MergedTypeFlags read the second. A taken-over
 * entry is one string: nine flag characters, K or N at position 9, the id from position 10 on. The
 * group checks and DictionaryHas query HASLA_OS, and a lookup that fails counts as finding
 * nothing, so it refuses nothing.
 */
#include "HeadingListRules.h"

#include "AuthoritySql.h"
#include "db/CSQLQuery.h"

using AuthoritySql::Lit;

HeadingListRules::HeadingListRules(CSQLConnection* connection)
    : m_connection(connection)
{
}

QString HeadingListRules::Message(Refusal r)
{
    switch (r) {
    case Refusal::Duplicate:
        return QStringLiteral("Hasło znajduje się już na liście");
    case Refusal::SameGroup:
        return QStringLiteral("Hasło z tej grupy jest już na liście");
    case Refusal::NothingSelected:
        return QStringLiteral("Nie zaznaczono hasła");
    case Refusal::TakenOverEdit:
        return QStringLiteral("Przejętego hasła nie można edytować");
    case Refusal::None:
        break;
    }
    return QString();
}

// The group set through SetOwnGroup stays, so a cleared and refilled list still refuses its own
// basic form.
void HeadingListRules::Clear()
{
    m_items.clear();
    m_takenOver.clear();
}

void HeadingListRules::Append(const QString& text, int data)
{
    m_items.append({text, data});
}

// The first item that conflicts, in list order, decides the refusal. SameGroup queries the
// database for each item passed.
HeadingListRules::Refusal HeadingListRules::AddNew(const QString& text)
{
    for (const Item& i : m_items) {
        if (i.text.compare(text, Qt::CaseInsensitive) == 0)
            return Refusal::Duplicate;
        if (SameGroup(i.text, text))
            return Refusal::SameGroup;
    }
    Append(text, -1);
    return Refusal::None;
}

HeadingListRules::Refusal HeadingListRules::AddPicked(const QString& text)
{
    for (const Item& i : m_items) {
        if (i.text == text)
            return Refusal::Duplicate;
        if (SameGroup(i.text, text))
            return Refusal::SameGroup;
    }
    Append(text, 0);
    return Refusal::None;
}

HeadingListRules::Refusal HeadingListRules::TakeOver(const QString& text, int id, const QString& typeFlags, bool catalogued)
{
    // A basic form's id equals its group number, so this keeps it from being listed among its own
    // other forms.
    if (m_ownGroup > 0 && id == m_ownGroup)
        return Refusal::SameGroup;
    for (const Item& i : m_items)
        if (i.text == text)
            return Refusal::Duplicate;
    Append(text, id);
    // Flags are cut or padded on the right to nine, which fixes K or N at position 9: flags 101,
    // catalogued, id 57 give 101000000K57.
    m_takenOver.append(typeFlags.left(9).leftJustified(9, QLatin1Char('0')) +
                       (catalogued ? QStringLiteral("K") : QStringLiteral("N")) + QString::number(id));
    return Refusal::None;
}

HeadingListRules::Refusal HeadingListRules::CanModify(int index) const
{
    if (index < 0 || index >= m_items.size())
        return Refusal::NothingSelected;
    if (IsTakenOver(m_items.at(index).data))
        return Refusal::TakenOverEdit;
    return Refusal::None;
}

HeadingListRules::Refusal HeadingListRules::Modify(int index, const QString& text)
{
    const Refusal r = CanModify(index);
    if (r != Refusal::None)
        return r;
    for (const Item& i : m_items)
        if (i.text == text)
            return Refusal::Duplicate;
    m_items[index].text = text;
    return Refusal::None;
}

int HeadingListRules::Remove(int index)
{
    if (index < 0 || index >= m_items.size())
        return -1;
    const QString id = QString::number(m_items.at(index).data);
    // Runs backwards because removeAt shifts the later entries down.
    for (qsizetype k = m_takenOver.size() - 1; k >= 0; --k)
        if (m_takenOver.at(k).mid(10) == id)
            m_takenOver.removeAt(k);
    m_items.removeAt(index);
    return index;
}

bool HeadingListRules::IsTakenOver(int id) const
{
    const QString s = QString::number(id);
    for (const QString& e : m_takenOver)
        if (e.mid(10) == s)
            return true;
    return false;
}

bool HeadingListRules::HasCatalogued() const
{
    for (const QString& e : m_takenOver)
        if (e.size() > 9 && e.at(9) == QLatin1Char('K'))
            return true;
    return false;
}

QString HeadingListRules::MergedTypeFlags() const
{
    // Position 0 is 1 whatever the entries hold; positions 1 to 8 are joined from the K entries
    // only. 101000000K57 and 100100000K60 give 101100000.
    QString out = QStringLiteral("100000000");
    for (const QString& e : m_takenOver) {
        if (e.size() <= 9 || e.at(9) != QLatin1Char('K'))
            continue;
        for (int k = 1; k < 9; ++k)
            if (e.at(k) == QLatin1Char('1'))
                out[k] = QLatin1Char('1');
    }
    return out;
}

int HeadingListRules::GroupOf(const QString& text) const
{
    if (!m_connection)
        return 0;
    QList<int> groups;
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT COALESCE(HOS_NUM_GR, 0) FROM HASLA_OS WHERE HOS_DODAT || HOS_TEKST = %1").arg(Lit(text)),
                            groups) ||
        groups.isEmpty())
        return 0;
    return groups.first();
}

bool HeadingListRules::SameGroup(const QString& a, const QString& b) const
{
    const int ga = GroupOf(a);
    // 0 stands for no row, no group number or a failed query, so two such headings must not pass
    // as one group.
    if (ga == 0)
        return false;
    return ga == GroupOf(b);
}

QString HeadingListRules::Inverted(const QString& name)
{
    // Trimming first puts the last blank between two words: Jan Maria Nowak becomes Nowak, Jan
    // Maria.
    const QString t = name.trimmed();
    const qsizetype blank = t.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return t;
    return t.mid(blank + 1).trimmed() + QStringLiteral(", ") + t.left(blank).trimmed();
}

QStringList HeadingListRules::TypedNames(const QString& typed)
{
    QString text = typed;
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        text = text.left(semicolon).trimmed();
    QStringList names;
    if (!text.contains(QLatin1Char(','))) {
        names << Inverted(text);
        return names;
    }
    // A trailing comma adds no empty name, since the loop ends on an empty rest; what follows the
    // third comma is dropped.
    QString rest = text;
    while (!rest.isEmpty()) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0) {
            names << Inverted(rest);
            break;
        }
        names << Inverted(rest.left(comma));
        rest = rest.mid(comma + 1);
        if (names.size() == 3)
            break;
    }
    return names;
}

QString HeadingListRules::StartsWithQuery(const QString& name)
{
    return QStringLiteral("SELECT HOS_ID FROM HASLA_OS WHERE HOS_TEKST LIKE '") + QuoteSQL(name, false) +
           QStringLiteral("%' ORDER BY HOS_TEKST LIMIT 1");
}

bool HeadingListRules::DictionaryHas(const QString& name) const
{
    QList<int> ids;
    return m_connection && AuthoritySql::Ints(m_connection, StartsWithQuery(name), ids) && !ids.isEmpty();
}
