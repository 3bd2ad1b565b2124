/*
 * Shows the catalogue card text of the current description in a read-only, unwrapped text box and
 * passes the description to an installed print function. OnInitDialog builds the controls,
 * RefreshFields fills the box from GetCardText, and OnPrint runs the function that PrintCards
 * holds.
 */
#include "CPreviewSubDlg.h"

#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPreviewSubDlg::CPreviewSubDlg()
    : COpisSubDlg(165)
{
}

CPreviewSubDlg::CardPrinter& CPreviewSubDlg::PrintCards()
{
    // One printer for the whole program. It has to be installed before a page is built, because
    // OnInitDialog tests it only once to enable the button.
    static CardPrinter printer;
    return printer;
}

void CPreviewSubDlg::OnInitDialog()
{
    m_card = new QPlainTextEdit(this);
    m_card->setObjectName(QStringLiteral("c1216"));
    m_card->setReadOnly(true);
    m_card->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_print = new QPushButton(QStringLiteral("&Drukuj"), this);
    m_print->setAutoDefault(false);
    m_print->setEnabled(bool(PrintCards()));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_print);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_card, 1);
    layout->addLayout(buttons);
    connect(m_print, &QPushButton::clicked, this, &CPreviewSubDlg::OnPrint);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    // Set after SetDlgFont, so the card keeps this font whatever the page itself is given.
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPixelSize(16);
    courier.setWeight(QFont::Normal);
    m_card->setFont(courier);
}

QWidget* CPreviewSubDlg::FocusWidget() const
{
    return m_card;
}

void CPreviewSubDlg::RefreshFields()
{
    if (!m_card || !m_opis)
        return;
    QString text = m_opis->GetCardText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_card->setPlainText(text);
}

void CPreviewSubDlg::OnPrint()
{
    if (PrintCards() && m_opis)
        PrintCards()(window(), m_opis);
}
