/*
 * Edits several items through one shared set of widgets. The lists m_titles, m_responsibilities,
 * m_headings and m_originals run parallel, indexed by tab, and the widgets show the entry at
 * m_nCurrent. StoreCurrent carries the widgets into the lists and ShowCurrent carries the lists
 * back, so a move to another tab has to store before m_nCurrent changes and refill or clear the
 * widgets after it. SaveFields does a last store and rebuilds the description's items from the
 * lists.
 */
#include "CTitleTabsSubDlg.h"

#include "PageWidgets.h"
#include "authority/CHeadingList.h"
#include "authority/DictionaryKinds.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYTabCtrl.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

CTitleTabsSubDlg::CTitleTabsSubDlg()
    : COpisSubDlg(1623)
{
}

// For index 0, a title of 15 characters is shown whole after "1. ", while one of 16 is cut to 12
// plus "...", so the title part of a caption never exceeds 15 characters.
QString CTitleTabsSubDlg::TabCaption(int index, const QString& title)
{
    const QString shown = title.size() >= 16 ? title.left(12) + QStringLiteral("...") : title;
    return QString::number(index + 1) + QStringLiteral(". ") + shown;
}

void CTitleTabsSubDlg::OnInitDialog()
{
    m_nCheck = CatalogOption(CProgramSettings::CAT_ADD_RESPONSIBILITY);
    CSQLConnection* connection = m_opis ? m_opis->connection : &VeyApp().m_mainConnection;

    m_tabs = new CVEYTabCtrl(this);
    m_tabs->setObjectName(QStringLiteral("c1063"));
    m_tabs->setFixedHeight(28);
    m_itemFields = new QWidget(this);
    m_titleButton = new QPushButton(QStringLiteral("Tytuł:"), m_itemFields);
    m_titleButton->setAutoDefault(false);
    m_title = new CVEYEdit(m_itemFields);
    m_title->installEventFilter(this);
    m_responsibilityButton = new QPushButton(QStringLiteral("Ozn. odp.:"), m_itemFields);
    m_responsibilityButton->setAutoDefault(false);
    m_responsibility = new CVEYEdit(m_itemFields);
    m_responsibility->installEventFilter(this);
    // The box is given the address of m_nCheck, so the option's value is put there before the box
    // is built.
    m_checkBox = PageWidgets::DictionaryBox(m_itemFields, &m_nCheck);
    PageWidgets::HeadingBlock block = PageWidgets::MakeHeadingBlock(m_itemFields, connection);
    m_headingList = block.list;
    connect(block.remove, &QPushButton::clicked, this, &CTitleTabsSubDlg::OnHeadingRemove);
    auto* fields = new QGridLayout(m_itemFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(m_titleButton, 0, 0);
    fields->addWidget(m_title, 0, 1, 1, 2);
    fields->addWidget(m_responsibilityButton, 1, 0);
    fields->addWidget(m_checkBox, 1, 1);
    fields->addWidget(m_responsibility, 1, 2);
    fields->addWidget(block.box, 2, 0, 1, 3);
    fields->setRowStretch(2, 1);
    fields->setColumnStretch(2, 1);

    m_add = new QPushButton(QStringLiteral("&Dodaj"), this);
    m_add->setAutoDefault(false);
    m_remove = new QPushButton(QStringLiteral("&Usuń"), this);
    m_remove->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_itemFields, 1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &CTitleTabsSubDlg::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &CTitleTabsSubDlg::OnRemove);
    connect(m_titleButton, &QPushButton::clicked, this, &CTitleTabsSubDlg::OnTitle);
    connect(m_responsibilityButton, &QPushButton::clicked, this, &CTitleTabsSubDlg::OnResponsibility);
    // The store has to happen while m_nCurrent still names the tab being left. SelChange moves the
    // index afterwards; in the opposite order the old tab's text would land under the new one.
    connect(m_tabs, &CVEYTabCtrl::SelChanging, this, [this](int) { StoreCurrent(); });
    connect(m_tabs, &CVEYTabCtrl::SelChange, this, [this](int index) {
        m_nCurrent = index;
        ShowCurrent();
        ShowItemFields(true);
        m_title->setFocus();
    });
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);

    // Loading.
    m_nTabs = 0;
    if (FillFromDescription()) {
        for (const CCoPublishedItem* item : m_opis->coPublished) {
            m_responsibilities << item->responsibility;
            m_titles << item->title;
            m_headings << item->headings;
            // Kept by value, because SaveFields deletes the description's own items before it
            // builds the new ones from these copies.
            m_originals << *item;
            m_tabs->InsertItem(m_nTabs, TabCaption(m_nTabs, item->title));
            ++m_nTabs;
        }
    }
    m_tabs->SetEraseBackground(false);
    // Without tabs the item fields are hidden and only the add button can be used; OnAdd brings
    // the tabs, the fields and the remove button back.
    if (m_nTabs == 0) {
        m_remove->setEnabled(false);
        m_tabs->hide();
        ShowItemFields(false);
    } else {
        m_remove->setEnabled(true);
        m_tabs->show();
        m_nCurrent = 0;
        m_tabs->SetCurSel(0);
        ShowCurrent();
        ShowItemFields(true);
    }
}

