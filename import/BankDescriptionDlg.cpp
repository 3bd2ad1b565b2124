/*
 * Shows the card of one bank description as read-only text and lets the user take it when picking.
 * The constructor loads the description and fills the text once; after that the buttons only
 * accept or reject, and CardText returns what is shown.
 */
#include "BankDescriptionDlg.h"

#include "catalog/OpisBank.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

BankDescriptionDlg::BankDescriptionDlg(int bankOpisId, bool picking, CSQLConnection* bank, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Opis"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_take = new QPushButton(QStringLiteral("&Pobierz"), this);
    m_close = new QPushButton(picking ? QStringLiteral("Anuluj") : QStringLiteral("Zamknij"), this);
    m_take->setVisible(picking);
    m_take->setDefault(picking);
    buttons->addWidget(m_take);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_take, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);

    OpisBank opis;
    // A null bank means the application's own bank connection.
    opis.connection = bank ? bank : &VeyApp().m_bankConnection;
    // When Init fails the text stays empty, which also disables the take button below.
    if (opis.Init(bankOpisId)) {
        opis.BuildCardLines();
        m_text->setPlainText(opis.cardLines.join(QLatin1Char('\n')));
    }
    // Needs the text to be filled already: an empty card cannot be accepted with this button.
    m_take->setEnabled(!m_text->toPlainText().isEmpty());
    resize(560, 420);
}

BankDescriptionDlg::~BankDescriptionDlg() = default;

QString BankDescriptionDlg::CardText() const
{
    return m_text->toPlainText();
}
