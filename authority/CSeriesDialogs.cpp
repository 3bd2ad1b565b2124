/*
 * Two dialogs that collect input for the series dictionary and write nothing to the database
 * themselves. One takes the text of a title; the other takes a replacement title from the series
 * picker and asks for confirmation. The caller sets the public fields before showing a dialog and
 * reads them after Accepted. Both share the button row and repaint the owner's grid while they are
 * moved.
 */
#include "CSeriesDialogs.h"

#include "db/AppContext.h"
#include "CDictionaryDlg.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYEdit.h"
#include "DictionaryKinds.h"
#include "db/VeyMessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QDialogButtonBox* OkCancel(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(dlg);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    CVEYEdit::MarkAsCancel(buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole));
    // The slot is virtual, so OK runs the accept override of the dialog passed in, with its
    // checks, although the base class is named here.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

// The grid behind a dialog repaints when the dialog moves.
void RepaintOwner(QWidget* grid)
{
    // The dialogs hold the grid in a QPointer, which turns null when the grid is destroyed, so
    // this test also covers a grid that is gone.
    if (grid)
        grid->update();
}

} // namespace

CSeriesTitleDlg::CSeriesTitleDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tytuł Serii"));
    auto* layout = new QVBoxLayout(this);
    m_edit = new CVEYEdit(this);
    m_edit->setObjectName(QStringLiteral("1893"));
    m_edit->SetType(0, true);
    m_edit->setMaxLength(110);
    layout->addWidget(m_edit);
    layout->addWidget(OkCancel(this));
    resize(420, 100);
}

CSeriesTitleDlg::~CSeriesTitleDlg() = default;

// Has no first-time flag, unlike the replace dialog: each show event fills the edit from
// m_strTitle again.
void CSeriesTitleDlg::showEvent(QShowEvent* event)
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    m_edit->setText(m_strTitle);
    m_edit->setFocus();
    QDialog::showEvent(event);
}

void CSeriesTitleDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    RepaintOwner(m_hOwnerGrid);
}

void CSeriesTitleDlg::accept()
{
    // Handed out as typed, with outer blanks; CSerieForm trims it before storing. It is set even
    // when the check below refuses the text.
    m_strTitle = m_edit->text();
    // A title of blanks only would be stored empty once trimmed.
    if (m_strTitle.trimmed().isEmpty()) {
        VeyMessageBox(QStringLiteral("Tytuł serii nie powinien być pusty!"), Vey::MB_OK);
        m_edit->setFocus();
        return;
    }
    QDialog::accept();
}

CSeriesReplaceDlg::CSeriesReplaceDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setWindowTitle(QStringLiteral("Zamiana tytułu serii"));
    auto* layout = new QGridLayout(this);
    m_warning = new QLabel(QStringLiteral("Uwaga!\nTej operacji nie można cofnąć! \nZmiana tytułu serii spowoduje zmianę "
                                          "wybranego tytułu oraz wszystkich jego wystąpień w opisach na inny, istniejący "
                                          "tytuł serii."),
                           this);
    m_warning->setObjectName(QStringLiteral("1895"));
    m_warning->setWordWrap(true);
    m_oldEdit = new CVEYEdit(this);
    m_oldEdit->setObjectName(QStringLiteral("1893"));
    m_oldEdit->SetType(0, true);
    // Both edits are read-only, so a new title can come only from the picker, together with its
    // id.
    m_oldEdit->setReadOnly(true);
    m_newEdit = new CVEYEdit(this);
    m_newEdit->setObjectName(QStringLiteral("1897"));
    m_newEdit->SetType(0, true);
    m_newEdit->setReadOnly(true);
    m_choose = new QPushButton(QStringLiteral("..."), this);
    m_choose->setObjectName(QStringLiteral("1896"));
    // Keeps the picker button from becoming the default when it has the focus, so Enter still
    // means OK.
    m_choose->setAutoDefault(false);
    layout->addWidget(m_warning, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Tytuł serii:"), this), 1, 0);
    layout->addWidget(m_oldEdit, 1, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Nowy tytuł:"), this), 2, 0);
    layout->addWidget(m_newEdit, 2, 1);
    layout->addWidget(m_choose, 2, 2);
    layout->addWidget(OkCancel(this), 3, 0, 1, 3);
    connect(m_choose, &QPushButton::clicked, this, &CSeriesReplaceDlg::OnChoose);
    resize(480, 220);
}

CSeriesReplaceDlg::~CSeriesReplaceDlg() = default;

void CSeriesReplaceDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        QFont bold(QStringLiteral("Arial"));
        bold.setPixelSize(16);
        bold.setBold(true);
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        // Set after the dialog font, so that SetDlgFont can't replace the warning's own large bold
        // font.
        m_warning->setFont(bold);
        QPalette pal = m_warning->palette();
        pal.setColor(QPalette::WindowText, QColor(250, 0, 0));
        m_warning->setPalette(pal);
        m_oldEdit->setText(m_strOldTitle);
        m_newEdit->setText(m_strNewTitle);
    }
    QDialog::showEvent(event);
}

void CSeriesReplaceDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    RepaintOwner(m_hOwnerGrid);
}

// Text and id are taken over together and only after OK, so they stay a matching pair. Cancelling
// the picker keeps the earlier choice.
void CSeriesReplaceDlg::OnChoose()
{
    CDictionaryDlg dlg(this, m_connection);
    dlg.m_nKind = DICT_SERIES;
    dlg.m_strText = m_newEdit->text();
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_strNewTitle = dlg.m_strText;
    m_nNewSeriesId = dlg.m_nPickedId;
    m_newEdit->setText(m_strNewTitle);
}

// Returns without closing on each refusal and on a No, so the user can pick again. Accepted
// therefore means a picked title, different from the old one, that the user has confirmed.
void CSeriesReplaceDlg::accept()
{
    m_strNewTitle = m_newEdit->text();
    // The id is tested as well as the text: a title that the caller put in m_strNewTitle fills the
    // edit but leaves the id at 0, and is refused until the picker supplies one.
    if (m_strNewTitle.isEmpty() || m_nNewSeriesId <= 0) {
        VeyMessageBox(QStringLiteral("Proszę o wybranie nowego tytułu serii!"), Vey::MB_ICONWARNING);
        return;
    }
    // An exact comparison of texts, so two titles that differ only in case count as different.
    if (m_strNewTitle == m_strOldTitle) {
        VeyMessageBox(QStringLiteral("Proszę o wybranie innego tytułu serii!"), Vey::MB_ICONWARNING);
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz zamienić serię:\r\n'") + m_strOldTitle +
                          QStringLiteral("'\r\nna serię:\r\n'") + m_strNewTitle + QStringLiteral("'"),
                      Vey::MB_ICONINFORMATION | Vey::MB_YESNO) != Vey::IDYES)
        return;
    QDialog::accept();
}