// The title box is hidden while there are no tabs, so the focus then goes to the add button.
QWidget* CTitleTabsSubDlg::FocusWidget() const
{
    return m_nTabs > 0 ? static_cast<QWidget*>(m_title) : static_cast<QWidget*>(m_add);
}

void CTitleTabsSubDlg::ShowItemFields(bool show)
{
    m_itemFields->setVisible(show);
}

// Brings the four lists up to m_nTabs entries. It only appends: with m_nTabs at 3 and two titles,
// one empty title is added. Callers may index the lists by any valid tab afterwards.
void CTitleTabsSubDlg::PadArrays()
{
    while (m_titles.size() < m_nTabs)
        m_titles << QString();
    while (m_responsibilities.size() < m_nTabs)
        m_responsibilities << QString();
    while (m_headings.size() < m_nTabs)
        m_headings << QStringList();
    while (m_originals.size() < m_nTabs)
        m_originals << CCoPublishedItem();
}

void CTitleTabsSubDlg::ShowCurrent()
{
    PadArrays();
    if (m_nCurrent < 0 || m_nCurrent >= m_nTabs)
        return;
    m_title->setText(m_titles.at(m_nCurrent));
    m_responsibility->setText(m_responsibilities.at(m_nCurrent));
    PageWidgets::FillHeadings(m_headingList, m_headings.at(m_nCurrent));
}

// Does nothing but pad when there are no tabs, since m_nCurrent 0 is then not below m_nTabs 0. The
// caption is rewritten only when the title differs from the stored one.
void CTitleTabsSubDlg::StoreCurrent()
{
    PadArrays();
    if (m_nCurrent < 0 || m_nCurrent >= m_nTabs)
        return;
    if (m_title->text() != m_titles.at(m_nCurrent)) {
        m_titles[m_nCurrent] = m_title->text();
        m_tabs->SetItemText(m_nCurrent, TabCaption(m_nCurrent, m_title->text()));
    }
    if (m_responsibility->text() != m_responsibilities.at(m_nCurrent))
        m_responsibilities[m_nCurrent] = m_responsibility->text();
    // Taken over whole, so headings that were added only in the list widget reach m_headings here.
    m_headings[m_nCurrent] = PageWidgets::Headings(m_headingList);
}

// Repeats by hand what the SelChanging and SelChange handlers do, in the same order: store, move
// the index, show. An index out of range or the current one is ignored.
void CTitleTabsSubDlg::SelectTab(int index)
{
    if (index < 0 || index >= m_nTabs || index == m_nCurrent)
        return;
    m_tabs->SetEraseBackground(true);
    StoreCurrent();
    m_tabs->SetCurSel(index);
    m_nCurrent = index;
    ShowCurrent();
    ShowItemFields(true);
    m_title->setFocus();
    m_tabs->SetEraseBackground(false);
}

void CTitleTabsSubDlg::OnAdd()
{
    m_tabs->SetEraseBackground(true);
    ShowItemFields(false);
    // The open tab is stored before m_nCurrent moves and the edits are cleared; otherwise its last
    // changes would be lost.
    if (m_nTabs > 0)
        StoreCurrent();
    else
        m_tabs->show();
    m_tabs->InsertItem(m_nTabs, QString::number(m_nTabs + 1) + QStringLiteral(". "));
    ++m_nTabs;
    m_nCurrent = m_nTabs - 1;
    m_tabs->SetCurSel(m_nCurrent);
    // The new tab gets its empty entries here, including an empty original, so SaveFields later
    // finds something to copy for it.
    PadArrays();
    m_title->clear();
    m_responsibility->clear();
    m_headingList->Clear();
    ShowItemFields(true);
    m_title->setFocus();
    m_tabs->SetEraseBackground(false);
    m_remove->setEnabled(true);
}

