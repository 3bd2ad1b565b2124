/*
 * Collects what a list of acquisitions is to cover (a book, a range of numbers, two texts) and
 * gives it back in public members. The constructor only builds the controls; the first show fills
 * them from the database and from m_strIntro and m_strSummary, so a caller can preset these two
 * texts before showing the dialog. Choosing another book reads its number range again. accept()
 * copies the controls back into the members, which is why they hold the user's choice only after
 * Accepted.
 */
#include "CAcquisitionsPrintDlg.h"

#include "NumberRangeEdits.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

CAcquisitionsPrintDlg::CAcquisitionsPrintDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setObjectName(QStringLiteral("283"));
    setWindowTitle(QStringLiteral("Wydruk nabytków"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_books = new CVEYComboBox(this);
    m_books->setObjectName(QStringLiteral("1495"));
    grid->addWidget(new QLabel(QStringLiteral("Księga inwentarzowa:"), this), 0, 0);
    grid->addWidget(m_books, 0, 1, 1, 5);
    m_numbers = new NumberRangeEdits(this, 1496, 1497, 1498, 1499);
    grid->addWidget(new QLabel(QStringLiteral("Numery inwentarzowe od:"), this), 1, 0);
    grid->addWidget(m_numbers->fromEdit(), 1, 1);
    grid->addWidget(m_numbers->fromSpin(), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("do:"), this), 1, 3);
    grid->addWidget(m_numbers->toEdit(), 1, 4);
    grid->addWidget(m_numbers->toSpin(), 1, 5);
    layout->addLayout(grid);

    auto* introGroup = new QGroupBox(QStringLiteral("Tekst wprowadzający"), this);
    auto* introLayout = new QVBoxLayout(introGroup);
    m_intro = new QLineEdit(introGroup);
    m_intro->setObjectName(QStringLiteral("1500"));
    introLayout->addWidget(m_intro);
    layout->addWidget(introGroup);

    auto* summaryGroup = new QGroupBox(QStringLiteral("Podsumowanie"), this);
    auto* summaryLayout = new QVBoxLayout(summaryGroup);
    m_summary = new QPlainTextEdit(summaryGroup);
    m_summary->setObjectName(QStringLiteral("1501"));
    m_summary->setTabChangesFocus(true);
    summaryLayout->addWidget(m_summary);
    layout->addWidget(summaryGroup);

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

    connect(m_ok, &QPushButton::clicked, this, &CAcquisitionsPrintDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Until the first fill is over, changes of the current book are ignored here; OnInitDialog
    // loads the range itself, once.
    connect(m_books, &QComboBox::currentIndexChanged, this, [this] {
        if (m_initialised)
            LoadNumberRange();
    });
}

void CAcquisitionsPrintDlg::showEvent(QShowEvent* event)
{
    // The flag is set at the end of OnInitDialog, so showing the dialog again neither adds the
    // books a second time nor overwrites typed texts.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CAcquisitionsPrintDlg::OnInitDialog()
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    QList<InventoryBooks::Book> books;
    if (!InventoryBooks::LoadBooks(m_connection, books)) {
        VeyMessageBox(QStringLiteral("Błąd b1501 w odwołaniu do bazy!"), Vey::MB_OK | Vey::MB_ICONERROR);
    } else {
        // The first item added to an empty combo box becomes the current one and signals a change;
        // the blocker keeps that from the combo's listeners while the list is still being filled.
        const QSignalBlocker block(m_books);
        for (const InventoryBooks::Book& b : books)
            m_books->addItem(b.name, b.id);
        if (m_books->count() > 0)
            m_books->setCurrentIndex(0);
    }
    LoadNumberRange();
    m_intro->setText(m_strIntro);
    m_summary->setPlainText(m_strSummary);
    m_initialised = true;
}

void CAcquisitionsPrintDlg::LoadNumberRange()
{
    // With no book in the list (none exist, or they could not be read) the range is asked for book
    // 0.
    const int book = m_books->currentIndex() >= 0 ? m_books->currentData().toInt() : 0;
    int lowest = 0, highest = 0, step = 0;
    // step tells the two failures apart: 1 gives the message that there are no copies, any other
    // value the database error.
    if (!InventoryBooks::NumberRange(m_connection, book, lowest, highest, &step)) {
        VeyMessageBox(step == 1 ? QStringLiteral("W bazie nie ma wprowadzonych egzemplarzy!")
                                : QStringLiteral("Błąd b1505 w odwołaniu do bazy!"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    m_numbers->SetRange(lowest, highest);
    // Only 0 to 0 counts as an empty range and switches off the number fields and the OK button; 0
    // to 5 is a range like any other.
    const bool any = !(lowest == 0 && highest == 0);
    m_numbers->SetEnabled(any);
    m_ok->setEnabled(any);
}

void CAcquisitionsPrintDlg::accept()
{
    // The lower end is committed first; if either end is refused the dialog stays open and the
    // result members keep their earlier values.
    if (!m_numbers->CommitFrom() || !m_numbers->CommitTo())
        return;
    m_nBookId = m_books->currentIndex() >= 0 ? m_books->currentData().toInt() : 0;
    m_nFrom = m_numbers->From();
    m_nTo = m_numbers->To();
    m_strIntro = m_intro->text();
    m_strSummary = m_summary->toPlainText();
    QDialog::accept();
}
