/*
 * Edits the series of a description on a list page, with a modal dialog for one entry. List()
 * picks the stored series list by level, the page copies it into visible rows, and New, Edit and
 * Delete then change row and stored entry together, so a row number is also the index in the
 * stored list. A title is checked against the visible rows before either side is changed. The
 * dialog exchanges its texts with the caller through three public strings, which are rewritten
 * only when OK is accepted.
 */
#include "CSeriesSubDlg.h"

#include "authority/DictionaryKinds.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------------------
// The entry dialog

CSeriesEntryDlg::CSeriesEntryDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Serie"));
    m_title = new CVEYEdit(this);
    m_titleButton = new QPushButton(QStringLiteral("Tytuł..."), this);
    // Push buttons in a QDialog are auto-default, so with the focus here this button would take
    // Enter from OK.
    m_titleButton->setAutoDefault(false);
    m_issn = new CVEYEdit(this);
    m_number = new CVEYEdit(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Tytuł serii:"), this), 0, 0);
    grid->addWidget(m_title, 0, 1);
    grid->addWidget(m_titleButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("ISSN:"), this), 1, 0);
    grid->addWidget(m_issn, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Numer:"), this), 2, 0);
    grid->addWidget(m_number, 2, 1, 1, 2);
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    box->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &CSeriesEntryDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CSeriesEntryDlg::reject);
    connect(m_titleButton, &QPushButton::clicked, this, &CSeriesEntryDlg::OnTitle);
    resize(420, sizeHint().height());
}

// The caller sets the three strings after construction and before exec(), so the fields can be
// filled only when the dialog is shown. m_initialised limits this to the first show; a second one
// would overwrite what the user has typed.
void CSeriesEntryDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        m_title->setText(m_strTitle);
        m_issn->setText(m_strIssn);
        m_number->setText(m_strNumber);
        if (VeyApp().m_settings)
            VeyApp().m_settings->SetDlgFont(this);
        m_title->setFocus();
    }
    QDialog::showEvent(event);
}

// The dictionary starts from the text now in the field, and the field is changed only if something
// was picked.
void CSeriesEntryDlg::OnTitle()
{
    QString text = m_title->text();
    if (COpisSubDlg::PickFromDictionary(this, DICT_SERIES, text))
        m_title->setText(text);
}

// Returning before QDialog::accept() keeps the dialog open and leaves the result strings as they
// were. The title is trimmed first, so " Klasyka " is returned as "Klasyka" and a title of spaces
// alone is refused. ISSN and number are returned just as typed.
void CSeriesEntryDlg::accept()
{
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        VeyMessageBox(QStringLiteral("Tytuł serii nie powinien być pusty!"), Vey::MB_OK);
        return;
    }
    m_title->setText(title);
    m_strTitle = title;
    m_strIssn = m_issn->text();
    m_strNumber = m_number->text();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------------
// The page

CSeriesSubDlg::CSeriesSubDlg()
    : COpisSubDlg(462)
{
}

// The reference is to one static runner shared by all pages, so assigning to it replaces the
// dialog everywhere until it is assigned again. The default runner writes to the caller's strings
// only on OK. Callers test the runner first because calling an empty std::function throws.
CSeriesSubDlg::EntryRunner& CSeriesSubDlg::RunEntry()
{
    static EntryRunner runner = [](QWidget* parent, QString& title, QString& issn, QString& number) {
        CSeriesEntryDlg dlg(parent);
        dlg.m_strTitle = title;
        dlg.m_strIssn = issn;
        dlg.m_strNumber = number;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        title = dlg.m_strTitle;
        issn = dlg.m_strIssn;
        number = dlg.m_strNumber;
        return true;
    };
    return runner;
}

// Points into the description itself, not at a copy, so changes made through it take effect at
// once. Level 1 means series2 and every other level means series. The result is null when there is
// no description, which callers have to check.
OpisSeriesList* CSeriesSubDlg::List() const
{
    if (!m_opis)
        return nullptr;
    return m_nLevel == 1 ? &m_opis->series2 : &m_opis->series;
}

