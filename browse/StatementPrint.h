#pragma once
// The statement printouts, written into the print engine: the list of statements and the contents of
// one statement, in the library's and in the bank's form. The window sets the page up and shows the
// preview; tests print the same content to PDF.

#include <QString>

class CSQLConnection;
class CVEYPrinter;

namespace StatementPrint {

// Margins (left 15 mm, top, right, bottom 10 mm), no item borders.
void PreparePage(CVEYPrinter& printer);

// Each Fill... is false when what it prints cannot be read whole: the user has been told what could not
// be read and the printer holds no printout to show.

// The statements of the database in the order the server returns them. bank: the bank's titles.
[[nodiscard]] bool FillList(CVEYPrinter& printer, CSQLConnection* connection, bool bank);

// The descriptions of a library statement by OPIS_AUTOR, each with its card paragraph, and on request
// its annotation (520) and its copies in stock ("Nr inw.: ..., Sygnatura: ...").
[[nodiscard]] bool FillContents(CVEYPrinter& printer, CSQLConnection* main, int statementId, const QString& statementName,
                  bool annotations, bool copies);

// The descriptions of a bank statement in the server's order, each with its bank card paragraph.
[[nodiscard]] bool FillBankContents(CVEYPrinter& printer, CSQLConnection* bank, int statementId);

// The text of one description of a library statement as the contents printout prints it. When the
// description (or only part of it) or its copies cannot be read, the text is empty and unread (when
// given) names what could not be, in the genitive ("opisu", "egzemplarzy opisu"); error says why.
QString DescriptionText(CSQLConnection* main, int opisId, bool annotations, bool copies, QString* unread = nullptr,
                        QString* error = nullptr);

} // namespace StatementPrint
