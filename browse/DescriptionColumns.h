#pragma once
// The column records the catalogue's description lists share (the catalogue window, the description
// list, the free-text search results, the statement contents and the bank catalogue): column 0 "Typ"
// shows only the icon of the document kind, then "Hasło", "Tytuł", "Ozn. tomu", "M. wyd.", "Wydawca" and
// "Data wyd." at their widths in per cent of the grid's width.

class CVEYGrid;

struct DescriptionColumns {
    int iconSource = 9;  // the result column holding the kind
    int firstKind = 0;   // the value of that column for major type 1; major type k is firstKind + k - 1
    int widths[6] = {20, 30, 10, 12, 14, 10};
};

// Sets column records 0 to 6 of the grid (the grid already has at least seven); the other records
// are left as they are.
void SetDescriptionColumns(CVEYGrid& grid, const DescriptionColumns& columns = {});
