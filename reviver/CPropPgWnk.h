#pragma once
// Final page of the setup wizard: the outcome and the details of every step.

#include "CPropPage.h"

class QPlainTextEdit;
class QPushButton;

class CPropPgWnk : public CPropPage {
    Q_OBJECT
public:
    explicit CPropPgWnk(CPropShtMain* sheet);
    void OnSetActive() override;
    void Copy();

    QLabel* MessageLabel() const { return m_message; }
    QPlainTextEdit* Details() const { return m_details; }

private:
    QLabel* m_message;
    QPlainTextEdit* m_details;
    QPushButton* m_copy;
};
