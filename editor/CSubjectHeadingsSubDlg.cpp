/*
 * Keeps the subject headings of a description in step with a one-column list. Headings come from a
 * text dialog or from a picker that can return several at once; both run through replaceable
 * static functions. Each new or changed text is checked against the visible list, then written to
 * the list and to the description's subjects at the same position. Picked headings also pass their
 * UKD numbers, one after another, into the description's UKD field.
 */
#include "CSubjectHeadingsSubDlg.h"

#include "CDescriptionEditorDlg.h"
#include "SubjectHeadingRules.h"
#include "authority/CHeadingPickerDlg.h"
#include "authority/CHeadingTextDlg.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYListCtrl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kNoneSelected = QStringLiteral("Nie zaznaczono żadnego hasła");
const QString kAlreadyListed = QStringLiteral("Hasło znajduje się już na liście");
} // namespace

CSubjectHeadingsSubDlg::CSubjectHeadingsSubDlg()
    : COpisSubDlg(CDescriptionEditorDlg::TPL_SUBJECT_HEADINGS)
{
}

// The text serves as both input and result: OnNew passes it empty, OnEdit passes the current
// heading, and Cancel leaves it untouched. The static runner is shared by all pages, so a
// replacement applies to each of them.
CSubjectHeadingsSubDlg::TextRunner& CSubjectHeadingsSubDlg::RunHeadingText()
{
    static TextRunner runner = [](QWidget* parent, const QString& caption, QString& text) {
        CHeadingTextDlg dlg(parent);
        dlg.m_strCaption = caption;
        dlg.m_strText = text;
        dlg.m_nCheckMode = 1;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        text = dlg.m_strText;
        return true;
    };
    return runner;
}

// A multiple choice takes precedence over a single one, and a single heading is wrapped in
// one-element lists so that OnPick needs just one loop. OK with nothing chosen still returns true,
// but with empty lists, so OnPick adds nothing.
CSubjectHeadingsSubDlg::PickRunner& CSubjectHeadingsSubDlg::RunPicker()
{
    static PickRunner runner = [](QWidget*, Picked& picked) {
        CHeadingPickerDlg dlg(nullptr);
        dlg.m_nQueryKind = 20;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        if (!dlg.m_astrChosenHeadings.isEmpty()) {
            picked.headings = dlg.m_astrChosenHeadings;
            picked.ukd = dlg.m_astrChosenUkd;
        } else if (!dlg.m_strChosenHeading.isEmpty()) {
            picked.headings = {dlg.m_strChosenHeading};
            picked.ukd = {dlg.m_strChosenUkd};
        }
        picked.colon = dlg.m_bColonSeparator;
        return true;
    };
    return runner;
}

