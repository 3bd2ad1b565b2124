/*
 * Asks which part of an inventory book to print and turns the answers into an
 * InventoryBookPrintRange. Choosing a book loads its lowest and highest numbers; from these follow
 * the numbers to print (m_first and m_last), the first page and the amount carried over. The order
 * matters, since the amount is computed for m_first and so needs ComputeNumbers() to have run.
 * accept() takes the final values from the controls, so a page or amount corrected by hand is what
 * Range() returns.
 */
#include "CInventoryBookPrintDlg.h"

#include "NumberRangeEdits.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The code in the message tells which read failed: b1609 the list of books, b1601 or b1603 the
// number range, b1605 the amount carried over.
void Error(const char* code)
{
    VeyMessageBox(QStringLiteral("Błąd %1 w odwołaniu do bazy!").arg(QLatin1String(code)), Vey::MB_OK | Vey::MB_ICONERROR);
}

QString AmountText(Money::Amount amount)
{
    return Money::Text(amount);
}

} // namespace

CInventoryBookPrintDlg::CInventoryBookPrintDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setObjectName(QStringLiteral("278"));
    setWindowTitle(QStringLiteral("Wydruk księgi inwentarzowej"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Zakres wydruku"), this);
    auto* grid = new QGridLayout(group);
    // A label whose mnemonic takes the focus to its field.
    const auto label = [&](const char* text, QWidget* field, int row, int column) {
        auto* l = new QLabel(QString::fromUtf8(text), group);
        l->setBuddy(field);
        grid->addWidget(l, row, column);
    };

    m_books = new CVEYComboBox(group);
    m_books->setObjectName(QStringLiteral("1479"));
    label("&Księga inwentarzowa:", m_books, 0, 0);
    grid->addWidget(m_books, 0, 1, 1, 4);

    m_numbers = new NumberRangeEdits(group, 1471, 1472, 1475, 1473);
    label("&Numery inwentarzowe od:", m_numbers->fromEdit(), 1, 0);
    grid->addWidget(m_numbers->fromEdit(), 1, 1);
    grid->addWidget(m_numbers->fromSpin(), 1, 2);
    label("d&o:", m_numbers->toEdit(), 1, 3);
    auto* toBox = new QHBoxLayout;
    toBox->addWidget(m_numbers->toEdit());
    toBox->addWidget(m_numbers->toSpin());
    grid->addLayout(toBox, 1, 4);

    m_amount = new CVEYEdit(group);
    m_amount->setObjectName(QStringLiteral("1476"));
    m_amount->SetType(15, true);
    m_amount->SetAllowedChars(QStringLiteral("0123456789,"));
    m_recountAmount = new QPushButton(QStringLiteral("&Przelicz"), group);
    m_recountAmount->setObjectName(QStringLiteral("1019"));
    // Push buttons in a QDialog are auto-default unless told otherwise. Without this, Enter
    // pressed while the button has the focus would recount instead of going to the default button.
    m_recountAmount->setAutoDefault(false);
    label("Kwota \"&z przeniesienia\":", m_amount, 2, 0);
    grid->addWidget(m_amount, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("PLN"), group), 2, 2);
    grid->addWidget(m_recountAmount, 2, 4);

    m_page = new CVEYEdit(group);
    m_page->setObjectName(QStringLiteral("1477"));
    m_page->SetType(15, true);
    m_page->SetAllowedChars(QStringLiteral("0123456789"));
    m_pageSpin = new QSpinBox(group);
    m_pageSpin->setObjectName(QStringLiteral("1478"));
    m_pageSpin->setRange(1, 9999);
    m_pageSpin->setMaximumWidth(18);
    m_recountPage = new QPushButton(QStringLiteral("P&rzelicz"), group);
    m_recountPage->setObjectName(QStringLiteral("1480"));
    m_recountPage->setAutoDefault(false);
    label("Po&czątek numeracji strony:", m_page, 3, 0);
    grid->addWidget(m_page, 3, 1);
    grid->addWidget(m_pageSpin, 3, 2);
    grid->addWidget(m_recountPage, 3, 4);

    m_wholePages = new QCheckBox(QStringLiteral("Dopełniaj do pełnych stron"), group);
    m_wholePages->setObjectName(QStringLiteral("1044"));
    m_wholePages->setToolTip(QStringLiteral("Drukuj całe strony zawierające wybrane numery"));
    m_skipEmpty = new QCheckBox(QStringLiteral("Pomiń puste numery"), group);
    m_skipEmpty->setObjectName(QStringLiteral("1045"));
    grid->addWidget(m_wholePages, 4, 0, 1, 5);
    grid->addWidget(m_skipEmpty, 5, 0, 1, 5);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("&Dalej"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CInventoryBookPrintDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // OnInitDialog() selects a book before m_initialised is set, so that selection does not load
    // the range here; it makes the load itself afterwards.
    connect(m_books, &QComboBox::currentIndexChanged, this, [this] {
        if (m_initialised)
            LoadNumberRange(true);
    });
    // A new starting number moves the numbers to print and the first page at once. The amount
    // needs a database query and waits for its own button.
    connect(m_numbers, &NumberRangeEdits::FromChanged, this, [this] {
        ComputeNumbers();
        ComputeFirstPage();
    });
    // The numbers come first because ComputeCarryOver() reads m_first, which also depends on the
    // whole-pages box, and ticking that box does not recompute it.
    connect(m_recountAmount, &QPushButton::clicked, this, [this] {
        ComputeNumbers();
        ComputeCarryOver();
    });
    connect(m_recountPage, &QPushButton::clicked, this, &CInventoryBookPrintDlg::ComputeFirstPage);
    // The spin box writes into the page field, whose text is what accept() reads. Typing in the
    // field does not move the spin box.
    connect(m_pageSpin, &QSpinBox::valueChanged, this, [this](int v) {
        m_page->setText(QString::number(v));
        m_page->setFocus();
        m_page->selectAll();
    });
    connect(m_amount, &QLineEdit::textChanged, this, &CInventoryBookPrintDlg::OnAmountChanged);
    connect(m_skipEmpty, &QCheckBox::clicked, this, &CInventoryBookPrintDlg::OnSkipClicked);
}

void CInventoryBookPrintDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

// The check boxes are set before LoadNumberRange(), which reads the whole-pages one through
// ComputeNumbers(). The amount is computed separately, because LoadNumberRange(false) leaves it
// out.
void CInventoryBookPrintDlg::OnInitDialog()
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    m_wholePages->setChecked(true);
    m_skipEmpty->setChecked(false);
    FillBooks();
    // An index outside the list, such as -1 from an empty combo box in the calling window, leaves
    // the first book selected.
    if (m_nBookIndex >= 0 && m_nBookIndex < m_books->count())
        m_books->setCurrentIndex(m_nBookIndex);
    LoadNumberRange(false);
    ComputeCarryOver();
    m_initialised = true;
}

