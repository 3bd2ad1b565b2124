#pragma once
// What the Z39.50 query dialog decides: the ISBN check, the servers offered from the table SERVER, and
// the PQF queries with their readable descriptions. The user's text always goes into a PQF term in
// double quotes with its own quotes escaped, or (ISBN) as the bare digits of the number.

#include <QList>
#include <QMetaType>
#include <QString>

class CSQLConnection;

// The search handed from the query dialog to the results window.
struct Z3950Search {
    QString nationalQuery, nationalDescription, nationalHost, nationalSelected = QStringLiteral("N");
    QString orpegQuery, orpegDescription, orpegHost, orpegSelected = QStringLiteral("N"), orpegName;
    QString serverName;
    bool removePrevious = true;
};
Q_DECLARE_METATYPE(Z3950Search)

namespace Z3950Query {

enum Criterion { Isbn = 0, Author = 1, Title = 2 };

QString NormalizeIsbn(const QString& text);
bool IsValidIsbn(const QString& text);
QString FormatIsbn(const QString& text);

struct ServerRow {
    int id = 0;
    QString name, host;
};
// The rows of SERVER in their order that the dialog offers: "Biblioteka Narodowa" and, with the switch
// "Z3950", "ORPEG". False when the table cannot be read.
bool LoadServers(CSQLConnection* connection, bool z3950Switch, QList<ServerRow>& out);

// Fills the queries, descriptions and selected flags of the search for a criterion, the typed text and
// the chosen server's name (the hosts are filled by the caller from the offered rows).
void Build(int criterion, const QString& text, const QString& chosenServer, Z3950Search& search);

} // namespace Z3950Query
