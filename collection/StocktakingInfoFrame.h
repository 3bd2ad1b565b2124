#pragma once
// What the two "Informacje" dialogs of a stocktaking share: their frame (the group "Informacje o
// skontrum" with the fields, "&Zamknij" under it) and the row of an empty list of books.

#include <functional>

class QDialog;
class QGridLayout;
class QString;
class QTreeWidget;

// Titles the dialog "Informacje", lays out the group whose grid fillGroup fills, and "&Zamknij" (rejecting
// the dialog) under it; the dialog gets that size.
void BuildStocktakingInfoFrame(QDialog* dialog, const std::function<void(QGridLayout*)>& fillGroup, int width, int height);

// The one row of a list of books with nothing in it ("brak pozycji", 0), then the message.
void ShowNoBooksRow(QTreeWidget* books, const QString& message);