void CInventoryBookPrintDlg::FillBooks()
{
    QString error;
    if (!InventoryBooks::LoadBooks(m_connection, m_bookList, &error)) {
        Error("b1609");
        return;
    }
    // Clearing and filling change the current index; the blocker keeps those changes from reaching
    // the connected handlers.
    const QSignalBlocker block(m_books);
    m_books->clear();
    for (const InventoryBooks::Book& b : m_bookList)
        m_books->addItem(b.name, b.id);
    if (m_books->count() > 0)
        m_books->setCurrentIndex(0);
}

// Gives 0 when no book is selected, for example after the list failed to load.
int CInventoryBookPrintDlg::BookId() const
{
    return m_books->currentIndex() >= 0 ? m_books->currentData().toInt() : 0;
}

// Loads the limits of the selected book and recomputes what depends on them. With bookChanged it
// also recounts the amount and switches the fields on or off; the limits 0 and 0 stand for a book
// with nothing to print.
void CInventoryBookPrintDlg::LoadNumberRange(bool bookChanged)
{
    int lowest = 0, highest = 0, step = 0;
    if (!InventoryBooks::NumberRange(m_connection, BookId(), lowest, highest, &step)) {
        // NumberRange() works in steps and reports through step where it stopped, which selects
        // the error code.
        Error(step == 1 ? "b1601" : "b1603");
        return;
    }
    m_numbers->SetRange(lowest, highest);
    ComputeNumbers();
    ComputeFirstPage();
    if (bookChanged) {
        ComputeCarryOver();
        const bool any = !(lowest == 0 && highest == 0);
        m_numbers->SetEnabled(any);
        m_amount->setEnabled(any);
        m_page->setEnabled(any);
        m_pageSpin->setEnabled(any);
        m_ok->setEnabled(any);
    }
}