// m_nLevel must be set before this runs and stay the same afterwards: the handlers call List()
// again and would otherwise change a different list from the one shown.
void CSeriesSubDlg::OnInitDialog()
{
    m_list = new CVEYListCtrl(this);
    m_list->setObjectName(QStringLiteral("c1303"));
    m_list->InsertColumn(0, QStringLiteral("Tytuł serii"), Qt::AlignLeft, 180);
    m_list->InsertColumn(1, QStringLiteral("ISSN"), Qt::AlignLeft, 155);
    m_list->InsertColumn(2, QStringLiteral("Numer w serii"), Qt::AlignLeft, 120);
    m_new = new QPushButton(QStringLiteral("Nowe"), this);
    m_edit = new QPushButton(QStringLiteral("Edytuj"), this);
    m_delete = new QPushButton(QStringLiteral("Usuń"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {m_new, m_edit, m_delete}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(m_new, &QPushButton::clicked, this, &CSeriesSubDlg::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CSeriesSubDlg::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CSeriesSubDlg::OnDelete);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);

    // Filling in stored order makes row i stand for entry i, which Edit and Delete rely on.
    if (const OpisSeriesList* list = List()) {
        for (int i = 0; i < list->GetSize(); ++i) {
            const OpisSeries s = list->GetAt(i);
            const int row = m_list->InsertItem(i, s.title);
            m_list->SetItemText(row, 1, s.issn);
            m_list->SetItemText(row, 2, s.number);
        }
    }
    if (m_list->GetItemCount() > 0)
        m_list->SelectItem(0);
    UpdateButtons();
}

QWidget* CSeriesSubDlg::FocusWidget() const
{
    return m_list;
}

// Depends on whether there are rows, not on the selection, so OnEdit and OnDelete still check for
// a selected row themselves.
void CSeriesSubDlg::UpdateButtons()
{
    const bool rows = m_list->GetItemCount() > 0;
    m_edit->setEnabled(rows);
    m_delete->setEnabled(rows);
}

// Row "except" is skipped so that an edited series may keep its own title; -1 matches no row and
// checks them all. The comparison is exact, so "Klasyka" and "klasyka" count as different titles.
bool CSeriesSubDlg::TitleTaken(const QString& title, int except) const
{
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (i != except && m_list->GetItemText(i, 0) == title)
            return true;
    return false;
}

void CSeriesSubDlg::OnNew()
{
    QString title, issn, number;
    if (!RunEntry() || !RunEntry()(this, title, issn, number))
        return;
    // The entry dialog has already closed here, so a duplicate title discards the ISSN and number
    // typed with it.
    if (TitleTaken(title, -1)) {
        VeyMessageBox(QStringLiteral("Seria z tytułem '") + title + QStringLiteral("' już jest na liście"), Vey::MB_OK);
        return;
    }
    const int row = m_list->InsertItem(m_list->GetItemCount(), title);
    m_list->SetItemText(row, 1, issn);
    m_list->SetItemText(row, 2, number);
    // Both sides grow at the end: with two series present, the new one becomes row 2 and entry 2.
    if (OpisSeriesList* list = List())
        list->Add({-1, title, issn, number});
    m_list->SelectItem(0);
    UpdateButtons();
}

void CSeriesSubDlg::OnEdit()
{
    const int row = m_list->GetSelectedItem();
    if (row < 0)
        return;
    QString title = m_list->GetItemText(row, 0);
    QString issn = m_list->GetItemText(row, 1);
    QString number = m_list->GetItemText(row, 2);
    if (!RunEntry() || !RunEntry()(this, title, issn, number))
        return;
    if (TitleTaken(title, row)) {
        VeyMessageBox(QStringLiteral("Seria z tytułem '") + title + QStringLiteral("' już jest na liście"), Vey::MB_OK);
        return;
    }
    m_list->SetItemText(row, 0, title);
    m_list->SetItemText(row, 1, issn);
    m_list->SetItemText(row, 2, number);
    OpisSeriesList* list = List();
    // SetAt replaces the whole entry, so its first value becomes -1 here as it does for a new
    // series.
    if (list && row < list->GetSize())
        list->SetAt(row, {-1, title, issn, number});
}

void CSeriesSubDlg::OnDelete()
{
    const int row = m_list->GetSelectedItem();
    if (row < 0)
        return;
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz usunąć serię?"), Vey::MB_YESNO | Vey::MB_ICONWARNING) != Vey::IDYES)
        return;
    // Row and entry go under the same number, read before the deletion. Removing row 1 of three
    // moves the old row 2 to place 1 on both sides.
    m_list->DeleteItem(row);
    OpisSeriesList* list = List();
    if (list && row < list->GetSize())
        list->RemoveAt(row);
    if (m_list->GetItemCount() > 0)
        m_list->SelectItem(0);
    UpdateButtons();
}
