#pragma once
// The catalogue cards of one description, without a screen: one card, the settings of the card print
// (INI section "Druk"), the inventory-number runs of each call number, the bottom line, the set of cards
// built from a description, and which card begins each printed page.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;
class Opis;

// One printed catalogue card.
struct CCatalogueCard {
    QString callNumber;      // printed at the right end of the top line; may be empty
    int continuation = 0;    // 0: the description fits on one card; else 1, 2, ... within one copy
    QString heading;         // "" for a card without heading
    QStringList body;        // at most 12 lines of the description's card text
    QString bottomLine;      // 50 characters: inventory numbers at the left, the UKD number at the right
};

// The settings of the card print, as the INI section "Druk" keeps them.
struct CatalogueCardSettings {
    int left = 176;            // "ML": millimetres from the left edge of the printable area
    int top = 70;              // "MG"
    int withoutHeading = 0;    // "BH"
    int mainHeading = 1;       // "HF"
    int otherHeadings = 1;     // "HF7"
    int subjectHeadings = 1;   // "HP"
    int titleCards = 0;        // "DT"
    bool portrait = false;     // "OR"
    bool perforated = false;   // "PP"
    int perSheet = 3;          // "PP1": 3 or 4
    bool annotations = true;   // "DA"
    bool subjects = true;      // "DP"
    bool callNumbers = true;   // "DS": card-file descriptions and periodicals
    bool inventoryNumbers = false; // "DN"

    void Read();
    void Write() const;
};

// The copies of one call number and the text of their inventory numbers.
struct CallNumberEntry {
    QString callNumber;
    QString inventoryText;
};

// One copy as the card print reads it.
struct CardCopy {
    QString callNumber;
    QString letterMark;
    int number = 0;
};

namespace CatalogueCards {

// The body lines a card holds and the width of the card text in characters.
constexpr int kBodyLines = 12;
constexpr int kCardWidth = 51;
constexpr int kBottomWidth = 50;
constexpr int kHeadingWidth = 52;

// The inventory-number texts of each distinct call number, in the order of the copies, which are sorted
// by call number, letter mark and number: runs of consecutive numbers of one book become "1A-3A", single
// numbers "5A", the parts joined with ", ".
QList<CallNumberEntry> InventoryRuns(const QList<CardCopy>& copies);
// The description's copies with a number in an inventory book, sorted for InventoryRuns.
bool ReadCopies(CSQLConnection* connection, int opisId, QList<CardCopy>& copies);

// The longest inventory text that fits beside the UKD number on the bottom line.
int InventoryLimit(const QString& ukd);
// The text cut back to its last ", " when it is longer than the limit, the comma kept and " ..." added;
// empty when no comma remains.
QString ShortenInventoryText(const QString& text, int limit);
// The 50-character bottom line: the (shortened) inventory text at the left, the UKD number at the right.
QString BottomLine(const QString& inventoryText, const QString& ukd);

// What the cards of a description are built from.
struct CardSource {
    QStringList lines;             // the card lines (heading block, body, UKD line last when there is one)
    QString ukd;
    QStringList formalHeadings;    // the first is the main heading
    QStringList coPublishedHeadings;
    QStringList subjectHeadings;
    QString title;
    QString callNumber;            // the card's call number ("" for none)
    QString inventoryText;         // the chosen call number's inventory text, or "" with none chosen
    bool withInventory = false;    // the inventory numbers go onto the bottom line
};

// The cards of one heading in `count` copies, each continued on as many cards as the text needs.
void AddCards(QList<CCatalogueCard>& cards, const CardSource& source, const QString& heading, int count);
// The top line of a card with a call number. fitting: the characters of the card font the card's width
// holds. When the heading (at most kHeadingWidth characters), three blanks and the call number fit, the
// call number stands at the line's right end; otherwise it follows the heading after three blanks, the
// heading cut so that the call number is printed whole.
struct TopLine {
    QString heading;
    bool callAtRight = true;
};
TopLine TopLineOf(const QString& heading, const QString& callNumber, int fitting);
// Every card of the description: without heading, main heading, other formal headings, headings of the
// co-published items, subject headings, title, each kind in the number of copies the settings ask for.
QList<CCatalogueCard> BuildCards(const CardSource& source, const CatalogueCardSettings& settings);
// The source of a description: its card lines at the card width, built with the settings' options, and
// the call number and inventory text chosen (an empty chosen call number with withInventory unset: none).
CardSource SourceOf(Opis& opis, const CatalogueCardSettings& settings, const CallNumberEntry* chosen);

// The index of the first card of every printed page: each card on plain paper, every perSheet-th card
// on perforated paper.
QList<int> PageStarts(int cardCount, bool perforated, int perSheet);
// How many cards the page beginning at `first` holds.
int CardsOnPage(int first, int cardCount, bool perforated, int perSheet);

} // namespace CatalogueCards
