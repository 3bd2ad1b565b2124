/*
 * Holds the rules of the coordinates sheet for terrestrial and celestial ranges. An entry is
 * normally completed first, which writes zeros into its rows, then checked by IsValid, and then
 * turned into text by Format, which checks nothing itself. ModeFor reads the description's
 * existing text to choose the pages, and Append joins the new range to it. Both entries share the
 * GeoRow fields, kept as text so that an empty unit stays distinct from a zero.
 */
#include "GeoCoordinates.h"

#include <initializer_list>

GeoCoordinates::SheetMode GeoCoordinates::ModeFor(const QString& coordinates)
{
    if (coordinates.isEmpty())
        return BothPages;
    // The search is case-sensitive and matches the "(RA " that CelestialCoordinates::Format
    // writes, so a text built there reopens on the celestial page.
    return coordinates.contains(QLatin1String("RA")) ? CelestialOnly : TerrestrialOnly;
}

QString GeoCoordinates::Append(const QString& coordinates, const QString& built)
{
    return coordinates.isEmpty() ? built : coordinates + QStringLiteral(", ") + built;
}

int GeoCoordinates::LeadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    int end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+')))
        ++end;
    // Comparing code units admits ASCII digits only. The limit of 10 counts the sign too; "12x"
    // gives 12, and text without a leading number gives 0 because toInt fails.
    while (end < t.size() && t[end].unicode() >= '0' && t[end].unicode() <= '9' && end < 10)
        ++end;
    return t.left(end).toInt();
}

