/*
 * Marks copies as found one code after another, in a dialog that stays open between scans. OnMark
 * checks that the stocktaking is still open, reads the letter mark of the selected book, and
 * passes the code to MarkWithBoxes, which calls the store and turns its result into message boxes.
 * The result also decides whether the field is emptied for the next code and whether the
 * m_afterMark callback runs. MarkInForce and MarkWithBoxes work from their arguments alone and
 * read no control of the dialog. For the old storage the dialog lists the books, but OnMark
 * refuses to mark.
 */
#include "CStocktakingMarkDlg.h"

#include "CSkontrumInwDoc.h"
#include "StocktakingState.h"
#include "StocktakingStore.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CStocktakingMarkDlg::CStocktakingMarkDlg(QWidget* parent, CSkontrumInwDoc* document, bool legacy, bool confirm,
                                         const QString& initialText, int bookId)
    : QDialog(parent), m_doc(document), m_legacy(legacy)
{
    setWindowTitle(QStringLiteral("Inwentaryzacja"));
    auto* layout = new QVBoxLayout(this);
    auto* bookBox = new QGroupBox(QStringLiteral("Wybór księgi"), this);
    auto* bf = new QFormLayout(bookBox);
    m_book = new QComboBox(bookBox);
    bf->addRow(QStringLiteral("&Księga inwentarzowa:"), m_book);
    layout->addWidget(bookBox);
    auto* codeBox = new QGroupBox(QStringLiteral("Wprowadzanie numerów inwentaryzacyjnych"), this);
    auto* cl = new QVBoxLayout(codeBox);
    m_code = new QLineEdit(initialText, codeBox);
    m_confirm = new QCheckBox(QStringLiteral("z &potwierdzeniem"), codeBox);
    m_anyBook = new QCheckBox(QStringLiteral("ignoruj wybór księgi przy wprowadzaniu kodów kreskowych"), codeBox);
    m_confirm->setChecked(confirm);
    cl->addWidget(m_code);
    cl->addWidget(m_confirm);
    cl->addWidget(m_anyBook);
    layout->addWidget(codeBox);
    auto* buttons = new QHBoxLayout;
    auto* mark = new QPushButton(QStringLiteral("Z&atwierdź"), this);
    auto* close = new QPushButton(QStringLiteral("&Zamknij"), this);
    buttons->addStretch();
    buttons->addWidget(mark);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Enter in the code field already runs OnMark through returnPressed. An auto-default button
    // would be clicked by the same key press, marking the code twice or closing the dialog.
    mark->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(m_code, &QLineEdit::returnPressed, this, [this] { OnMark(); });
    connect(mark, &QPushButton::clicked, this, [this] { OnMark(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    const int id = m_doc->GetHoldingCheckId();
    // Both variants offer only books that have entries in this stocktaking. The old storage has to
    // reach the book through the copy (zasob), while HOLDINGCHECKENTRY holds the book id itself.
    const QString sql =
        m_legacy ? QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID in(SELECT "
                                  "zasob.zas_ksinw_id FROM skontrum join zasob on skontrum.sk_zas_id=zasob.zas_id where "
                                  "skontrum.sk_ski_id = %1 group by zasob.zas_ksinw_id) ORDER BY KSINW_NUM")
                 : QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID in(SELECT distinct "
                                  "inventorybookid FROM HOLDINGCHECKENTRY WHERE holdingcheckid=%1) ORDER BY KSINW_NUM");
    QList<QStringList> rows;
    // Each item carries the book id as its data, which OnMark reads back. If the read fails the
    // combo stays empty.
    if (Sql::Rows(m_doc->Connection(), sql.arg(id), rows))
        for (const QStringList& r : rows)
            m_book->addItem(r.value(1), r.value(0).toInt());
    // The book by its id: the order number of the books needs not be unique nor stay as the window read it.
    m_book->setCurrentIndex(qMax(0, m_book->findData(bookId)));
}

void CStocktakingMarkDlg::OnMark()
{
    if (m_legacy) {
        VeyMessageBox(QStringLiteral("Funkcja nie jest obsługiwana dla starego skontrum!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    CSQLConnection* c = m_doc->Connection();
    CProgramSettings* settings = VeyApp().m_settings;
    // The state is asked again for every code, because the stocktaking can be closed elsewhere
    // while this dialog is open.
    if (StocktakingState::GetParamInt(*c) == 0) {
        VeyMessageBox(QStringLiteral("Skontrum zostało zakończone"));
        if (settings) {
            settings->m_bStocktakingOpen = 0;
            const int count = StocktakingState::GetHoldingCheckCount(*c);
            // Only a positive count replaces the one kept in the settings, so a result of 0 does
            // not wipe out a known number.
            if (count > 0)
                settings->m_nStocktakingCount = count;
        }
        return;
    }
    if (m_code->text().trimmed().isEmpty())
        return;
    const int bookId = m_book->currentData().toInt();
    QString letterMark;
    // The letter mark is read anew for each code, so a change to the book during a run of scans
    // takes effect. On failure the box has already been shown and the code stays in the field.
    if (!MarkInForce(c, bookId, letterMark))
        return;
    const Stocktaking::MarkResult result = MarkWithBoxes(c, m_doc->GetHoldingCheckId(), m_code->text(), bookId, letterMark,
                                                         m_confirm->isChecked(), m_anyBook->isChecked());
    // The store can still report the close although the check above passed, when it happens
    // between the two calls. MarkWithBoxes shows no box for this result, so it is told here.
    if (result == Stocktaking::MarkResult::Closed) {
        VeyMessageBox(QStringLiteral("Skontrum zostało zakończone"));
        if (settings)
            settings->m_bStocktakingOpen = 0;
        return;
    }
    // After other results, such as an unknown or already found code, the text stays in the field
    // to be corrected and the callback does not run. Marked and Error both go on to the next code.
    if (result != Stocktaking::MarkResult::Marked && result != Stocktaking::MarkResult::Error)
        return;
    m_code->clear();
    m_code->setFocus();
    if (m_afterMark)
        m_afterMark();
}

bool CStocktakingMarkDlg::MarkInForce(CSQLConnection* connection, int bookId, QString& mark)
{
    QString error;
    // COALESCE makes a book without a letter mark give an empty text instead of NULL. A false
    // return means that the failure was already told and mark must not be used.
    if (!Sql::Scalar(connection, QStringLiteral("SELECT COALESCE(KSINW_WYR_LIT, '') FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(bookId),
                     mark, nullptr, &error)) {
        Sql::TellReadFailure(QStringLiteral("księgi inwentarzowej"), error);
        return false;
    }
    return true;
}

Stocktaking::MarkResult CStocktakingMarkDlg::MarkWithBoxes(CSQLConnection* connection, int holdingCheckId, const QString& code,
                                                           int bookId, const QString& letterMark, bool confirm, bool anyBook)
{
    using Stocktaking::MarkResult;
    Stocktaking::MarkOptions options;
    options.anyBook = anyBook;
    // The question is set only when confirmation is wanted; otherwise options.confirm keeps its
    // default. Anything but Yes, closing the box included, counts as a refusal.
    if (confirm)
        options.confirm = [](const Stocktaking::EntryInfo& entry) {
            return VeyMessageBox(QStringLiteral("Czy na pewno zainwentaryzować podany egzemplarz?\n\n%1").arg(entry.description),
                                 Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
        };
    // MarkCode reports through kind and text how it took the code. The starting value -1 lets the
    // Error case below recognise that kind was never set.
    int kind = -1;
    QString text;
    const MarkResult result = Stocktaking::MarkCode(connection, holdingCheckId, code, bookId, letterMark, nullptr, options,
                                                    &kind, &text);
    switch (result) {
    case MarkResult::Unknown:
        VeyMessageBox(QStringLiteral("Nie znaleziono egzemplarza o takim nr inwentarzowym ani kodzie kreskowym."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
        break;
    case MarkResult::LookupError:
        VeyMessageBox(QStringLiteral("Błąd podczas pobierania informacji o egzemplarzu."), Vey::MB_OK | Vey::MB_ICONERROR);
        break;
    case MarkResult::NotFound: {
        // Kind 1 gives the message about an inventory number, other kinds the one about a barcode.
        // The barcode message names the selected book only when the search was limited to it. With
        // kind 1 and text "125" the box ends in "Nr=125."; each variant has one %1 for the text.
        const QString message =
            kind == 1 ? QStringLiteral("W bieżącym raporcie skontrum, w danej księdze inwentarzowej nie ma numeru inwentarzowego o Nr=%1.")
            : !anyBook
                ? QStringLiteral("W bieżącym raporcie skontrum, w danej księdze inwentarzowej nie ma numeru zasobu o kodzie kreskowym %1.")
                : QStringLiteral("W bieżącym raporcie skontrum, nie ma numeru zasobu o kodzie kreskowym %1.");
        VeyMessageBox(message.arg(text), Vey::MB_OK | Vey::MB_ICONERROR);
        break;
    }
    case MarkResult::AlreadyFound:
        VeyMessageBox(QStringLiteral("Egzemplarz został już zainwentaryzowany."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        break;
    case MarkResult::NotSubjectWithdrawn:
        VeyMessageBox(QStringLiteral("Nie podlega inwentaryzacji - ubytek."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        break;
    case MarkResult::NotSubjectLoaned:
        VeyMessageBox(QStringLiteral("Nie podlega inwentaryzacji - wypożyczony."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        break;
    case MarkResult::Error:
        // A negative kind means the failure came before the code was classified, so the general
        // SQL message is shown instead of the one about the item.
        VeyMessageBox(kind < 0 ? QStringLiteral("Wystąpił błąd SQL.") : QStringLiteral("Błąd inwentaryzacji pozycji"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        break;
    // Marked and Closed end here without a box, and the caller acts on the returned result.
    default:
        break;
    }
    return result;
}
