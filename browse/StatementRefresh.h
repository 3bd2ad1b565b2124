#pragma once
// The refresh notices the statement windows and the catalogue windows exchange (the statement id and a
// description id, -1 for none), and the services of other windows that the statements windows call.
// Windows connect to the notices they care about; the application installs the services.

#include <QObject>
#include <functional>

class QWidget;

class StatementRefresh : public QObject {
    Q_OBJECT
public:
    static StatementRefresh& Instance();

    // Opens the description window of a library description (Enter in the contents).
    std::function<void(int opisId, int opisTyp)> openDescription;
    // Shows a bank description's text (Enter in the bank contents).
    std::function<void(int opisId, QWidget* parent)> showBankDescription;
    // Runs the card take-over dialog for one bank statement; when not installed the window takes the
    // statement's card-file descriptions over itself.
    std::function<void(int statementId, QWidget* parent)> takeOverStatementCards;

Q_SIGNALS:
    void refreshStatements(int statementId, int opisId);
    void refreshBankStatements(int statementId, int opisId);
    void refreshBankCatalogue(int statementId, int opisId);
    void refreshCatalogue(int statementId, int opisId);
    void refreshSearchResults(int statementId, int opisId);
    void refreshDescriptionCard(int statementId, int opisId);
    // The bank catalogue, picking, asks the open description list to make a new catalogue description
    // from a bank description (its OPIS_ID and OPIS_TYP).
    void createFromBank(int bankOpisId, int opisTyp);
};
