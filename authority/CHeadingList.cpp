/*
 * Edits of the heading list pass through m_rules, and Refresh then rebuilds the visible rows from
 * Items(), so a row number doubles as an index into the rules. The commands that need input first
 * run a modal dialog, and a cancelled dialog leaves the list as it was. Where the rules can refuse
 * a change they return a Refusal, which Show turns into a message.
 */
#include "CHeadingList.h"

#include "db/AppContext.h"
#include "CHeadingPickerDlg.h"
#include "CHeadingTextDlg.h"
#include "db/VeyMessageBox.h"

#include <QHeaderView>

// m_rules is built from m_connection, so the class must go on declaring m_connection before it.
CHeadingList::CHeadingList(QWidget* parent, CSQLConnection* connection)
    : CVEYListCtrl(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
    , m_rules(m_connection)
{
    InsertColumn(0, QStringLiteral("Hasło"), Qt::AlignLeft, qMax(50, width() - 16));
    // The one column is as wide as the list, however the page sizes it.
    horizontalHeader()->setStretchLastSection(true);
}

CHeadingList::~CHeadingList() = default;

void CHeadingList::Refresh()
{
    const int selected = GetSelectedItem();
    DeleteAllItems();
    const auto& items = m_rules.Items();
    for (int k = 0; k < items.size(); ++k) {
        const int row = InsertItem(k, items.at(k).text);
        SetItemData(row, items.at(k).data);
    }
    // The selection is kept by position, not by heading. With three rows and row 1 removed, the
    // former row 2 becomes selected; with row 2 removed, index 2 is out of range and nothing is
    // reselected.
    if (selected >= 0 && selected < items.size())
        SelectItem(selected);
}

void CHeadingList::Show(HeadingListRules::Refusal r)
{
    if (r != HeadingListRules::Refusal::None)
        VeyMessageBox(HeadingListRules::Message(r), Vey::MB_OK);
}

void CHeadingList::Clear()
{
    m_rules.Clear();
    Refresh();
}

void CHeadingList::AppendLoaded(const QString& text, int id)
{
    m_rules.Append(text, id);
    Refresh();
}

void CHeadingList::AddNew()
{
    CHeadingTextDlg dlg(this, m_connection);
    dlg.m_strCaption = QStringLiteral("Nowe hasło");
    if (dlg.exec() != QDialog::Accepted)
        return;
    Show(m_rules.AddNew(dlg.m_strText));
    Refresh();
}

void CHeadingList::AddFromDictionary()
{
    CHeadingPickerDlg dlg(this, m_connection);
    dlg.m_nQueryKind = 10;
    if (dlg.exec() != QDialog::Accepted)
        return;
    Show(m_rules.AddPicked(dlg.m_strChosenHeading));
    Refresh();
}

void CHeadingList::TakeOver()
{
    CHeadingPickerDlg dlg(this, m_connection);
    dlg.m_nQueryKind = 11;
    if (dlg.exec() != QDialog::Accepted)
        return;
    Show(m_rules.TakeOver(dlg.m_strChosenHeading, dlg.m_nChosenId, dlg.m_strChosenTypeFlags, dlg.m_bChosenCatalogued));
    Refresh();
}

void CHeadingList::Modify()
{
    const int row = GetSelectedItem();
    // Asked before the prompt opens, so nobody types a text that would be refused. The row is
    // negative when nothing is selected, and Items().at(row) below relies on this check to stop
    // that.
    const HeadingListRules::Refusal can = m_rules.CanModify(row);
    if (can != HeadingListRules::Refusal::None) {
        Show(can);
        return;
    }
    CHeadingTextDlg dlg(this, m_connection);
    dlg.m_strCaption = QStringLiteral("Modyfikacja hasła");
    dlg.m_strText = m_rules.Items().at(row).text;
    if (dlg.exec() != QDialog::Accepted)
        return;
    Show(m_rules.Modify(row, dlg.m_strText));
    Refresh();
}

int CHeadingList::RemoveSelected()
{
    const int row = GetSelectedItem();
    if (row < 0)
        return -1;
    setFocus();
    const int removed = m_rules.Remove(row);
    Refresh();
    return removed;
}

void CHeadingList::AddTyped(const QString& name)
{
    QString text = name;
    // A name the dictionary knows opens the picker on headings that begin with it; cancelling
    // keeps the typed text. The entry gets id 0 either way, and the caller refreshes once after
    // its last name.
    if (m_rules.DictionaryHas(text)) {
        CHeadingPickerDlg dlg(this, m_connection);
        dlg.m_nQueryKind = 10;
        dlg.m_strStartText = text;
        if (dlg.exec() == QDialog::Accepted)
            text = dlg.m_strChosenHeading;
    }
    m_rules.Append(text, 0);
}

void CHeadingList::OnEditKillFocus(const QString& typed)
{
    for (const QString& name : HeadingListRules::TypedNames(typed))
        if (!name.isEmpty())
            AddTyped(name);
    Refresh();
}
