#pragma once
// The printed register of withdrawals ("Raport ubytków") and the protocol of the selection committee
// ("PROTOKÓŁ KOMISJI") of a range of withdrawal numbers of one inventory book. The column widths, the
// members of the committee, the description cell and the row heights are plain functions; Build lays the
// pages into a CVEYPrinter.

#include <QList>
#include <QString>
#include <QStringList>

#include "db/Money.h"

class CSQLConnection;
class CVEYPrinter;

struct WithdrawalsPrintOptions {
    int bookId = 0;
    QString bookName;
    int from = 0;
    int to = 0;
    bool kind = true;       // extra column "Rodzaj ubytku"
    bool date = true;       // "Data ubytk."
    bool callMark = false;  // "Sygn."
    bool year = false;      // "Rok wyd."
    bool remarks = false;   // "Uwagi"
    bool bookNameLine = true;
    int firstOrdinal = 1;
    bool protocol = false;
    QString committee;      // members, separated by commas or line breaks
    QString handedTo;       // "Przekazano:"
    int ExtraCount() const { return int(kind) + int(date) + int(callMark) + int(year) + int(remarks); }
};

class WithdrawalsPrintout {
public:
    enum Column { Lp, Number, Inventory, Description, Price, Year, CallMark, Kind, Date, Remarks };
    // The widths (per cent) of the printed columns in the order Lp, Numer ubytku, Nr inwent., Autor - Tytuł -
    // Tom, Cena, then the checked extras in the order Rok wyd., Sygn., Rodzaj ubytku, Data ubytk., Uwagi.
    static QList<QPair<Column, int>> Columns(const WithdrawalsPrintOptions& options);
    // The committee's members as printed lines ("1. name"); three dotted lines when none is given.
    static QStringList CommitteeLines(const QString& committee);
    // Author, " - ", title ("(...)" after a title of exactly 50 characters) and " - " with the volume.
    static QString DescriptionText(const QString& author, const QString& title, const QString& volume);
    // The row height for a measured description height.
    static int RowHeight(int measured);
    // The date "yyyy-mm-dd" as "yyyy mm-dd".
    static QString DateCell(const QString& date);
    // The "Przekazano" text broken into at most three lines of the width (tenths of a millimetre) in the
    // font; the test measure returns a text's width.
    template <typename Measure>
    static QStringList HandedToLines(const QString& text, int width, Measure measure)
    {
        QStringList lines;
        if (text.isEmpty())
            return lines;
        if (measure(text) <= width)
            return {text};
        QString line;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (measure(candidate) <= width || line.isEmpty()) {
                line = candidate;
                continue;
            }
            lines.append(line);
            if (lines.size() == 3)
                return lines;
            line = word;
        }
        if (!line.isEmpty() && lines.size() < 3)
            lines.append(line);
        return lines;
    }

    struct Result {
        int rows = 0;
        Money::Amount pln = 0; // in hundredths
        Money::Amount plz = 0;
        Money::Amount total = 0; // in grosze, each copy's price valued by itself (Money::PriceValue)
    };
    // Resets the printer and lays out the register or the protocol. False when the rows cannot be read.
    static bool Build(CVEYPrinter& printer, CSQLConnection* connection, const WithdrawalsPrintOptions& options,
                      Result* result = nullptr);
};
