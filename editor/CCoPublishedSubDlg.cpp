/*
 * Lists the works published together with a description and edits them in a two-page sheet. The
 * page binds m_items to the description's coPublished list, so adding and removing act on the
 * description directly and SaveFields has nothing to do. OnAdd and OnChange hand an item and its
 * dictionary mark to RunSheet; the sheet's pages load from that item when built and write to it in
 * accept. After a change Rebuild fills the list again, which keeps row numbers equal to positions
 * in m_items.
 */
#include "CCoPublishedSubDlg.h"

#include "CDescriptionEditorDlg.h"
#include "PageWidgets.h"
#include "authority/CHeadingList.h"
#include "authority/DictionaryKinds.h"
#include "catalog/CCoPublishedItem.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
void ApplyFont(QWidget* w)
{
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(w);
}

// The object name is the letter c and the id, so id 1734 gives c1734. Auto-default is off so that
// Enter in a field of the dialog does not press the button.
QPushButton* Button(QWidget* parent, int id, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("c%1").arg(id));
    b->setAutoDefault(false);
    return b;
}

const QString kChooseItem = QStringLiteral("Proszę wybrać pozycję do edycji!");
} // namespace

// ---------------------------------------------------------------------------------------------------------
// CWspM01

CWspM01::CWspM01(CCoPublishedItem* item, bool* mark, CSQLConnection* connection, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_markState(mark)
{
    auto* group = new QGroupBox(QStringLiteral("Strefa tytułu i oznaczenia odpowiedzialności"), this);
    auto* grid = new QGridLayout(group);
    m_titleButton = Button(group, 1925, QStringLiteral("Tytuł: "));
    m_responsibilityButton = Button(group, 1924, QStringLiteral("Ozn. odp.: "));
    m_title = new CVEYEdit(group);
    m_title->setObjectName(QStringLiteral("c1927"));
    m_responsibility = new CVEYEdit(group);
    m_responsibility->setObjectName(QStringLiteral("c1928"));
    m_mark = new CVEYCheckBox(group);
    m_mark->setObjectName(QStringLiteral("c1926"));
    m_mark->SetToolTipText(PageWidgets::kDictionaryTooltip);
    m_mark->setToolTip(PageWidgets::kDictionaryTooltip);
    PageWidgets::HeadingBlock block = PageWidgets::MakeHeadingBlock(group, connection);
    m_headings = block.list;
    m_headings->setObjectName(QStringLiteral("c1929"));
    block.pick->setObjectName(QStringLiteral("c1920"));
    block.add->setObjectName(QStringLiteral("c1921"));
    block.edit->setObjectName(QStringLiteral("c1922"));
    block.remove->setObjectName(QStringLiteral("c1923"));
    CHeadingList* list = m_headings;
    // The list is both the context and the captured object, so the connection ends with the list
    // and the lambda cannot run on a deleted one.
    connect(block.remove, &QPushButton::clicked, list, [list] { list->RemoveSelected(); });
    grid->addWidget(m_titleButton, 0, 0);
    grid->addWidget(m_title, 0, 1, 1, 2);
    grid->addWidget(m_responsibilityButton, 1, 0);
    grid->addWidget(m_mark, 1, 1);
    grid->addWidget(m_responsibility, 1, 2);
    grid->addWidget(block.box, 2, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    connect(m_titleButton, &QPushButton::clicked, this, &CWspM01::OnTitle);
    connect(m_responsibilityButton, &QPushButton::clicked, this, &CWspM01::OnResponsibility);
    // Leaving the responsibility field is watched through eventFilter, which needs m_headings to
    // exist already.
    m_responsibility->installEventFilter(this);
    ApplyFont(this);

    m_headings->Clear();
    m_title->setText(m_item->title);
    m_responsibility->setText(m_item->responsibility);
    m_mark->SetCheck(*m_markState ? 1 : 0);
    PageWidgets::FillHeadings(m_headings, m_item->headings);
}

// Notes that the user could have seen the page; Apply writes nothing before that.
void CWspM01::showEvent(QShowEvent* event)
{
    m_bShown = true;
    QWidget::showEvent(event);
}

// When the focus leaves a filled responsibility field while the item has no heading yet, the text
// is passed to the heading list. Once a heading is there the list is left alone. The event itself
// goes on to the base class, so the edit still handles its loss of focus.
bool CWspM01::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_responsibility && event->type() == QEvent::FocusOut && m_headings->GetItemCount() == 0 &&
        !m_responsibility->text().isEmpty())
        m_headings->OnEditKillFocus(m_responsibility->text());
    return QWidget::eventFilter(watched, event);
}

