#pragma once
// The page "Karta katalogowa": the catalogue card of the description as the editor holds it now, built
// anew each time the page comes into view, in a fixed-pitch font; "&Drukuj" prints the cards.

#include "COpisSubDlg.h"

#include <functional>

class QPlainTextEdit;
class QPushButton;

class CPreviewSubDlg : public COpisSubDlg {
    Q_OBJECT
public:
    CPreviewSubDlg();

    QPlainTextEdit* m_card = nullptr;   // 1216
    QPushButton* m_print = nullptr;     // 1017 "&Drukuj"

    // The card-print dialog ("Wydruk kart") of the statements, run modally for the description; the
    // statements install it. Unset: "&Drukuj" is disabled.
    using CardPrinter = std::function<void(QWidget* parent, Opis* opis)>;
    static CardPrinter& PrintCards();

    void RefreshFields() override;
    void SaveFields() override {}
    QWidget* FocusWidget() const override;
    void OnPrint();

protected:
    void OnInitDialog() override;
};
