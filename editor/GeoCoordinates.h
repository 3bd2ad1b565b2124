#pragma once
// The coordinates of a cartographic description as the coordinates sheet builds them: a terrestrial
// entry (longitude and latitude ranges in hemisphere, degrees, minutes and seconds) and a celestial entry
// (a right-ascension range in hours, minutes and seconds and a declination range in signed degrees,
// minutes and seconds). Each entry completes omitted units with zeros, validates itself and formats the
// text that is appended to the description's coordinates. The sheet's pages hold one entry each and copy
// their controls into it and back.

#include <QString>

class GeoCoordinates {
public:
    // Which pages the sheet offers for the coordinates text already typed: both (terrestrial first) for
    // an empty text, only the celestial page for a text with "RA", else only the terrestrial page.
    enum SheetMode { BothPages = 0, TerrestrialOnly = 1, CelestialOnly = 2 };
    static SheetMode ModeFor(const QString& coordinates);
    // The coordinates text after a built range is appended: ", " separates it from an existing text.
    static QString Append(const QString& coordinates, const QString& built);
    // The whole number a text begins with, as the C library reads it (0 when none).
    static int LeadingNumber(const QString& text);
};

// One row of numbers: degrees (or hours), minutes, seconds.
struct GeoRow {
    QString first, minutes, seconds;
};

class TerrestrialCoordinates {
public:
    enum Row { LongitudeFrom = 0, LongitudeTo = 1, LatitudeFrom = 2, LatitudeTo = 3 };
    enum Unit { Degrees = 0, Minutes = 1, Seconds = 2 };
    // A field: row and unit; NoField for none (the focus is elsewhere).
    static constexpr int NoField = -1;
    static int Field(int row, int unit) { return unit * 4 + row; }

    // The hemisphere chosen per row: -1 none, 0 the first item ("E" or "N"), 1 the second ("W" or "S").
    int hemisphere[4] = {-1, -1, -1, -1};
    GeoRow rows[4];

    QString& Text(int field);
    // Fills empty seconds and minutes with "00" and empty degrees with "0" as far as any filled field of
    // the same or a smaller unit asks, never the focused field.
    void Complete(int focusedField = NoField);
    bool IsValid() const;
    // E.g. (E 14°07'00"-E 24°09'00"/N 54°50'00"-N 49°00'00")
    QString Format() const;
    // Choosing a hemisphere in a from-row chooses the same one in its to-row while that has none.
    void ChooseHemisphere(int row, int index);
};

class CelestialCoordinates {
public:
    enum Row { AscensionFrom = 0, AscensionTo = 1, DeclinationFrom = 2, DeclinationTo = 3 };

    // The declination signs: -1 none, 0 "p. Pn." (+), 1 "p. Pd." (-); only rows 2 and 3 have one.
    int sign[4] = {-1, -1, -1, -1};
    GeoRow rows[4];

    // Each filled component fills the empty components before it with "0".
    void Complete();
    bool IsValid() const;
    // E.g. (RA 12h30m do 13h/Dekl.+45°30' do +50°)
    QString Format() const;
};
