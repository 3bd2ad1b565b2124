#pragma once
// "Zakończenie skontrum": the end date, the notes and the protocol of the stocktaking being closed. The
// texts are taken as typed (they go to the database as bound values).

#include "StocktakingStore.h"

#include <QDialog>

class CSQLConnection;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

class CStocktakingFinishDlg : public QDialog {
    Q_OBJECT
public:
    CStocktakingFinishDlg(QWidget* parent, CSQLConnection* connection, int holdingCheckId, bool legacy);

    // Rejected without running when the stocktaking's notes and protocol could not be read (the reason is
    // shown): the close would write the empty fields over them.
    int exec() override;
    void accept() override;
    bool IsRead() const { return m_read; }

    // The values of the controls (valid after OK).
    Stocktaking::CloseFields Fields() const;

    QDateEdit* m_endDate = nullptr;
    QLineEdit* m_startDate = nullptr;
    QPlainTextEdit* m_startNote = nullptr;
    QPlainTextEdit* m_endNote = nullptr;
    QPlainTextEdit* m_committee = nullptr;
    QPlainTextEdit* m_inspectionBasis = nullptr;
    QPlainTextEdit* m_committeeNotes = nullptr;
    QPlainTextEdit* m_attachments = nullptr;

private:
    bool m_read = false;
    QString m_readError;
};
