/*
 * Builds a read-only summary of a chosen range and asks the user to confirm it. The caller fills
 * the public texts, the mode and the report pointer after construction, and the first show copies
 * the texts into the widgets. "&Tak" goes through OnYes, which runs the report and then accepts;
 * "&Nie" rejects without touching the report.
 */
#include "CRangeConfirmDlg.h"

#include "CollectionReportHooks.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CRangeConfirmDlg::CRangeConfirmDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("193"));
    setWindowTitle(QStringLiteral("Potwierdzenie wyboru"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_numbersLabel = new QLabel(QStringLiteral("Zakres nr inw.:"), this);
    m_numbersLabel->setObjectName(QStringLiteral("1595"));
    m_numbers = new QLineEdit(this);
    m_numbers->setObjectName(QStringLiteral("1300"));
    m_numbers->setReadOnly(true);
    m_books = new QPlainTextEdit(this);
    m_books->setObjectName(QStringLiteral("1301"));
    m_books->setReadOnly(true);
    m_books->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Capped at 60 pixels, so a long list of books scrolls inside its box instead of stretching
    // the dialog.
    m_books->setMaximumHeight(60);
    m_datesLabel = new QLabel(QStringLiteral("Zakres dat:"), this);
    m_datesLabel->setObjectName(QStringLiteral("1596"));
    m_dates = new QLineEdit(this);
    m_dates->setObjectName(QStringLiteral("1022"));
    m_dates->setReadOnly(true);
    m_waysLabel = new QLabel(QStringLiteral("Sposoby nab.:"), this);
    m_waysLabel->setObjectName(QStringLiteral("1594"));
    m_ways = new QPlainTextEdit(this);
    m_ways->setObjectName(QStringLiteral("1031"));
    m_ways->setReadOnly(true);
    m_ways->setMaximumHeight(60);
    grid->addWidget(m_numbersLabel, 0, 0);
    grid->addWidget(m_numbers, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Księgi inw.:"), this), 1, 0, Qt::AlignTop);
    grid->addWidget(m_books, 1, 1);
    grid->addWidget(m_datesLabel, 2, 0);
    grid->addWidget(m_dates, 2, 1);
    grid->addWidget(m_waysLabel, 3, 0, Qt::AlignTop);
    grid->addWidget(m_ways, 3, 1);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Czy wybór zakresu jest prawidłowy?"), this), 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* yes = new QPushButton(QStringLiteral("&Tak"), this);
    yes->setObjectName(QStringLiteral("1"));
    yes->setDefault(true);
    auto* no = new QPushButton(QStringLiteral("&Nie"), this);
    no->setObjectName(QStringLiteral("2"));
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, &CRangeConfirmDlg::OnYes);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
}

void CRangeConfirmDlg::showEvent(QShowEvent* event)
{
    // Filling waits for the first show because the caller sets the texts after the constructor has
    // run. Texts changed after that show do not reach the widgets, even when the dialog is hidden
    // and shown again.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CRangeConfirmDlg::OnInitDialog()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    m_numbers->setText(m_numbersText);
    m_books->setPlainText(m_booksText);
    m_dates->setText(m_datesText);
    m_ways->setPlainText(m_waysText);
    // The constructor gave the labels their inventory wording; a non-zero mode rewords three of
    // them. The books label has no member and keeps its text in both modes.
    if (m_withdrawalsMode) {
        m_numbersLabel->setText(QStringLiteral("Zakres nr ub.:"));
        m_datesLabel->setText(QStringLiteral("Zakres dat ub.:"));
        m_waysLabel->setText(QStringLiteral("Rodzaje ub.:"));
    }
}

void CRangeConfirmDlg::OnYes()
{
    // Runs before accept(), so this dialog is still open during the call. With no report set it is
    // simply accepted.
    if (m_report)
        RunCollectionReportDialog(*m_report);
    accept();
}
