#pragma once
// What the catalogue window needs of other parts of the program, installed by the shell at start-up:
// the pending copy-move list of the description editor, the description editor itself, the copy
// counts dialog of the collection and the statements window. A hook left empty makes the command do
// nothing.

#include "KatalogCopyMove.h"

#include <QString>
#include <functional>

class QWidget;

// The copy counts of one heading, by document type.
struct KatalogCountRequest {
    QString filterWord;  // the document-kind filter word in decimal
    int scope = 0;       // 0: restricted to one heading
    int headingId = 0;
    QString table;       // WYST_HOS, WYST_TYT, WYST_SER, WYST_UKD or WYST_SKL
    QString keyColumn;   // its key column
    QString prefix;      // HOS, KTYT, SER, KUKD or SKL
    QString headingText; // the heading as the list shows it
};

struct KatalogServices {
    // The list of copies waiting to be moved, and its emptying after a completed move.
    std::function<KatalogMoveList()> pendingMove;
    std::function<void()> clearPendingMove;
    // Runs the description editor on an existing description.
    std::function<void(QWidget* parent, int opisId, int opisTyp)> editDescription;
    // Opens the description's window.
    std::function<void(int opisId, int opisTyp)> openDescription;
    // Runs the copy counts dialog modally.
    std::function<void(QWidget* parent, const KatalogCountRequest& request)> runCopyCount;
    // Opens (or brings forward) the statements window.
    std::function<void()> openStatements;
};
KatalogServices& KatalogHooks();
