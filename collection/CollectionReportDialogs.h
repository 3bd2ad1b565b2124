#pragma once
// What the collection report dialogs share: the "&Drukuj" / "&Zamknij" row under their lists, and the
// frame of their printouts (the fonts, the block of the chosen range, the page header).

#include <QList>
#include <QPair>
#include <QString>

class CVEYPrinter;
class QBoxLayout;
class QDialog;
class QPushButton;

// Adds the right-aligned "&Drukuj" (object name printId) and "&Zamknij" (object name "1", the default
// button, accepting the dialog) to the layout; gives the print button, for the caller to connect.
QPushButton* AddReportButtons(QDialog* dialog, QBoxLayout* layout, const QString& printId);

// Empties the printer, names the printout and registers the four fonts every report starts with:
// 0 Arial 10, 1 Arial 10 bold, 2 Arial 12 bold (the header), 3 Arial 12 bold italic.
void BeginReportPrintout(CVEYPrinter& printer, const QString& title);

// The block of the chosen range at the top of the first page: per line its label, then "- " and its text.
void AddReportRangeBlock(CVEYPrinter& printer, const QList<QPair<QString, QString>>& lines);

// The header of every page (the first too): the text centred in font 2, 80 high; no page numbers.
void SetReportPageHeader(CVEYPrinter& printer, const QString& text);
