/*
 * Edits the title part of a description: title, indicator, addition, variant title,
 * responsibility, author headings and book kind. OnInitDialog builds the widgets and loads them
 * from the description, and SaveFields writes them back, so typed changes stay in the widgets
 * until then. Two settings, m_nOtherMaterial and m_nBookKind, decide which rows are in use, and
 * both loading and saving follow them. Dictionary buttons fill the text fields, and an event
 * filter passes the responsibility text to the heading list when the focus leaves it.
 */
#include "CTitleSubDlg.h"

#include "PageWidgets.h"
#include "authority/CHeadingList.h"
#include "authority/DictionaryKinds.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CTitleSubDlg::CTitleSubDlg()
    : COpisSubDlg(117)
{
}

// m_nOtherMaterial and m_nBookKind are read while the page is built, so they must be set
// beforehand.
void CTitleSubDlg::OnInitDialog()
{
    // Has to be set before the check box is made, since the box receives the address of m_nCheck.
    m_nCheck = CatalogOption(CProgramSettings::CAT_ADD_RESPONSIBILITY);
    // The description's own connection is used where there is one, so that headings and book kinds
    // are read from the same database as the description.
    CSQLConnection* connection = m_opis ? m_opis->connection : &VeyApp().m_mainConnection;

    auto* grid = new QGridLayout(this);
    auto button = [this](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        return b;
    };
    // Made in the order they are shown, which Tab follows.
    m_titleButton = button(QStringLiteral("Tytuł..."));
    m_title = new CVEYEdit(this);
    m_title->setMaxLength(300);
    m_indicator = new CVEYEdit(this);
    m_indicator->setObjectName(QStringLiteral("c1855"));
    m_indicator->SetType(15, true);
    // With the length limit of 1 below, the field holds a single digit or nothing.
    m_indicator->SetAllowedChars(QStringLiteral("0123456789"));
    m_indicator->setMaxLength(1);
    m_indicator->setFixedWidth(30);
    m_additionLabel = new QLabel(QStringLiteral("Dod. do tytułu:"), this);
    m_addition = new CVEYEdit(this);
    m_addition->setMaxLength(300);
    m_variantButton = button(QStringLiteral("Odmienna forma tyt..."));
    m_variant = new CVEYEdit(this);
    m_responsibilityButton = button(QStringLiteral("Ozn. odp..."));
    m_checkBox = PageWidgets::DictionaryBox(this, &m_nCheck);
    m_responsibility = new CVEYEdit(this);
    // Lets eventFilter() see this field lose the focus. The heading list is made only after this,
    // which is why the filter tests m_headings.
    m_responsibility->installEventFilter(this);
    PageWidgets::HeadingBlock block = PageWidgets::MakeHeadingBlock(this, connection);
    m_headings = block.list;
    connect(block.remove, &QPushButton::clicked, this, [this] { m_headings->RemoveSelected(); });
    m_bookKindLabel = new QLabel(QStringLiteral("Rodz. ks.:"), this);
    m_bookKind = new CVEYComboBox(this);

    auto* indicatorLabel = new QLabel(QStringLiteral("Wskaźnik:"), this);
    grid->addWidget(m_titleButton, 0, 0);
    grid->addWidget(m_title, 0, 1, 1, 2);
    grid->addWidget(indicatorLabel, 0, 3);
    grid->addWidget(m_indicator, 0, 4);
    grid->addWidget(m_additionLabel, 1, 0);
    grid->addWidget(m_addition, 1, 1, 1, 4);
    grid->addWidget(m_variantButton, 2, 0);
    grid->addWidget(m_variant, 2, 1, 1, 4);
    grid->addWidget(m_responsibilityButton, 3, 0);
    grid->addWidget(m_checkBox, 3, 1);
    grid->addWidget(m_responsibility, 3, 2, 1, 3);
    grid->addWidget(block.box, 4, 0, 1, 5);
    grid->addWidget(m_bookKindLabel, 5, 0);
    grid->addWidget(m_bookKind, 5, 1, 1, 4);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);

    connect(m_titleButton, &QPushButton::clicked, this, &CTitleSubDlg::OnTitle);
    connect(m_variantButton, &QPushButton::clicked, this, &CTitleSubDlg::OnVariantTitle);
    connect(m_responsibilityButton, &QPushButton::clicked, this, &CTitleSubDlg::OnResponsibility);

    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    if (m_opis)
        m_variant->setText(m_opis->variantTitle);

    // The book kinds.
    if (m_nBookKind == 1) {
        QList<QStringList> rows;
        QString error;
        // A missing connection counts as a failed read; the query is then not run and the error
        // text stays empty.
        m_bookKindsUnread = !connection ||
            !Sql::Rows(connection, QStringLiteral("SELECT RKS_ID, RKS_TEKST FROM RODZ_KS ORDER BY RKS_NUM"), rows, &error);
        if (m_bookKindsUnread) {
            // A box without the stored kind would save the description with none: it stays locked, and the
            // description keeps the kind it has.
            m_bookKind->setEnabled(false);
            m_bookKind->setToolTip(QStringLiteral("Nie udało się odczytać listy rodzajów książek."));
            Sql::TellReadFailure(QStringLiteral("listy rodzajów książek"), error);
        } else {
            // The visible text is RKS_TEKST and the item data is RKS_ID. SaveFields reads the id
            // from the data, so the sort order does not affect what is stored.
            for (const QStringList& row : rows)
                m_bookKind->addItem(row.value(1), row.value(0).toInt());
            // A new description starts with the first kind, an existing one with its stored kind.
            // With ids 4, 7 and 9 in the box, a stored 7 selects index 1; a null kind gives -1,
            // which shows no choice.
            if (m_opis && m_opis->isNew) {
                m_bookKind->setCurrentIndex(m_bookKind->count() > 0 ? 0 : -1);
            } else {
                const int at = m_opis && !m_opis->bookKindNull ? m_bookKind->findData(m_opis->bookKindId) : -1;
                m_bookKind->setCurrentIndex(at);
            }
        }
    } else {
        m_bookKindLabel->hide();
        m_bookKindLabel->setEnabled(false);
        m_bookKind->hide();
        // Disabling matters as well as hiding: SaveFields takes a disabled box to mean that the
        // description has no book kind.
        m_bookKind->setEnabled(false);
    }

    if (FillFromDescription()) {
        // SaveFields has the same condition, so for other library material the responsibility is
        // neither shown nor overwritten.
        if (m_nOtherMaterial == 0)
            m_responsibility->setText(m_opis->responsibility);
        m_title->setText(m_opis->title);
        m_addition->setText(m_opis->titleAddition);
        m_indicator->setText(m_opis->titleSkipChars.left(1));
        PageWidgets::FillHeadings(m_headings, m_opis->authors);
    }

    // Other library material: title, indicator and headings only (the hidden rows close up).
    if (m_nOtherMaterial == 1) {
        // The hidden fields keep the texts loaded above, and SaveFields still writes the addition
        // and the variant title from them. Clearing the fields here would erase both in the
        // description.
        for (QWidget* w : std::initializer_list<QWidget*>{m_addition, m_additionLabel, m_checkBox, m_responsibilityButton,
                                                          m_responsibility, m_variant, m_variantButton}) {
            w->hide();
            w->setEnabled(false);
        }
    }
}