namespace {
QString Unit(const QString& value, const QString& mark)
{
    return value.isEmpty() ? QString() : value + mark;
}

QString Numbers(const GeoRow& row)
{
    return Unit(row.first, QStringLiteral("°")) + Unit(row.minutes, QStringLiteral("'")) + Unit(row.seconds, QStringLiteral("\""));
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Terrestrial

QString& TerrestrialCoordinates::Text(int field)
{
    // Reverses Field: field 6 is row 2, unit 1, the minutes of LatitudeFrom. NoField must not be
    // passed, as it would index before the array.
    GeoRow& row = rows[field % 4];
    switch (field / 4) {
    case Degrees: return row.first;
    case Minutes: return row.minutes;
    default: return row.seconds;
    }
}

// Works from the smallest unit up, and a unit in use in one row is filled in all four. With only
// the seconds of one row typed, the other seconds and all minutes become "00" and all degrees "0".
void TerrestrialCoordinates::Complete(int focusedField)
{
    auto anyFilled = [this](int unit) {
        for (int r = 0; r < 4; ++r)
            if (!Text(Field(r, unit)).isEmpty())
                return true;
        return false;
    };
    auto fill = [this, focusedField](int unit, const QString& zero) {
        for (int r = 0; r < 4; ++r) {
            QString& t = Text(Field(r, unit));
            // The focused field is left empty so that a zero does not appear where the user is
            // about to type. NoField matches no field, so then all are filled.
            if (t.isEmpty() && Field(r, unit) != focusedField)
                t = zero;
        }
    };
    const bool seconds = anyFilled(Seconds);
    if (seconds)
        fill(Seconds, QStringLiteral("00"));
    // Seconds count as a request for minutes even when no minutes were typed; degrees follow from
    // minutes in the same way.
    const bool minutes = seconds || anyFilled(Minutes);
    if (minutes)
        fill(Minutes, QStringLiteral("00"));
    if (minutes || anyFilled(Degrees))
        fill(Degrees, QStringLiteral("0"));
}

bool TerrestrialCoordinates::IsValid() const
{
    int chosen = 0;
    for (int h : hemisphere)
        chosen += h >= 0 ? 1 : 0;
    if (chosen != 0 && chosen != 4)
        return false;
    // Together with the check above this means that all four rows need a hemisphere.
    if (hemisphere[LongitudeFrom] < 0 || hemisphere[LatitudeFrom] < 0)
        return false;
    int minutes = 0, seconds = 0;
    for (const GeoRow& row : rows) {
        if (row.first.isEmpty())
            return false;
        // Minutes and seconds are counted over the rows because each must be given in all four or
        // in none; a range may not mix precisions.
        minutes += row.minutes.isEmpty() ? 0 : 1;
        seconds += row.seconds.isEmpty() ? 0 : 1;
    }
    if ((minutes != 0 && minutes != 4) || (seconds != 0 && seconds != 4))
        return false;
    for (int r = 0; r < 4; ++r) {
        const bool longitude = r == LongitudeFrom || r == LongitudeTo;
        if (rows[r].first.size() > (longitude ? 3 : 2) || rows[r].minutes.size() > 2 || rows[r].seconds.size() > 2)
            return false;
        const int degrees = GeoCoordinates::LeadingNumber(rows[r].first);
        // The hemisphere carries the direction, so negative degrees are refused.
        if (degrees < 0 || degrees > (longitude ? 180 : 90))
            return false;
    }
    return true;
}

QString TerrestrialCoordinates::Format() const
{
    auto hemi = [this](int row, const QString& lead) {
        static const char* names[4][2] = {{"E", "W"}, {"E", "W"}, {"N", "S"}, {"N", "S"}};
        const int h = hemisphere[row];
        // The lead goes with the letter, so a row without a hemisphere also loses its "(" or "-".
        return h < 0 || h > 1 ? QString() : lead + QLatin1String(names[row][h]) + QLatin1Char(' ');
    };
    QString text = hemi(LongitudeFrom, QStringLiteral("(")) + Numbers(rows[LongitudeFrom]) + hemi(LongitudeTo, QStringLiteral("-")) +
                   Numbers(rows[LongitudeTo]);
    const QString latitude = hemi(LatitudeFrom, QString()) + Numbers(rows[LatitudeFrom]) + hemi(LatitudeTo, QStringLiteral("-")) +
                             Numbers(rows[LatitudeTo]);
    if (!latitude.isEmpty())
        text += QLatin1Char('/') + latitude + QLatin1Char(')');
    return text;
}

void TerrestrialCoordinates::ChooseHemisphere(int row, int index)
{
    hemisphere[row] = index;
    const int to = row == LongitudeFrom ? LongitudeTo : row == LatitudeFrom ? LatitudeTo : -1;
    // Only an unset to-row follows: choosing W for LongitudeFrom leaves an E already chosen for
    // LongitudeTo, so a range can cross the meridian.
    if (to >= 0 && hemisphere[to] < 0)
        hemisphere[to] = index;
}

// ---------------------------------------------------------------------------------------------------------
// Celestial

void CelestialCoordinates::Complete()
{
    // Components of one range in order: from-first, from-minutes, from-seconds, to-first, to-minutes,
    // to-seconds; a filled one fills the empty ones it depends on.
    auto completeRange = [](QString* c[6]) {
        // Each list names the earlier components that one depends on. To-minutes alone, say "30",
        // sets from-first, from-minutes and to-first to "0" and leaves both seconds empty. The
        // lists already include the needs of what they name, so one pass is enough.
        static const std::initializer_list<int> needs[6] = {{}, {0}, {0, 1}, {0}, {0, 1, 3}, {0, 1, 2, 3, 4}};
        for (int i = 1; i < 6; ++i) {
            if (c[i]->isEmpty())
                continue;
            for (int k : needs[i])
                if (c[k]->isEmpty())
                    *c[k] = QStringLiteral("0");
        }
    };
    for (int from : {int(AscensionFrom), int(DeclinationFrom)}) {
        GeoRow& f = rows[from];
        // Relies on each to-row directly following its from-row in Row.
        GeoRow& t = rows[from + 1];
        QString* c[6] = {&f.first, &f.minutes, &f.seconds, &t.first, &t.minutes, &t.seconds};
        completeRange(c);
    }
}

bool CelestialCoordinates::IsValid() const
{
    const GeoRow& raFrom = rows[AscensionFrom];
    const GeoRow& raTo = rows[AscensionTo];
    const GeoRow& decFrom = rows[DeclinationFrom];
    const GeoRow& decTo = rows[DeclinationTo];
    if (raFrom.first.isEmpty() || decFrom.first.isEmpty() || sign[DeclinationFrom] < 0)
        return false;
    // The range checks ask for the same components that Complete fills in, so they reject entries
    // that were not completed first.
    if (!raTo.seconds.isEmpty() &&
        (raFrom.minutes.isEmpty() || raFrom.seconds.isEmpty() || raTo.first.isEmpty() || raTo.minutes.isEmpty()))
        return false;
    if (!raTo.minutes.isEmpty() && (raFrom.minutes.isEmpty() || raTo.first.isEmpty()))
        return false;
    if (!decTo.minutes.isEmpty() && (decFrom.minutes.isEmpty() || decTo.first.isEmpty()))
        return false;
    if (!decTo.seconds.isEmpty() && (decTo.minutes.isEmpty() || decFrom.seconds.isEmpty() || decTo.first.isEmpty()))
        return false;
    for (int r = 0; r < 4; ++r) {
        const bool hours = r == AscensionFrom || r == AscensionTo;
        if (rows[r].first.size() > (hours ? 3 : 2) || rows[r].minutes.size() > 2 || rows[r].seconds.size() > 2)
            return false;
    }
    for (int r : {int(DeclinationFrom), int(DeclinationTo)}) {
        // The chosen sign is applied before the limit is tested; an unset sign counts as plus and
        // an empty to-row as 0.
        const int degrees = GeoCoordinates::LeadingNumber(rows[r].first) * (sign[r] == 1 ? -1 : 1);
        if (degrees < -90 || degrees > 90)
            return false;
    }
    // The to-declination needs sign and degrees together or neither. Format depends on this, since
    // it writes "-" for an unset sign.
    if ((sign[DeclinationTo] >= 0) != !decTo.first.isEmpty())
        return false;
    return true;
}

QString CelestialCoordinates::Format() const
{
    const GeoRow& raFrom = rows[AscensionFrom];
    const GeoRow& raTo = rows[AscensionTo];
    const GeoRow& decTo = rows[DeclinationTo];
    auto hms = [](const GeoRow& row) {
        return Unit(row.first, QStringLiteral("h")) + Unit(row.minutes, QStringLiteral("m")) + Unit(row.seconds, QStringLiteral("s"));
    };
    auto signed_ = [this](int row) { return sign[row] == 0 ? QStringLiteral("+") : QStringLiteral("-"); };
    auto dms = [&](int row) {
        const GeoRow& r = rows[row];
        return (r.first.isEmpty() ? QString() : signed_(row) + r.first + QStringLiteral("°")) + Unit(r.minutes, QStringLiteral("'")) +
               Unit(r.seconds, QStringLiteral("\""));
    };
    QString ra = hms(raFrom);
    // The to-part hangs on its first component; minutes or seconds without it are not written.
    if (!raTo.first.isEmpty())
        ra += QStringLiteral(" do ") + hms(raTo);
    QString dec = dms(DeclinationFrom);
    if (!decTo.first.isEmpty())
        dec += QStringLiteral(" do ") + dms(DeclinationTo);
    QString text;
    // The opening bracket comes with the right ascension and the closing one with the declination,
    // so the text is balanced only when both are present, as IsValid requires.
    if (!ra.isEmpty())
        text += QStringLiteral("(RA ") + ra;
    if (!dec.isEmpty())
        text += QStringLiteral("/Dekl.") + dec + QLatin1Char(')');
    return text;
}
