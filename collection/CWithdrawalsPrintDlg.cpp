/*
 * Collects the options for a printed register of withdrawals. The constructor only lays out and
 * connects the widgets; the first show fills them from the database through OnInitDialog. Choosing
 * another book runs LoadRange, which sets the limits of the number fields and decides whether the
 * "Dalej" button can be pressed. Accepting copies the widgets into m_options, which the caller
 * reads through Options(). The check boxes are found by their numeric object names, so those ids
 * tie the methods together.
 */
#include "CWithdrawalsPrintDlg.h"

#include "NumberRangeEdits.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// A null connection falls back to the application's main one. No query runs here, so the caller
// can still set m_nBookIndex between construction and the first show.
CWithdrawalsPrintDlg::CWithdrawalsPrintDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setObjectName(QStringLiteral("350"));
    setWindowTitle(QStringLiteral("Wydruk ubytków"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // A label whose mnemonic takes the focus to its field.
    const auto label = [this](const QString& text, QWidget* field) {
        auto* l = new QLabel(text, this);
        l->setBuddy(field);
        return l;
    };
    m_books = new CVEYComboBox(this);
    m_books->setObjectName(QStringLiteral("1479"));
    grid->addWidget(label(QStringLiteral("&Księga inwentarzowa:"), m_books), 0, 0);
    grid->addWidget(m_books, 0, 1, 1, 5);
    m_numbers = new NumberRangeEdits(this, 1617, 1619, 1618, 1620);
    grid->addWidget(label(QStringLiteral("&Numery ubytków od:"), m_numbers->fromEdit()), 1, 0);
    grid->addWidget(m_numbers->fromEdit(), 1, 1);
    grid->addWidget(m_numbers->fromSpin(), 1, 2);
    grid->addWidget(label(QStringLiteral("d&o:"), m_numbers->toEdit()), 1, 3);
    grid->addWidget(m_numbers->toEdit(), 1, 4);
    grid->addWidget(m_numbers->toSpin(), 1, 5);
    // Each id becomes an object name and is the key that Check() looks up, so an id changed here
    // must change in the Check() calls too. The order of the list is the order on screen.
    const QList<QPair<int, QString>> checks = {{1044, QStringLiteral("Rodzaj ubytku")}, {1045, QStringLiteral("Data ubytkowania")},
                                               {1046, QStringLiteral("Sygnatura")},     {1047, QStringLiteral("Rok wydania")},
                                               {1048, QStringLiteral("Uwagi")},         {1049, QStringLiteral("Nazwa księgi")},
                                               {1066, QStringLiteral("Drukuj Protokół Komisji")}};
    // Rows 0 and 1 hold the book and the numbers. The seven boxes take rows 2 to 8, which leaves
    // row 9 for the ordinal number.
    int row = 2;
    for (const auto& [id, text] : checks) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(QString::number(id));
        m_checks.append(c);
        grid->addWidget(c, row++, 0, 1, 6);
    }
    m_ordinal = new CVEYEdit(this);
    m_ordinal->setObjectName(QStringLiteral("1621"));
    m_ordinal->SetType(2);
    m_ordinal->SetRange(1, 99999999);
    grid->addWidget(label(QStringLiteral("Nu&meracja porządkowa od:"), m_ordinal), row, 0);
    grid->addWidget(m_ordinal, row++, 1, 1, 5);
    m_committeeLabel = new QLabel(QStringLiteral("Skład Komisji:"), this);
    m_committeeLabel->setObjectName(QStringLiteral("1928"));
    m_committee = new QPlainTextEdit(this);
    m_committee->setObjectName(QStringLiteral("1008"));
    m_committee->setToolTip(QStringLiteral("Skład komisji (rozdzielać przecinkiem lub Enterem)"));
    m_committee->setMaximumHeight(70);
    grid->addWidget(m_committeeLabel, row, 0);
    grid->addWidget(m_committee, row++, 1, 1, 5);
    m_handedToLabel = new QLabel(QStringLiteral("Przekazano:"), this);
    m_handedToLabel->setObjectName(QStringLiteral("1929"));
    m_handedTo = new CVEYEdit(this);
    m_handedTo->setObjectName(QStringLiteral("1009"));
    grid->addWidget(m_handedToLabel, row, 0);
    grid->addWidget(m_handedTo, row++, 1, 1, 5);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("&Dalej"), this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CWithdrawalsPrintDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Changes of the index are ignored until OnInitDialog has finished, because it calls LoadRange
    // itself once the book is selected.
    connect(m_books, &QComboBox::currentIndexChanged, this, [this] {
        if (m_initialised)
            LoadRange();
    });
    // This has to come after the loop that fills m_checks, since Check() finds nothing before
    // that.
    connect(Check(1066), &QCheckBox::toggled, this, &CWithdrawalsPrintDlg::OnProtocol);
}

