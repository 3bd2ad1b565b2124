#pragma once
// The value lists of the forms that write the choice made in them (a copy's book, way of acquisition,
// withdrawal kind): a list that could not be read whole offers no choice at all.

#include <QString>

class CSQLConnection;
class QComboBox;

// Adds the rows of the query (id, name) to the box, each name with its id. False when the list could
// not be read whole: the user is told ("Nie udało się odczytać " what "."), and the box gets nothing.
[[nodiscard]] bool FillValueList(QComboBox* combo, CSQLConnection* connection, const QString& sql, const QString& what);
