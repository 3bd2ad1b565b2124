/*
 * Converts amounts between text and whole hundredths and values prices by their currency, in C++
 * and as SQL expressions. Read is the one parser, used by FromText and Shown, and Digits the one
 * formatter behind Text and Padded. IsOldCurrency and PriceValue have to agree with OldCurrencySql
 * and PriceValueSql, so a change on one side needs the same on the other.
 */
#include "Money.h"

#include <QRegularExpression>

namespace Money {

namespace {

constexpr Amount kLimit = Q_INT64_C(900000000000000000); // well inside qint64 for sums

// q / d rounded half away from zero (d > 0).
Amount DivideRounded(Amount q, Amount d)
{
    const Amount whole = q / d;
    const Amount rest = q % d;
    // The rest has the sign of q: -15000 / 10000 gives whole -1 and rest -5000, and 10000 >= 10000
    // moves the result to -2.
    if (rest >= 0 ? 2 * rest >= d : -2 * rest >= d)
        return whole + (q < 0 ? -1 : 1);
    return whole;
}

QString Digits(Amount amount, QChar point)
{
    const bool negative = amount < 0;
    // Adding 1 before the negation keeps the smallest qint64 from overflowing.
    const quint64 magnitude = negative ? quint64(-(amount + 1)) + 1 : quint64(amount);
    QString text = QString::number(magnitude / 100) + point + QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace

bool Read(const QString& text, Amount& amount)
{
    amount = 0;
    static const QRegularExpression pattern(QStringLiteral("^\\s*([-+]?)([0-9]*)(?:[.,]([0-9]*))?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    // The pattern also matches a lone sign or a lone comma; without any digit there is no amount.
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    // Sixteen digits times 100 stay below 10^18, so the multiplication cannot overflow before the
    // kLimit check.
    if (whole.size() > 16)
        return false;
    Amount value = whole.isEmpty() ? 0 : whole.toLongLong() * 100;
    // Padding makes "5" count as 50 hundredths; "1.005" gives 100 + 0 and then 1 for the third
    // digit, 101.
    const QString hundredths = (fraction + QStringLiteral("00")).left(2);
    value += hundredths.toLongLong();
    // The first digit past the hundredths decides the rounding; halves go away from zero.
    if (fraction.size() > 2 && fraction.at(2).digitValue() >= 5)
        value += 1;
    if (value > kLimit)
        return false;
    amount = m.captured(1) == QLatin1String("-") ? -value : value;
    return true;
}

Amount FromText(const QString& text)
{
    Amount amount = 0;
    return Read(text, amount) ? amount : 0;
}

QString Text(Amount amount)
{
    return Digits(amount, QLatin1Char(','));
}

QString Padded(Amount amount)
{
    return Text(amount).rightJustified(15, QLatin1Char(' '));
}

QString Shown(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return QString();
    Amount amount = 0;
    return Read(text, amount) ? Text(amount) : text;
}

QString ShownSql(const QString& column)
{
    return QStringLiteral("replace(to_char(%1, 'FM999999999999999990.00'), '.', ',')").arg(column);
}

bool IsOldCurrency(const QString& kind)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?([0-9]+)"));
    const QRegularExpressionMatch m = number.match(kind.trimmed());
    if (!m.hasMatch())
        return true;
    // Digits are compared one by one, so a number of any length cannot overflow.
    for (QChar c : m.captured(1))
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

QString OldCurrencySql(const QString& column)
{
    return QStringLiteral("(COALESCE(substring(btrim(CAST(%1 AS text)) from '^[-+]?[0-9]+'), '0')::numeric = 0)").arg(column);
}

Amount PriceValue(Amount price, bool oldCurrency)
{
    if (!oldCurrency)
        return price;
    // Otherwise 49,99 old złoty (4999) would round to 0; zero and negative prices go on to the
    // division.
    if (price > 0 && price < 100 * 100)
        return 1;
    return DivideRounded(price, 10000);
}

Amount PriceValue(const QString& price, const QString& kind)
{
    return PriceValue(FromText(price), IsOldCurrency(kind));
}

QString PriceValueSql(const QString& price, const QString& kind)
{
    return QStringLiteral("(CASE WHEN %1 THEN CASE WHEN %2 > 0 AND %2 < 100 THEN 0.01 ELSE round(CAST(%2 AS numeric) / 10000, 2) END "
                          "ELSE round(CAST(%2 AS numeric), 2) END)")
        .arg(OldCurrencySql(kind), price);
}

} // namespace Money
