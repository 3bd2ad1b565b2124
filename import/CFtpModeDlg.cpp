/*
 * Asks before an FTP connection is made and turns the answer into a number that the caller reads
 * from Mode() once exec() has returned. The check box starts from the stored server settings,
 * OnYes() writes a changed choice back to them, and a refusal, by button or by closing the window,
 * ends at 0.
 */
#include "CFtpModeDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "FtpImportLists.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CFtpModeDlg::CFtpModeDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Połączenie FTP"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Ta funkcja wymaga podłączenia komputera do internetu."), this));
    layout->addWidget(new QLabel(QStringLiteral("Czy na pewno chcesz połączyć się z serwerem?"), this));
    m_passive = new QCheckBox(QStringLiteral("Włącz tryb pasywny połączenia FTP"), this);
    m_passive->setChecked(FtpImport::ReadServerSettings().passive);
    layout->addWidget(m_passive);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* yes = new QPushButton(QStringLiteral("&Tak"), this);
    auto* no = new QPushButton(QStringLiteral("&Nie"), this);
    yes->setDefault(true);
    connect(yes, &QPushButton::clicked, this, &CFtpModeDlg::OnYes);
    connect(no, &QPushButton::clicked, this, &CFtpModeDlg::OnNo);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    layout->addLayout(buttons);
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // Closing the window answers No.
    connect(this, &QDialog::rejected, this, [this] { m_mode = 0; });
}

void CFtpModeDlg::OnYes()
{
    m_mode = m_passive->isChecked() ? 1 : 2;
    // The settings are written just when the box differs from what is stored: with passive stored
    // and the box still ticked, the mode is 1 and nothing is written.
    if (FtpImport::ReadServerSettings().passive != m_passive->isChecked())
        FtpImport::WritePassiveMode(m_passive->isChecked());
    accept();
}

void CFtpModeDlg::OnNo()
{
    m_mode = 0;
    reject();
}
