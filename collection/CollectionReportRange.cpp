/*
 * Turns the choices of the range dialog into SQL conditions and the matching Polish descriptions,
 * which Build gathers into one CollectionReportRange. An empty condition means that the dimension
 * is not restricted. The others are parenthesised whole, so that Join can put AND between them
 * without splitting an inner OR. Withdrawals mode keeps the same logic and changes the columns for
 * numbers, dates and ways; the ways list then holds kinds of withdrawal.
 */
#include "CollectionReportRange.h"

#include "db/Convert.h"
#include "db/SqlStatement.h"

namespace {

// Empty terms stay empty rather than become "()", which would be invalid SQL and would get past
// the empty check in Join.
QString Parenthesised(const QString& terms)
{
    return terms.isEmpty() ? QString() : QLatin1Char('(') + terms + QLatin1Char(')');
}

} // namespace

// For example, "(A)", "" and "(B)" give "(A) AND (B)".
QString CollectionReportRange::Join(const QStringList& conditions)
{
    QStringList parts;
    for (const QString& c : conditions)
        if (!c.isEmpty())
            parts << c;
    return parts.join(QStringLiteral(" AND "));
}

QString CollectionRangeBuilder::NoWayItemText()
{
    return QStringLiteral("\"Bez sposobu nabycia\"");
}

QString CollectionRangeBuilder::NoKindItemText()
{
    return QStringLiteral("\"Bez rodzaju ubytku\"");
}

QString CollectionRangeBuilder::NoneItemText(bool withdrawalsMode)
{
    return withdrawalsMode ? NoKindItemText() : NoWayItemText();
}

QString CollectionRangeBuilder::LowerPlaceholder()
{
    return QStringLiteral("początku");
}

QString CollectionRangeBuilder::UpperPlaceholder()
{
    return QStringLiteral("końca");
}

// The leading decimal digits of a bound; "" for the placeholder word or a text without them.
QString CollectionRangeBuilder::BoundDigits(const QString& text, const QString& placeholder)
{
    if (text == placeholder)
        return QString();
    return DigitsPrefix(text);
}

// Either bound may be missing: "10" and "" give "(ZAS_NRI >= 10)", "10" and "20" give "(ZAS_NRI >=
// 10 AND ZAS_NRI <= 20)". The bounds go into the SQL as they are, so callers must pass plain
// digits or a quoted literal.
QString CollectionRangeBuilder::RangeOf(const QString& column, const QString& lower, const QString& upper)
{
    QString body;
    if (!lower.isEmpty())
        body = column + QStringLiteral(" >= ") + lower;
    if (!upper.isEmpty()) {
        if (!body.isEmpty())
            body += QStringLiteral(" AND ");
        body += column + QStringLiteral(" <= ") + upper;
    }
    return body.isEmpty() ? QString() : QLatin1Char('(') + body + QLatin1Char(')');
}

// Ticked ids 3 and 7 give "ZAS_KSINW_ID = 3 OR ZAS_KSINW_ID = 7". The result has no parentheses,
// so that ChosenCondition can still append a term; the caller must add them.
QString CollectionRangeBuilder::IdList(const QString& column, const QList<CollectionRangeItem>& items, bool skipNoWay)
{
    QStringList terms;
    for (const CollectionRangeItem& item : items) {
        if (!item.checked || (skipNoWay && item.none))
            continue;
        terms << column + QStringLiteral(" = ") + QString::number(item.id);
    }
    return terms.join(QStringLiteral(" OR "));
}

// With "Wybrane" and nothing ticked this is empty, which would cover every book. NoBookChecked
// lets the dialog catch that case beforehand.
QString CollectionRangeBuilder::BooksCondition(const CollectionRangeChoice& c)
{
    if (!c.booksOneByOne)
        return QString();
    return Parenthesised(IdList(QStringLiteral("ZAS_KSINW_ID"), c.books, false));
}

QString CollectionRangeBuilder::NumberRangeOf(const QString& column, const CollectionRangeChoice& c)
{
    if (!c.numberRange)
        return QString();
    return RangeOf(column, BoundDigits(c.lowerText, LowerPlaceholder()), BoundDigits(c.upperText, UpperPlaceholder()));
}

QString CollectionRangeBuilder::NumbersCondition(const CollectionRangeChoice& c)
{
    return NumberRangeOf(QStringLiteral("ZAS_NRI"), c);
}

QString CollectionRangeBuilder::WithdrawalNumbersCondition(const CollectionRangeChoice& c)
{
    return NumberRangeOf(QStringLiteral("UB_NUMER"), c);
}

QString CollectionRangeBuilder::DatesCondition(const CollectionRangeChoice& c)
{
    if (!c.dateRange)
        return QString();
    const QString column = c.withdrawalsMode ? QStringLiteral("UB_DATA") : QStringLiteral("ZKS_DATA_WPS");
    QString lower, upper;
    // An invalid start date is treated like an unticked one and sets no lower bound.
    if (c.useStartDate && c.startDate.isValid())
        lower = Sql::QuoteLiteral(FormatDate(c.startDate));
    const QString end = FormatDate(c.endDate);
    // An end date of today sets no upper bound, so rows dated later than today are covered as
    // well. Any other valid end date is itself included in the range.
    if (c.endDate.isValid() && end != FormatDate(c.today))
        upper = Sql::QuoteLiteral(end);
    return RangeOf(column, lower, upper);
}

