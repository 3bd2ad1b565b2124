/*
 * Asks for one heading text and hands it back in m_strText. The caller sets caption, text and
 * masking before the first show, when OnInitDialog copies them into the widgets once; later
 * changes to them are not picked up. accept reads the edit back and checks it by m_nCheckMode, and
 * a refused text leaves the dialog open for correction.
 */
#include "CHeadingTextDlg.h"

#include "db/AppContext.h"
#include "AuthoritySql.h"
#include "db/CProgramSettings.h"
#include "DialogButtons.h"
#include "ui/CVEYEdit.h"
#include "db/VeyMessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CHeadingTextDlg::CHeadingTextDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Hasło:"), this));
    m_edit = new CVEYEdit(this);
    m_edit->SetType(0, true);
    layout->addWidget(m_edit);
    layout->addWidget(DialogButtons::OkCancel(this, QStringLiteral("Anuluj"), &m_ok));
    resize(400, 110);
}

CHeadingTextDlg::~CHeadingTextDlg() = default;

void CHeadingTextDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CHeadingTextDlg::OnInitDialog()
{
    m_initialised = true;
    m_edit->setMaxLength(100);
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    if (m_bMasked)
        m_edit->setEchoMode(QLineEdit::Password);
    setWindowTitle(m_strCaption);
    m_edit->setText(m_strText);
    m_edit->setFocus();
}

// SKL_WLASC holds the id of the preferred form, so a row where it differs from SKL_ID is a
// rejected form. If row 8 'Auta' points at row 5 'Samochody', the text 'Auta' gives a message
// naming 'Samochody'. A failed read returns the same empty string as no match.
QString CHeadingTextDlg::RejectedFormMessage(CSQLConnection* connection, const QString& text)
{
    QList<QPair<int, QString>> rows;
    if (!AuthoritySql::IntTexts(connection,
                                QStringLiteral("SELECT s.SKL_ID, p.SKL_DODAT || p.SKL_TEKST FROM SLOWA_KL s LEFT JOIN SLOWA_KL p "
                                               "ON p.SKL_ID = s.SKL_WLASC WHERE s.SKL_TEKST = %1 AND s.SKL_WLASC <> s.SKL_ID")
                                    .arg(AuthoritySql::Lit(text)),
                                rows) ||
        rows.isEmpty())
        return QString();
    return QStringLiteral("Wprowadzone hasło jest formą odrzuconą hasła '") + rows.first().second +
           QStringLiteral("'. \rFormy odrzuconej nie można użyć w opisie.");
}

void CHeadingTextDlg::accept()
{
    if (!m_initialised)
        OnInitDialog();
    // Stored before the checks, so m_strText holds the typed text even after a refusal.
    m_strText = m_edit->text();
    if (m_nCheckMode == 3) {
        QDialog::accept();
        return;
    }
    if (m_strText.isEmpty()) {
        VeyMessageBox(QStringLiteral("Hasło nie może być puste"), Vey::MB_OK);
        m_edit->setFocus();
        return;
    }
    if (m_nCheckMode == 1) {
        const QString refusal = RejectedFormMessage(m_connection, m_strText);
        if (!refusal.isEmpty()) {
            VeyMessageBox(refusal, Vey::MB_OK);
            m_edit->setFocus();
            return;
        }
    }
    QDialog::accept();
}
