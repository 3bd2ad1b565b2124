#pragma once
// "Inwentaryzacja": a run of scans. Each Enter marks one copy found and empties the field for the next;
// the open-stocktaking mark is read again before each marking, so a stocktaking closed at another
// workstation is noticed. Barcodes may be looked up in every book of the stocktaking.

#include "StocktakingStore.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class CSkontrumInwDoc;
class CSQLConnection;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CStocktakingMarkDlg : public QDialog {
    Q_OBJECT
public:
    // bookId: the book the dialog opens on (the window's book).
    CStocktakingMarkDlg(QWidget* parent, CSkontrumInwDoc* document, bool legacy, bool confirm, const QString& initialText,
                        int bookId);

    // "Z&atwierdź" (also Enter in the field).
    void OnMark();

    // One code marked in the book as the stocktaking window and this dialog mark it, with the boxes that
    // tell what came of it (the closed stocktaking's box is left to the caller). confirm: the question
    // before the marking; anyBook: a barcode is looked up in every book.
    static Stocktaking::MarkResult MarkWithBoxes(CSQLConnection* connection, int holdingCheckId, const QString& code,
                                                 int bookId, const QString& letterMark, bool confirm, bool anyBook);
    // The book's letter mark as it is now (another workstation may change it while a window is open);
    // false, told, when it cannot be read.
    static bool MarkInForce(CSQLConnection* connection, int bookId, QString& mark);

    // Run after each marking: the stocktaking windows refresh.
    std::function<void()> m_afterMark;

    QComboBox* m_book = nullptr;
    QLineEdit* m_code = nullptr;
    QCheckBox* m_confirm = nullptr;
    QCheckBox* m_anyBook = nullptr;

private:
    CSkontrumInwDoc* m_doc;
    bool m_legacy;
};