void CInventoryBookPrintDlg::ComputeNumbers()
{
    InventoryBookPrintout::NumbersToPrint(m_numbers->From(), m_numbers->To(), m_wholePages->isChecked(), m_first, m_last);
}

void CInventoryBookPrintDlg::ComputeFirstPage()
{
    // Keeps the page within the spin box's range: a result of 0 becomes 1, and 12000 becomes 9999.
    const int page = qBound(1, InventoryBookPrintout::PageOf(m_numbers->From()), 9999);
    // Without the blocker, the valueChanged handler would pull the focus into the page field while
    // the user is still editing the numbers.
    const QSignalBlocker block(m_pageSpin);
    m_pageSpin->setValue(page);
    m_page->setText(QString::number(page));
}

// Takes the amount from ValueBelow() for m_first. On failure the old amount stays visible and the
// flag makes accept() refuse; typing another amount does not clear the flag, a successful recount
// does.
void CInventoryBookPrintDlg::ComputeCarryOver()
{
    Money::Amount value = 0;
    // Until a recount succeeds, the amount shown is none of this range's: the register is not printed.
    m_carryOverFailed = true;
    if (!InventoryBooks::ValueBelow(m_connection, BookId(), m_first, value)) {
        Error("b1605");
        return;
    }
    m_carryOverFailed = false;
    m_range.carryOver = value;
    m_amount->setText(AmountText(m_range.carryOver));
}

void CInventoryBookPrintDlg::OnAmountChanged()
{
    const bool valid = InventoryBookPrintout::AmountTextValid(m_amount->text());
    m_amount->SetFocusBkColor(valid ? QColor(Qt::yellow) : QColor(Qt::red));
    // A valid amount alone is not enough: a book with the limits 0 and 0 keeps the button
    // disabled.
    m_ok->setEnabled(valid && !(m_numbers->Lowest() == 0 && m_numbers->Highest() == 0));
}

// Skipping empty numbers and filling whole pages exclude each other. Unticking the skip option
// makes the other box available again but does not tick it.
void CInventoryBookPrintDlg::OnSkipClicked()
{
    if (m_skipEmpty->isChecked()) {
        m_wholePages->setChecked(false);
        m_wholePages->setEnabled(false);
    } else {
        m_wholePages->setEnabled(true);
    }
}

void CInventoryBookPrintDlg::accept()
{
    if (m_carryOverFailed) {
        VeyMessageBox(QStringLiteral("Nie udało się obliczyć kwoty \"z przeniesienia\". Księga nie zostanie wydrukowana.\n"
                                     "Przelicz kwotę ponownie."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // Both edits are committed before ComputeNumbers(), which reads them through From() and To().
    m_numbers->CommitFrom();
    m_numbers->CommitTo();
    ComputeNumbers();
    m_range.bookId = BookId();
    m_range.bookName = m_books->currentText();
    m_range.first = m_first;
    m_range.last = m_last;
    // An empty field converts to 0, which becomes page 1.
    m_range.firstPage = qMax(1, m_page->text().toInt());
    m_range.carryOver = Money::FromText(m_amount->text());
    m_range.skipEmpty = m_skipEmpty->isChecked();
    QDialog::accept();
}
