#pragma once
// Dialog 361 "Pobieranie opisu z internetu": one criterion (ISBN, author, title), the search text and
// one of the offered Z39.50 servers, turned into the search of the results window (Z3950Query).

#include "Z3950Query.h"

#include <QDialog>

class CSQLConnection;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CZ3950SearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit CZ3950SearchDlg(CSQLConnection* connection, bool z3950Switch, QWidget* parent = nullptr);

    // Set before the dialog runs: opened from the results window ("Nowe"), and that window's list empty.
    bool fromResults = false;
    bool resultsEmpty = false;
    // Opened from the description list's new-description command.
    bool newDescription = false;

    const Z3950Search& search() const { return m_search; }
    QComboBox* serverCombo() const { return m_server; }
    QComboBox* criterionCombo() const { return m_criterion; }
    QLineEdit* textEdit() const { return m_text; }
    QCheckBox* removeBox() const { return m_remove; }

    // OK: builds the queries; false (the dialog stays) when the librarian stops at the ISBN question.
    bool BuildQuery();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    CSQLConnection* m_connection;
    bool m_switch;
    bool m_initialised = false;
    QList<Z3950Query::ServerRow> m_rows;
    Z3950Search m_search;
    QComboBox* m_server;
    QComboBox* m_criterion;
    QLineEdit* m_text;
    QCheckBox* m_remove;
};
