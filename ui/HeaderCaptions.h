#pragma once
// Column captions of a list shown whole: the widths the lists give their columns in pixels suit a small
// font only, so a column narrower than its caption in the list's present font is widened to it.

class QHeaderView;

// Call after the captions, the widths and the font are set.
void WidenToCaptions(QHeaderView* header);
