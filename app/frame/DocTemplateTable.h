#pragma once
// The 21 kinds of windows of daily work that the main window's commands open, in the order the
// application creates their templates. Each row names the kind's resource (its icon), its document,
// frame and view classes and the window, and gives the factory of its view once the subsystem that
// owns the window provides it.

#include "CDocTemplate.h"

#include <array>
#include <memory>
#include <vector>

enum DocKind : int {
    DOC_DESCRIPTION_LISTS = 0,   // description lists
    DOC_CATALOGUE,               // catalogue
    DOC_FREE_SEARCH,             // free-text search
    DOC_STATEMENTS,              // statements
    DOC_PERSONAL_HEADINGS,       // personal headings
    DOC_SUBJECT_HEADINGS,        // subject headings
    DOC_SERIES,                  // series
    DOC_PUBLISHERS,              // dictionary of publishers
    DOC_PLACES,                  // dictionary of places of publication
    DOC_RESPONSIBILITY,          // dictionary of statements of responsibility
    DOC_DESCRIPTION_VIEW,        // description view
    DOC_DESCRIPTION_VIEW2,       // description view, second frame
    DOC_BANK_DESCRIPTION_VIEW,   // bank description view
    DOC_BARCODE_LABELS,          // barcode labels
    DOC_INVENTORY_BOOKS,         // inventory books
    DOC_WITHDRAWALS,             // withdrawals
    DOC_STOCKTAKING,             // stocktaking
    DOC_BANK_CATALOGUE,          // description-bank catalogue
    DOC_BANK_STATEMENTS,         // bank statements
    DOC_ACCESSIONS,              // accessions register of periodicals
    DOC_Z3950_RESULTS,           // Z39.50 search results
    DOC_KIND_COUNT
};

struct DocKindInfo {
    int resourceId;
    const char* documentClass;
    const char* frameClass;
    const char* viewClass;
    const char* window;
};

// The rows of the table, indexed by DocKind.
const std::array<DocKindInfo, DOC_KIND_COUNT>& DocKindTable();
// The factory of a kind's view; empty while the kind's window is not available.
CDocTemplate::ViewFactory DocKindFactory(DocKind kind);
// The templates of all kinds, in table order.
std::vector<std::unique_ptr<CDocTemplate>> CreateDocTemplates();