void CTitleTabsSubDlg::OnRemove()
{
    if (VeyMessageBox(QStringLiteral("Czy usunąć tą pozycję?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    if (m_nTabs < 1)
        return;
    // Besides storing the open tab, this pads the lists, so each removeAt below has an entry to
    // remove. All four must drop the same index or the later tabs would mix their values.
    StoreCurrent();
    const int removed = m_nCurrent;
    m_tabs->DeleteItem(removed);
    m_titles.removeAt(removed);
    m_responsibilities.removeAt(removed);
    m_headings.removeAt(removed);
    m_originals.removeAt(removed);
    --m_nTabs;
    // The number is part of the caption, so the tabs after the removed one have to be numbered
    // again.
    for (int i = 0; i < m_nTabs; ++i)
        m_tabs->SetItemText(i, QString::number(i + 1) + QStringLiteral(". ") + m_titles.at(i));
    if (m_nTabs == 0) {
        m_tabs->hide();
        ShowItemFields(false);
        m_remove->setEnabled(false);
        m_nCurrent = 0;
        return;
    }
    // The tab to the left is selected: removing index 2 of four opens index 1, and removing index
    // 0 opens the item that moved up into its place. Nothing is stored here, as the widgets still
    // hold the removed item.
    m_nCurrent = removed > 0 ? removed - 1 : 0;
    m_tabs->SetCurSel(m_nCurrent);
    ShowCurrent();
}

void CTitleTabsSubDlg::OnTitle()
{
    QString text = m_title->text();
    if (!PickFromDictionary(this, DICT_TITLES, text))
        return;
    QString title, rest;
    // Only the title part goes into the box; this page has no box for the rest.
    FieldJoin::SplitTitle(text, title, rest);
    m_title->setText(title);
}

void CTitleTabsSubDlg::OnResponsibility()
{
    QString text = m_responsibility->text();
    bool semicolon = false;
    // The edit is read again for the join because text now holds the picked entry. The semicolon
    // flag from the dictionary is passed on to the join.
    if (PickFromDictionary(this, DICT_RESPONSIBILITY, text, &semicolon))
        m_responsibility->setText(FieldJoin::Responsibility(m_responsibility->text(), text, semicolon));
}

// The stored list can be shorter than the widget's, because headings added since the last
// StoreCurrent are only in the widget. That is why the index is checked against its size before
// the removal.
void CTitleTabsSubDlg::OnHeadingRemove()
{
    const int removed = m_headingList->RemoveSelected();
    if (removed >= 0 && m_nCurrent >= 0 && m_nCurrent < m_headings.size() && removed < m_headings[m_nCurrent].size())
        m_headings[m_nCurrent].removeAt(removed);
}

bool CTitleTabsSubDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        // Sends Tab from the title to the dictionary box; returning true stops the normal focus
        // step from running as well.
        m_checkBox->setFocus();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // Leaving the title stores it at once, so the tab caption follows the text without waiting
        // for a change of tab.
        if (watched == m_title && m_nCurrent >= 0 && m_nCurrent < m_nTabs) {
            PadArrays();
            if (m_title->text() != m_titles.at(m_nCurrent)) {
                m_titles[m_nCurrent] = m_title->text();
                m_tabs->SetItemText(m_nCurrent, TabCaption(m_nCurrent, m_title->text()));
            }
        } else if (watched == m_responsibility && m_headingList->GetItemCount() == 0 &&
                   !m_responsibility->text().isEmpty()) {
            // The responsibility text is offered to the heading list only while that list is
            // empty, so existing headings are left alone.
            m_headingList->OnEditKillFocus(m_responsibility->text());
        }
    }
    return COpisSubDlg::eventFilter(watched, event);
}

void CTitleTabsSubDlg::SaveFields()
{
    // A page that was not created has no tabs loaded, and going on would empty the description's
    // list.
    if (!m_opis || !IsCreated())
        return;
    qDeleteAll(m_opis->coPublished);
    m_opis->coPublished.clear();
    if (m_nTabs == 0)
        return;
    StoreCurrent();
    for (int i = 0; i < m_nTabs; ++i) {
        // The item keeps the subfields this page does not edit (uniform title, identifiers and the like).
        auto* item = new CCoPublishedItem(m_originals.at(i));
        item->title = m_titles.at(i);
        item->responsibility = m_responsibilities.at(i);
        item->headings = m_headings.at(i);
        m_opis->coPublished.append(item);
    }
}

// Reads the stored lists and not the edits, so text typed in the open tab counts only once it has
// been stored, as SaveFields does through StoreCurrent.
void CTitleTabsSubDlg::DictionaryOffer(DictionaryAddPage& page) const
{
    page.responsibilityTicked = m_nCheck != 0;
    page.tabResponsibilities.clear();
    for (int i = 0; i < m_nTabs && i < m_responsibilities.size(); ++i)
        page.tabResponsibilities << m_responsibilities.at(i);
}