QWidget* CTitleSubDlg::FocusWidget() const
{
    return m_title;
}

// Has no effect before OnInitDialog has made the field.
void CTitleSubDlg::FocusIndicator()
{
    if (m_indicator)
        m_indicator->setFocus();
}

// Does nothing for a page that was never created: its widgets do not exist yet, and the
// description already holds the right values.
void CTitleSubDlg::SaveFields()
{
    if (!m_opis || !IsCreated())
        return;
    if (m_nOtherMaterial == 0)
        m_opis->responsibility = m_responsibility->text();
    m_opis->title = m_title->text();
    m_opis->titleAddition = m_addition->text();
    m_opis->titleSkipChars = m_indicator->text();
    m_opis->variantTitle = m_variant->text();
    m_opis->authors = PageWidgets::Headings(m_headings);
    const int at = m_bookKind->currentIndex();
    if (m_bookKindsUnread) {
        // Not shown, not chosen: the kind stays as it was read with the description.
    } else if (at < 0 || !m_bookKind->isEnabled()) {
        // Reached when nothing is selected or when the page has no book kind row. bookKindId is
        // left alone, so bookKindNull must be checked before the id is used.
        m_opis->bookKindNull = true;
    } else {
        m_opis->bookKindNull = false;
        m_opis->bookKindId = m_bookKind->itemData(at).toInt();
    }
}

// The tick counts only while the responsibility row is in use. The text is empty if the page has
// not been created.
void CTitleSubDlg::DictionaryOffer(DictionaryAddPage& page) const
{
    page.responsibilityTicked = m_nCheck != 0 && m_nOtherMaterial == 0;
    page.responsibility = m_responsibility ? m_responsibility->text() : QString();
}

void CTitleSubDlg::OnTitle()
{
    QString text = m_title->text();
    if (!PickFromDictionary(this, DICT_TITLES, text))
        return;
    QString title, rest;
    FieldJoin::SplitTitle(text, title, rest);
    m_title->setText(title);
    // The search starts at index 1, so a separator at the very beginning does not count. In "Pan
    // Tadeusz : epopeja" it is found at 11 and the rest goes to the addition; for a title without
    // a separator the addition keeps its text.
    if (text.indexOf(QStringLiteral(" : "), 1) > 0)
        m_addition->setText(rest);
}

void CTitleSubDlg::OnVariantTitle()
{
    QString text = m_variant->text();
    if (PickFromDictionary(this, DICT_VARIANT_TITLES, text))
        m_variant->setText(text);
}

void CTitleSubDlg::OnResponsibility()
{
    QString text = m_responsibility->text();
    bool semicolon = false;
    // The picked text does not simply replace the field: it is combined with what the field
    // already holds, and the picker's semicolon choice is passed on to the join.
    if (PickFromDictionary(this, DICT_RESPONSIBILITY, text, &semicolon))
        m_responsibility->setText(FieldJoin::Responsibility(m_responsibility->text(), text, semicolon));
}

// The text is handed over only while the heading list is empty, so headings already entered are
// not added to. The event then goes on to the base class; returning true here would keep the edit
// field from handling its own loss of focus.
bool CTitleSubDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_responsibility && event->type() == QEvent::FocusOut && m_headings &&
        m_headings->GetItemCount() == 0 && !m_responsibility->text().isEmpty())
        m_headings->OnEditKillFocus(m_responsibility->text());
    return COpisSubDlg::eventFilter(watched, event);
}