// Gives null for an id without a box. The callers in this class use the result unchecked, so they
// must pass ids from the constructor's list.
QCheckBox* CWithdrawalsPrintDlg::Check(int id) const
{
    for (QCheckBox* c : m_checks)
        if (c->objectName() == QString::number(id))
            return c;
    return nullptr;
}

void CWithdrawalsPrintDlg::showEvent(QShowEvent* event)
{
    // A dialog can be hidden and shown again; the flag keeps a later show from resetting what the
    // user has entered.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CWithdrawalsPrintDlg::OnInitDialog()
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection, QStringLiteral("select ksinw_id, ksinw_wyr_lit, ksinw_nazwa from ksiega_inw order by ksinw_num"),
                   rows)) {
        VeyMessageBox(QStringLiteral("Błąd c1609 w odwołaniu do bazy!"), Vey::MB_OK | Vey::MB_ICONERROR);
    } else {
        // The first item added to an empty combo box becomes the current one and would emit
        // currentIndexChanged. Signals stay blocked until the wanted book is selected.
        const QSignalBlocker block(m_books);
        // The item shows ksinw_nazwa and carries ksinw_id as its data, which LoadRange and
        // accept() read back.
        for (const QStringList& r : rows)
            m_books->addItem(r.value(2), r.value(0).toInt());
        // An index outside the list is ignored, which leaves the first book selected.
        if (m_nBookIndex >= 0 && m_nBookIndex < m_books->count())
            m_books->setCurrentIndex(m_nBookIndex);
    }
    LoadRange();
    Check(1045)->setChecked(true);
    Check(1044)->setChecked(true);
    Check(1049)->setChecked(true);
    m_ordinal->setText(QStringLiteral("1"));
    Check(1066)->setChecked(false);
    // Called directly because unticking a box that is already unticked emits no toggled signal,
    // and the committee fields would stay enabled.
    OnProtocol();
    m_committee->clear();
    m_handedTo->setText(QStringLiteral("na makulaturę komórce druków zbędnych bibliotece"));
    m_initialised = true;
}

// Reads the lowest and highest ub_numer of the selected book. Without a selected book it asks for
// id 0.
void CWithdrawalsPrintDlg::LoadRange()
{
    const int book = m_books->currentIndex() >= 0 ? m_books->currentData().toInt() : 0;
    int highest = 0, lowest = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("select coalesce(max(ub_numer), 0) from ubytek_ksinw where ksinw_id = %1").arg(book),
                        highest))
        VeyMessageBox(QStringLiteral("Błąd b1601 w odwołaniu do bazy!"), Vey::MB_OK | Vey::MB_ICONERROR);
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("select coalesce(min(ub_numer), 0) from ubytek_ksinw where ksinw_id = %1").arg(book),
                        lowest))
        VeyMessageBox(QStringLiteral("Błąd b1603 w odwołaniu do bazy!"), Vey::MB_OK | Vey::MB_ICONERROR);
    m_numbers->SetRange(lowest, highest);
    // For a book without withdrawals max and min are NULL, which coalesce turns into 0, so 0 and 0
    // together mean there is nothing to print. With 3 and 17 the fields and the button are
    // enabled.
    const bool any = !(lowest == 0 && highest == 0);
    m_numbers->SetEnabled(any);
    m_ok->setEnabled(any);
}

void CWithdrawalsPrintDlg::OnProtocol()
{
    const bool on = Check(1066)->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_committee), static_cast<QWidget*>(m_handedTo),
                       static_cast<QWidget*>(m_committeeLabel), static_cast<QWidget*>(m_handedToLabel)})
        w->setEnabled(on);
    if (on)
        m_committee->setFocus();
}

void CWithdrawalsPrintDlg::accept()
{
    // Both typed bounds must be committed before From() and To() are read. If either is refused,
    // the dialog stays open and m_options is left as it was.
    if (!m_numbers->CommitFrom() || !m_numbers->CommitTo())
        return;
    m_options.bookId = m_books->currentIndex() >= 0 ? m_books->currentData().toInt() : 0;
    m_options.bookName = m_books->currentText();
    m_options.from = m_numbers->From();
    m_options.to = m_numbers->To();
    m_options.kind = Check(1044)->isChecked();
    m_options.date = Check(1045)->isChecked();
    m_options.callMark = Check(1046)->isChecked();
    m_options.year = Check(1047)->isChecked();
    m_options.remarks = Check(1048)->isChecked();
    m_options.bookNameLine = Check(1049)->isChecked();
    // toInt() gives 0 for an empty or non-numeric text, which is raised to 1; "25" stays 25.
    m_options.firstOrdinal = qMax(1, m_ordinal->text().toInt());
    m_options.protocol = Check(1066)->isChecked();
    // Without the protocol these two fields keep their previous contents, so a reader of the
    // options has to look at protocol first.
    if (m_options.protocol) {
        m_options.handedTo = m_handedTo->text();
        m_options.committee = m_committee->toPlainText().trimmed();
    }
    QDialog::accept();
}
