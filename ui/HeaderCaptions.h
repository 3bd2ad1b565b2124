#pragma once
// Column captions of a list shown whole: the widths the lists give their columns in pixels suit a small
// font only, so a column narrower than its caption in the list's present font is widened to it.

class QHeaderView;
class QTreeView;

// Call after the captions, the widths and the font are set.
void WidenToCaptions(QHeaderView* header);
// The same for the texts of the list's rows: call once the rows are in. Columns are only widened.
void WidenToCells(QTreeView* view);
