/*
 * Lets the user swap one dictionary heading for another and runs the swap. The caller sets the
 * heading kind, the old id and the user rights before the first show. OnInitDialog then reads the
 * old heading's text, OnChoose fetches a new text and id through the picker, and accept hands both
 * ids to HeadingReplacement. Two globals carry state past the dialog's life: the checkbox setting
 * and whether a replacement succeeded.
 */
#include "CHeadingReplaceDlg.h"

#include "db/AppContext.h"
#include "AuthoritySql.h"
#include "CHeadingPickerDlg.h"
#include "db/CProgramSettings.h"
#include "HeadingReplacement.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Both outlive the dialog. Nothing here sets g_bHeadingReplaced back to false, so a caller that
// tests it after exec has to clear it first.
bool g_bDeleteOldHeading = false;
bool g_bHeadingReplaced = false;

CHeadingReplaceDlg::CHeadingReplaceDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    auto* layout = new QVBoxLayout(this);
    m_oldLabel = new QLabel(this);
    m_old = new QLineEdit(this);
    m_old->setReadOnly(true);
    m_newLabel = new QLabel(this);
    m_new = new QLineEdit(this);
    m_new->setReadOnly(true);
    m_choose = new QPushButton(QStringLiteral("&Wybierz"), this);
    m_choose->setObjectName(QStringLiteral("1807"));
    m_delete = new QCheckBox(QStringLiteral("Usuń stare hasło"), this);
    m_delete->setObjectName(QStringLiteral("1785"));
    for (QWidget* w : {static_cast<QWidget*>(m_oldLabel), static_cast<QWidget*>(m_old), static_cast<QWidget*>(m_newLabel),
                       static_cast<QWidget*>(m_new), static_cast<QWidget*>(m_choose), static_cast<QWidget*>(m_delete)})
        layout->addWidget(w);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&Zamień"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    buttons->addButton(QStringLiteral("&Anuluj"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CHeadingReplaceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &CHeadingReplaceDlg::OnChoose);
    // The choice is stored at the click, not at OK, so it stays even when the dialog is cancelled.
    connect(m_delete, &QCheckBox::toggled, this, [](bool on) { g_bDeleteOldHeading = on; });
    layout->addWidget(buttons);
    resize(420, 220);
}

CHeadingReplaceDlg::~CHeadingReplaceDlg() = default;

void CHeadingReplaceDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CHeadingReplaceDlg::OnInitDialog()
{
    // Set before the read, so a failed or empty read is reported once and not tried again by
    // accept.
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    setWindowTitle(m_bFormal ? QStringLiteral("Zamiana haseł formalnych") : QStringLiteral("Zamiana haseł przedmiotowych"));
    m_oldLabel->setText(m_bFormal ? QStringLiteral("Stare hasło formalne (do zamiany):") : QStringLiteral("Stare hasło przedmiotowe (do zamiany):"));
    m_newLabel->setText(m_bFormal ? QStringLiteral("Nowe hasło formalne:") : QStringLiteral("Nowe hasło przedmiotowe:"));
    // The toggled handler fires here if the state changes, but it only writes back the value just
    // read.
    m_delete->setChecked(g_bDeleteOldHeading);
    m_choose->setFocus();
    QList<QPair<int, QString>> rows;
    const QString sql = m_bFormal ? QStringLiteral("SELECT HOS_ID, HOS_DODAT || HOS_TEKST FROM HASLA_OS WHERE HOS_ID = %1")
                                  : QStringLiteral("SELECT SKL_ID, SKL_DODAT || SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = %1");
    if (!AuthoritySql::IntTexts(m_connection, sql.arg(m_nOldHeadingId), rows)) {
        VeyMessageBox(QStringLiteral("Błąd odczytu"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    if (rows.isEmpty()) {
        VeyMessageBox(QStringLiteral("Brak formy podstawowej hasła"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    m_strOldHeading = rows.first().second;
    m_old->setText(m_strOldHeading);
}

void CHeadingReplaceDlg::ChooseNew(const QString& text, int id)
{
    // Texts are compared, not ids. A refusal leaves an earlier choice in place, both its text and
    // its id.
    if (text == m_strOldHeading) {
        VeyMessageBox(QStringLiteral("Wybrano identyczne hasła"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    m_new->setText(text);
    m_nNewHeadingId = id;
}

void CHeadingReplaceDlg::OnChoose()
{
    CHeadingPickerDlg dlg(this, m_connection);
    // The picker's query kind follows the heading kind: 10 for formal, 20 for subject.
    dlg.m_nQueryKind = m_bFormal ? 10 : 20;
    if (dlg.exec() != QDialog::Accepted)
        return;
    ChooseNew(dlg.m_strChosenHeading, dlg.m_nChosenId);
}

// Closes with Accepted on all three paths, also when no new heading was chosen or the replacement
// failed. The result code therefore can't tell the caller what happened; g_bHeadingReplaced does.
void CHeadingReplaceDlg::accept()
{
    if (!m_initialised)
        OnInitDialog();
    if (m_new->text().isEmpty() || m_nNewHeadingId <= 0) {
        VeyMessageBox(QStringLiteral("Nie wybrano nowego hasła"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        QDialog::accept();
        return;
    }
    HeadingReplacement r(m_connection);
    r.SetUserRights(m_bMultiUser, m_bAdministrator);
    if (!r.Replace(m_bFormal, m_nOldHeadingId, m_nNewHeadingId)) {
        VeyMessageBox(r.Message(), Vey::MB_OK | r.MessageFlags());
        QDialog::accept();
        return;
    }
    g_bHeadingReplaced = true;
    QDialog::accept();
}