void CSubjectHeadingsSubDlg::OnInitDialog()
{
    m_list = new CVEYListCtrl(this);
    m_list->setObjectName(QStringLiteral("c1345"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->horizontalHeader()->hide();
    m_list->InsertColumn(0, QStringLiteral("słowo"));
    // The only column takes the full width of the list, as its header is hidden and cannot be
    // dragged.
    m_list->horizontalHeader()->setStretchLastSection(true);
    auto button = [this](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QStringLiteral("c%1").arg(id));
        b->setAutoDefault(false);
        return b;
    };
    m_pick = button(1338, QStringLiteral("&Pobierz"));
    m_add = button(1339, QStringLiteral("&Nowe"));
    m_edit = button(1340, QStringLiteral("&Edytuj"));
    m_remove = button(1341, QStringLiteral("&Usuń"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {m_pick, m_add, m_edit, m_remove})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(m_pick, &QPushButton::clicked, this, &CSubjectHeadingsSubDlg::OnPick);
    connect(m_add, &QPushButton::clicked, this, &CSubjectHeadingsSubDlg::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CSubjectHeadingsSubDlg::OnEdit);
    connect(m_remove, &QPushButton::clicked, this, &CSubjectHeadingsSubDlg::OnRemove);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    // Rows are added in the order of subjects, because the handlers use the row number as the
    // index there.
    if (FillFromDescription())
        for (const QString& s : m_opis->subjects)
            m_list->InsertItem(m_list->GetItemCount(), s);
}

QWidget* CSubjectHeadingsSubDlg::FocusWidget() const
{
    return m_list;
}

// Builds a new copy at each call, so OnPick also sees the headings it added earlier in the same
// loop.
QStringList CSubjectHeadingsSubDlg::ListTexts() const
{
    QStringList out;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        out << m_list->GetItemText(i, 0);
    return out;
}

// Adds to the end of both lists, which keeps row numbers and subject indexes equal. Needs a
// description in m_opis.
void CSubjectHeadingsSubDlg::Append(const QString& text)
{
    m_list->InsertItem(m_list->GetItemCount(), text);
    m_opis->subjects.append(text);
}

// The duplicate check comes before Append, so a refused heading reaches neither the list nor the
// description.
void CSubjectHeadingsSubDlg::OnNew()
{
    QString text;
    if (!RunHeadingText() || !RunHeadingText()(this, QStringLiteral("Nowe hasło"), text))
        return;
    if (SubjectHeadingRules::IsListed(ListTexts(), text)) {
        VeyMessageBox(kAlreadyListed, Vey::MB_OK);
        return;
    }
    Append(text);
}

void CSubjectHeadingsSubDlg::OnEdit()
{
    const int row = m_list->GetSelectedItem();
    if (row < 0) {
        VeyMessageBox(kNoneSelected, Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    QString text = m_list->GetItemText(row, 0);
    if (!RunHeadingText() || !RunHeadingText()(this, QStringLiteral("Modyfikacja hasła"), text))
        return;
    if (SubjectHeadingRules::IsListed(ListTexts(), text)) {
        VeyMessageBox(kAlreadyListed, Vey::MB_OK | Vey::MB_ICONWARNING);
        return;
    }
    // The text is replaced in place rather than removed and appended, so the heading keeps its
    // position in the description.
    m_list->SetItemText(row, 0, text);
    if (row < m_opis->subjects.size())
        m_opis->subjects[row] = text;
}

void CSubjectHeadingsSubDlg::OnRemove()
{
    const int row = m_list->GetSelectedItem();
    if (row < 0) {
        VeyMessageBox(kNoneSelected, Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć hasło z listy?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    m_list->setFocus();
    // The row number was read before the deletion and is valid for both lists; later headings move
    // up by one in each.
    m_list->DeleteItem(row);
    if (row < m_opis->subjects.size())
        m_opis->subjects.removeAt(row);
}

void CSubjectHeadingsSubDlg::OnPick()
{
    Picked picked;
    if (!RunPicker() || !RunPicker()(this, picked))
        return;
    // Read once before the loop, so that all headings of one pick follow the same setting.
    const bool repeat = CatalogOption(CProgramSettings::CAT_REPEAT_UKD) == 1;
    for (int i = 0; i < picked.headings.size(); ++i) {
        const QString& text = picked.headings.at(i);
        if (SubjectHeadingRules::IsListed(ListTexts(), text)) {
            VeyMessageBox(QStringLiteral("Hasło '") + text + QStringLiteral("' już jest na liście"), Vey::MB_OK);
            // Skips only this heading, together with its UKD number; the rest of the pick goes on.
            // If the same new heading was picked twice, the first is added and the second is
            // reported.
            continue;
        }
        Append(text);
        // The UKD list may be shorter than the heading list: with three headings and two numbers,
        // the third heading passes an empty string.
        const QString ukd = i < picked.ukd.size() ? picked.ukd.at(i) : QString();
        // The result is stored and becomes the input for the next heading, so the order of the
        // pick matters.
        m_opis->ukd = SubjectHeadingRules::JoinUkd(m_opis->typeCode, repeat, picked.colon, m_opis->ukd, ukd);
    }
}
