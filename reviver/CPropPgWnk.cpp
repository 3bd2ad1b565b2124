/*
 * Shows how the wizard ended and lets the user copy the details. The page decides nothing itself:
 * it reads m_success and m_details from the flow, so both must be set before it is shown.
 */
#include "CPropPgWnk.h"

#include "CPropShtMain.h"
#include "SetupWizardFlow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// Title and message depend on the result, so they are filled in OnSetActive.
CPropPgWnk::CPropPgWnk(CPropShtMain* sheet) : CPropPage(sheet, QString(), QString())
{
    setObjectName(QStringLiteral("CPropPgWnk"));
    SubtitleLabel()->hide();
    QFont bold(QStringLiteral("Liberation Sans"));
    bold.setPixelSize(12);
    bold.setBold(true);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setFont(bold);
    m_message->setWordWrap(true);
    m_body->addWidget(m_message);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Szczegóły:"), this);
    label->setFont(bold);
    row->addWidget(label, 1);
    m_copy = new QPushButton(QStringLiteral("Kopiuj"), this);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setAutoDefault(false);
    row->addWidget(m_copy);
    m_body->addLayout(row);
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setReadOnly(true);
    m_details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The stretch factor gives spare height to the details, not to the message above.
    m_body->addWidget(m_details, 1);
    connect(m_copy, &QPushButton::clicked, this, &CPropPgWnk::Copy);
}

void CPropPgWnk::OnSetActive()
{
    m_sheet->SetWizardButtons(CPropShtMain::PSWIZB_FINISH);
    const bool success = Flow()->m_success;
    TitleLabel()->setText(success ? QStringLiteral("Gratulacje!") : QStringLiteral("Błąd konfiguracji!"));
    m_message->setText(success ? QStringLiteral("Program został pomyślnie podłączony do bazy!")
                               : QStringLiteral("Szczegółowy opis błędów znajduje się poniżej w oknie 'Szczegóły'."));
    // Works on a copy, so the flow's own text keeps its line ends: "a\r\nb" is shown as "a\nb".
    QString details = Flow()->m_details;
    details.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_details->setPlainText(details);
    // The result is final, so Finish is the one way on.
    m_sheet->EnableButton(CPropShtMain::ButtonNext, false);
    m_sheet->EnableButton(CPropShtMain::ButtonBack, false);
    m_sheet->EnableButton(CPropShtMain::ButtonCancel, false);
    ShowStatus(QString());
}

// Copying takes the selection, so the whole text is selected first; it stays marked afterwards,
// which shows the user what was taken.
void CPropPgWnk::Copy()
{
    m_details->selectAll();
    m_details->ensureCursorVisible();
    m_details->copy();
}
