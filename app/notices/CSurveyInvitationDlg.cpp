/*
 * Shows a modal invitation with three buttons and carries the answer in one integer, m_value.
 * Run() resets it, runs the dialog and returns it without looking at the QDialog result, so a
 * handler must store its number before it closes the dialog. The third button gets its number from
 * a second dialog.
 */
#include "CSurveyInvitationDlg.h"

#include "CSurveyRemindLaterDlg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSurveyInvitationDlg::CSurveyInvitationDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Ankieta"));
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setPlainText(QStringLiteral(
        "Szanowni Państwo, \r\n\r\nProsimy o wypełnienie krótkiej ankiety dotyczącej dotychczasowej wersji programu "
        "VEY Lumetra. Uzyskane w toku badania wyniki pozwolą nam lepiej dostosować program do Państwa potrzeb, "
        "jak również usprawnią serwis. \r\n\r\nZ poważaniem, \r\nFirma VEY"));
    m_goButton = new QPushButton(QStringLiteral("Przejdź do ankiety"), this);
    m_declineButton = new QPushButton(QStringLiteral("Nie, dziękuję"), this);
    m_laterButton = new QPushButton(QStringLiteral("Przypomnij później"), this);
    m_goButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_goButton);
    buttons->addWidget(m_declineButton);
    buttons->addWidget(m_laterButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(460, 260);

    connect(m_goButton, &QPushButton::clicked, this, [this] {
        m_value = kGoToSurvey;
        accept();
    });
    connect(m_declineButton, &QPushButton::clicked, this, [this] {
        // Cannot clash with a delay, which starts at 0, or with kGoToSurvey, which is -2.
        m_value = -1;
        done(QDialog::Rejected);
    });
    connect(m_laterButton, &QPushButton::clicked, this, &CSurveyInvitationDlg::OnLater);
}

void CSurveyInvitationDlg::OnLater()
{
    CSurveyRemindLaterDlg later(this);
    // Cancel in the second dialog leads back to the invitation with m_value unchanged, so the user
    // can still pick another button.
    if (later.exec() != QDialog::Accepted)
        return;
    m_value = later.Hours();
    done(QDialog::Rejected);
}

int CSurveyInvitationDlg::Run()
{
    // Reset on each run, so that an earlier answer is not returned again when this run ends
    // without a button.
    m_value = 0; // Escape and the close box
    exec();
    return m_value;
}
