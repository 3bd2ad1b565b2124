#pragma once
// "Opis": a bank description's catalogue card for a quick look before it is taken over. "&Pobierz" (OK)
// asks the caller to create a catalogue description from it; with the view-only flag the dialog only
// shows the card and its cancel button reads "Zamknij".

#include "catalog/Opis.h"

#include <QDialog>

class CSQLConnection;
class QPushButton;
class QTextEdit;

class CDescriptionTextDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDescriptionTextDlg(QWidget* parent = nullptr, CSQLConnection* mainConnection = nullptr,
                                 CSQLConnection* bankConnection = nullptr);

    // Set by the caller before the run.
    int m_nOpisId = 0;
    bool m_bViewOnly = false;

    int exec() override;
    void OnInitDialog();

    QTextEdit* CardText() const { return m_card; }
    QPushButton* TakeButton() const { return m_take; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    CSQLConnection* m_main;
    CSQLConnection* m_bank;
    QTextEdit* m_card = nullptr;   // 1554
    QPushButton* m_take = nullptr; // 1 "&Pobierz"
    QPushButton* m_cancel = nullptr; // 2 "&Anuluj"
};
