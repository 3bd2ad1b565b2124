#pragma once
// The document-type icons that the lending desk's lists show beside a copy: one per major type of
// description, indexed by the value of the column the icon is taken from.

class CVEYGridColumn;

void SetCopyTypeIcons(CVEYGridColumn& column);
