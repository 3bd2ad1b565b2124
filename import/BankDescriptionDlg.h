#pragma once
// "Opis": the catalogue card of one description of the description bank. For a plain look the only
// button closes it ("Zamknij"); when the bank catalogue picks a description, "&Pobierz" takes it
// (Accepted) and the other button cancels.

#include <QDialog>

class CSQLConnection;
class QPlainTextEdit;
class QPushButton;

class BankDescriptionDlg : public QDialog {
    Q_OBJECT
public:
    BankDescriptionDlg(int bankOpisId, bool picking, CSQLConnection* bank, QWidget* parent = nullptr);
    ~BankDescriptionDlg() override;

    QString CardText() const;
    QPushButton* TakeButton() const { return m_take; }
    QPushButton* CloseButton() const { return m_close; }

private:
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_take = nullptr;
    QPushButton* m_close = nullptr;
};