// The picked title replaces the field's text. SplitTitle divides the pick, and only the title part
// is used; the rest is dropped.
void CWspM01::OnTitle()
{
    QString text = m_title->text();
    if (!COpisSubDlg::PickFromDictionary(nullptr, DICT_TITLES, text))
        return;
    QString title, rest;
    FieldJoin::SplitTitle(text, title, rest);
    m_title->setText(title);
}

// The pick is joined to what the field holds instead of replacing it. The variable text goes in as
// the current content and comes back as the pick, so the field is read a second time for the join;
// semicolon carries the separator chosen in the dictionary.
void CWspM01::OnResponsibility()
{
    QString text = m_responsibility->text();
    bool semicolon = false;
    if (COpisSubDlg::PickFromDictionary(nullptr, DICT_RESPONSIBILITY, text, &semicolon))
        m_responsibility->setText(FieldJoin::Responsibility(m_responsibility->text(), text, semicolon));
}

// Copies the fields, the headings and the mark to the caller's objects. The page keeps bare
// pointers to both, so the item and the mark must outlive the sheet.
void CWspM01::Apply()
{
    if (!m_bShown)
        return;
    m_item->title = m_title->text();
    m_item->responsibility = m_responsibility->text();
    m_item->headings = PageWidgets::Headings(m_headings);
    *m_markState = m_mark->isChecked();
}

// ---------------------------------------------------------------------------------------------------------
// CWspM02

CWspM02::CWspM02(CCoPublishedItem* item, QWidget* parent)
    : QWidget(parent)
{
    // The form works on the fields of the item itself: Build ties it to them, Load fills the
    // widgets, and Save in Apply writes them back. Build must come first because it makes the
    // widgets.
    m_form.Build(this, UniformTitleFields::Of(*item), QStringLiteral("Tytuł ujednolicony współwydanego durku muzycznego"));
    ApplyFont(this);
    m_form.Load();
}

void CWspM02::showEvent(QShowEvent* event)
{
    m_bShown = true;
    QWidget::showEvent(event);
}

// This page is the second tab, so a user who presses OK without opening it leaves the uniform
// title of the item unchanged.
void CWspM02::Apply()
{
    if (m_bShown)
        m_form.Save();
}

// ---------------------------------------------------------------------------------------------------------
// The sheet