bool CollectionRangeBuilder::NoneChosen(const CollectionRangeChoice& c)
{
    for (const CollectionRangeItem& item : c.ways)
        if (item.checked && item.none)
            return true;
    return false;
}

// The item without a way needs its own IS NULL term, because in SQL a comparison with = is never
// true for NULL. That item and id 5 ticked give "(ZKS_SPN_ID = 5 OR ZKS_SPN_ID IS NULL)"; that
// item alone gives "(ZKS_SPN_ID IS NULL)".
QString CollectionRangeBuilder::ChosenCondition(const QString& column, const CollectionRangeChoice& c)
{
    if (!c.waysOneByOne)
        return QString();
    QString terms = IdList(column, c.ways, true);
    if (NoneChosen(c))
        terms += (terms.isEmpty() ? QString() : QStringLiteral(" OR ")) + column + QStringLiteral(" IS NULL");
    return Parenthesised(terms);
}

QString CollectionRangeBuilder::WaysCondition(const CollectionRangeChoice& c)
{
    return ChosenCondition(QStringLiteral("ZKS_SPN_ID"), c);
}

QString CollectionRangeBuilder::KindsCondition(const CollectionRangeChoice& c)
{
    return ChosenCondition(QStringLiteral("UB_RUB_ID"), c);
}

QString CollectionRangeBuilder::NumbersText(const CollectionRangeChoice& c)
{
    if (!c.numberRange)
        return QStringLiteral("cała księga");
    // A bound that doesn't start with a digit is described by its placeholder, since it has no
    // leading digits to restrict the numbers: "abc" as the lower bound reads "początku". The test
    // against 128 is needed because isDigit() also accepts digits of other scripts.
    const auto shown = [](const QString& text, const QString& placeholder) {
        if (text == placeholder || (!text.isEmpty() && text.at(0).isDigit() && text.at(0).unicode() < 128))
            return text;
        return placeholder;
    };
    return QStringLiteral(" od ") + shown(c.lowerText, LowerPlaceholder()) + QStringLiteral(" do ") +
           shown(c.upperText, UpperPlaceholder());
}

QString CollectionRangeBuilder::DatesText(const CollectionRangeChoice& c)
{
    if (!c.dateRange)
        return QStringLiteral("cały przedział");
    const QString from = c.useStartDate ? FormatDate(c.startDate) : LowerPlaceholder();
    return QStringLiteral(" od ") + from + QStringLiteral(" do ") + FormatDate(c.endDate);
}

QString CollectionRangeBuilder::BooksText(const CollectionRangeChoice& c)
{
    if (!c.booksOneByOne)
        return QStringLiteral("wszystkie księgi");
    QStringList names;
    for (const CollectionRangeItem& item : c.books)
        if (item.checked)
            names << item.text;
    return names.join(QStringLiteral("; "));
}

QString CollectionRangeBuilder::WaysText(const CollectionRangeChoice& c)
{
    if (!c.waysOneByOne)
        return c.withdrawalsMode ? QStringLiteral("wszystkie rodzaje") : QStringLiteral("wszystkie sposoby");
    QStringList names;
    for (const CollectionRangeItem& item : c.ways)
        if (item.checked)
            names << item.text;
    return names.join(QStringLiteral("; "));
}

// An empty list chosen one by one also counts as nothing checked. With "Wszystkie" the ticks don't
// matter and the answer is false.
bool CollectionRangeBuilder::NoBookChecked(const CollectionRangeChoice& c)
{
    if (!c.booksOneByOne)
        return false;
    for (const CollectionRangeItem& item : c.books)
        if (item.checked)
            return false;
    return true;
}

bool CollectionRangeBuilder::NoWayChecked(const CollectionRangeChoice& c)
{
    if (!c.waysOneByOne)
        return false;
    for (const CollectionRangeItem& item : c.ways)
        if (item.checked)
            return false;
    return true;
}

CollectionReportRange CollectionRangeBuilder::Build(const CollectionRangeChoice& c)
{
    CollectionReportRange r;
    r.numbersText = NumbersText(c);
    r.booksText = BooksText(c);
    r.datesText = DatesText(c);
    r.waysText = WaysText(c);
    r.withdrawalsMode = c.withdrawalsMode ? 1 : 0;
    r.datesCondition = DatesCondition(c);
    r.booksCondition = BooksCondition(c);
    r.numbersCondition = c.withdrawalsMode ? WithdrawalNumbersCondition(c) : NumbersCondition(c);
    r.waysCondition = c.withdrawalsMode ? KindsCondition(c) : WaysCondition(c);
    r.waysChosen = c.waysOneByOne;
    // Ticks in the list count only when ways are chosen one by one; otherwise wayIds stays empty
    // and noWayChosen false. The item without a way is reported by the flag alone, as its id
    // stands for no dictionary row.
    if (c.waysOneByOne) {
        for (const CollectionRangeItem& item : c.ways)
            if (item.checked && !item.none)
                r.wayIds.append(item.id);
        r.noWayChosen = NoneChosen(c);
    }
    r.includeWithdrawn = c.includeWithdrawn ? 1 : 0;
    r.includeWithdrawnText = c.includeWithdrawn ? QStringLiteral("Tak") : QStringLiteral("Nie");
    return r;
}
