#pragma once
// The entry points of the collection reports: the range dialog of the collection value report (of the
// collection or of its withdrawals) and of the collection structure report, the count of descriptions and
// copies over the whole catalogue, and the same count for one heading of the catalogue window.

#include <QString>

class QWidget;

// The range dialog and the value report; withdrawalsMode 1 reports the withdrawn copies.
void RunCollectionValueReport(QWidget* parent, int withdrawalsMode);
// The range dialog and the structure report.
void RunCollectionStructureReport(QWidget* parent);
// "Parametry", then on OK the counts of the whole catalogue.
void RunDescriptionCount(QWidget* parent);
// The counts for one heading of the catalogue window: occurrenceTable, occurrenceKey and headingKey name
// the heading kind ("WYST_TYT", "WST_KTYT_ID", "KTYT"; "WYST_UKD", "WST_KUKD_ID", "KUKD"; "WYST_HOS",
// "WST_HOS_ID", "HOS"; "WYST_SKL", "WST_SKL_ID", "SKL"; "WYST_SER", "WST_SER_ID", "SER"); filter is the
// catalogue's document-type filter word ("%d" of nine digits, the digit 9 - major type 1 when shown).
void RunHeadingCopyCount(QWidget* parent, int headingId, const QString& occurrenceTable, const QString& occurrenceKey,
                         const QString& headingKey, const QString& headingText, const QString& filter);
