/*
 * Shows one bank description as read-only card text and lets the user take it or cancel. Each
 * exec() first reloads the card and sets the buttons, then runs the modal loop, whose result tells
 * the caller which button was used. The caller therefore sets m_nOpisId and m_bViewOnly before
 * exec().
 */
#include "CDescriptionTextDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

CDescriptionTextDlg::CDescriptionTextDlg(QWidget* parent, CSQLConnection* mainConnection, CSQLConnection* bankConnection)
    : QDialog(parent), m_main(mainConnection ? mainConnection : &VeyApp().m_mainConnection),
      m_bank(bankConnection ? bankConnection : &VeyApp().m_bankConnection)
{
    setWindowTitle(QStringLiteral("Opis"));
    m_card = new QTextEdit;
    m_card->setObjectName(QStringLiteral("1554"));
    m_card->setReadOnly(true);
    m_take = new QPushButton(QStringLiteral("&Pobierz"));
    m_take->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Anuluj"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_take);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_card, 1);
    layout->addLayout(buttons);
    connect(m_take, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 420);
}

int CDescriptionTextDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void CDescriptionTextDlg::OnInitDialog()
{
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    // Set after SetDlgFont so that the card ends up with this fixed-width font.
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(16);
    m_card->setFont(font);
    // Cleared first, so a read that returns anything but Loaded::Row leaves an empty card, not the
    // previous description.
    m_card->clear();
    Opis opis;
    if (opis.LoadFromBank(m_nOpisId, m_main, m_bank, 0) == Loaded::Row)
        m_card->setPlainText(opis.GetCardText());
    // Set both ways on each run, so a dialog reused after view-only mode gets its take button
    // back.
    m_take->setVisible(!m_bViewOnly);
    m_take->setEnabled(!m_bViewOnly);
    m_cancel->setText(m_bViewOnly ? QStringLiteral("Zamknij") : QStringLiteral("&Anuluj"));
}