CCoPublishedSheet::CCoPublishedSheet(const QString& caption, CCoPublishedItem* item, bool* mark, CSQLConnection* connection,
                                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    m_tabs = new QTabWidget(this);
    m_page1 = new CWspM01(item, mark, connection, this);
    m_page2 = new CWspM02(item, this);
    m_tabs->addTab(m_page1, QStringLiteral("Strefa tytułu"));
    m_tabs->addTab(m_page2, QStringLiteral("Tytuł ujednolicony"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    ApplyFont(this);
}

// Both pages write their values before the dialog closes, so a caller that sees Accepted finds the
// item and the mark complete. Cancel goes to reject, which applies nothing.
void CCoPublishedSheet::accept()
{
    m_page1->Apply();
    m_page2->Apply();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------------------
// The page

CCoPublishedSubDlg::CCoPublishedSubDlg()
    : COpisSubDlg(CDescriptionEditorDlg::TPL_CO_PUBLISHED)
{
}

// Returns a reference to the one runner of the program, so assigning to it replaces the sheet for
// every page of this class. The default runs the real sheet on the main connection.
CCoPublishedSubDlg::SheetRunner& CCoPublishedSubDlg::RunSheet()
{
    static SheetRunner runner = [](QWidget*, const QString& caption, CCoPublishedItem& item, bool& mark) {
        CCoPublishedSheet sheet(caption, &item, &mark, &VeyApp().m_mainConnection);
        return sheet.exec() == QDialog::Accepted;
    };
    return runner;
}

void CCoPublishedSubDlg::OnInitDialog()
{
    m_list = new CVEYListCtrl(this);
    m_list->setObjectName(QStringLiteral("c1303"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setShowGrid(true);
    m_list->SetCheckBoxes(true);
    m_list->InsertColumn(0, QString(), Qt::AlignLeft, 20);
    m_list->InsertColumn(1, QStringLiteral("Nr."));
    m_list->InsertColumn(2, QStringLiteral("Autor"));
    m_list->InsertColumn(3, QStringLiteral("Tytuł"));
    m_add = Button(this, 1734, QStringLiteral("&Dodaj"));
    m_change = Button(this, 1067, QStringLiteral("&Zmień"));
    m_remove = Button(this, 1413, QStringLiteral("&Usuń"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {m_add, m_change, m_remove})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &CCoPublishedSubDlg::OnAdd);
    connect(m_change, &QPushButton::clicked, this, &CCoPublishedSubDlg::OnChange);
    connect(m_remove, &QPushButton::clicked, this, &CCoPublishedSubDlg::OnRemove);
    ApplyFont(this);
    // Needs m_opis to be set by now: the items are bound to its list by address, and Rebuild reads
    // them from there.
    m_items.Bind(&m_opis->coPublished);
    SizeColumns();
    Rebuild();
}

void CCoPublishedSubDlg::resizeEvent(QResizeEvent* event)
{
    COpisSubDlg::resizeEvent(event);
    // A resize can arrive before OnInitDialog has made the list.
    if (m_list)
        SizeColumns();
}

// Column 0 keeps 20 pixels for the tick box and the others share the width less 36. A viewport of
// 536 gives w = 500 and columns of 50, 200 and 250; with the first that makes 520, so 16 pixels
// stay free.
void CCoPublishedSubDlg::SizeColumns()
{
    const int w = m_list->viewport()->width() - 36;
    m_list->setColumnWidth(0, 20);
    m_list->setColumnWidth(1, int(0.1 * w));
    m_list->setColumnWidth(2, int(0.4 * w));
    m_list->setColumnWidth(3, int(0.5 * w));
}

// Row i shows item i, and OnChange and OnRemove rely on that when they use a row as a position.
// Filling anew discards the ticks and the selection.
void CCoPublishedSubDlg::Rebuild()
{
    m_list->DeleteAllItems();
    for (int i = 0; i < m_items.Count(); ++i) {
        const CCoPublishedItem* item = m_items.At(i);
        const int row = m_list->InsertItem(i, QString());
        m_list->SetItemText(row, 1, QString::number(CoPublishedItems::NumberOf(i)));
        m_list->SetItemText(row, 2, item->responsibility);
        m_list->SetItemText(row, 3, item->title);
    }
}

QWidget* CCoPublishedSubDlg::FocusWidget() const
{
    return m_list;
}

void CCoPublishedSubDlg::DictionaryOffer(DictionaryAddPage& page) const
{
    page.itemMarks = m_items.Marks();
}

void CCoPublishedSubDlg::OnAdd()
{
    // The item belongs to this method until Append takes it over, so a cancelled sheet must delete
    // it. The mark starts from the catalogue option and the sheet may change it.
    auto* item = new CCoPublishedItem;
    bool mark = CatalogOption(CProgramSettings::CAT_ADD_RESPONSIBILITY) == 1;
    if (!RunSheet() || !RunSheet()(this, QStringLiteral("VEY Lumetra - pozycja współwydana"), *item, mark)) {
        delete item;
        return;
    }
    m_items.Append(item, mark);
    Rebuild();
}

void CCoPublishedSubDlg::OnChange()
{
    const int row = m_list->GetSelectedItem();
    if (row < 0) {
        VeyMessageBox(kChooseItem, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // This is the item in the description's list, not a copy: the sheet writes straight into it on
    // OK.
    CCoPublishedItem* item = m_items.At(row);
    if (!item) {
        VeyMessageBox(QStringLiteral("Błąd podczas wybierania pozycji!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    bool mark = CatalogOption(CProgramSettings::CAT_ADD_RESPONSIBILITY) == 1;
    // The mark starts again from the option; the sheet's box decides it on OK.
    if (RunSheet())
        RunSheet()(this, QStringLiteral("VEY Lumetra"), *item, mark);
    m_items.SetMark(row, mark);
    Rebuild();
}

void CCoPublishedSubDlg::OnRemove()
{
    // Ticked rows take precedence over the selected one. Their positions are gathered first and
    // removed in one call, since removing them singly would shift the positions of the rows that
    // follow.
    QList<int> ticked;
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (m_list->GetCheck(i))
            ticked.append(i);
    if (!ticked.isEmpty()) {
        const QString question = QStringLiteral("Czy na pewno chcesz usunąć wybrane pozycje [%1 z %2]?").arg(QString::number(ticked.size()), QString::number(m_list->GetItemCount()));
        if (VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES)
            m_items.Remove(ticked);
        // Runs after a No as well, which clears the ticks.
        Rebuild();
        return;
    }
    const int row = m_list->GetSelectedItem();
    if (row < 0) {
        VeyMessageBox(kChooseItem, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz usunąć wybraną pozycję?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES)
        m_items.Remove({row});
    Rebuild();
}
