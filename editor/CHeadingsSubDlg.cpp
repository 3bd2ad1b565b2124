/*
 * Edits the title, its addition, the responsibility note and the author headings of a description
 * on one page. OnInitDialog builds the controls and fills them from m_opis, and SaveFields writes
 * them back, so edits stay in the controls until then. Two buttons take values from dictionaries,
 * and leaving the responsibility field can pass its text to an empty heading list.
 */
#include "CHeadingsSubDlg.h"

#include "PageWidgets.h"
#include "authority/CHeadingList.h"
#include "authority/DictionaryKinds.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYEdit.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CHeadingsSubDlg::CHeadingsSubDlg()
    : COpisSubDlg(151)
{
}

void CHeadingsSubDlg::OnInitDialog()
{
    // Set before the tick box is made, which gets the address of m_nCheck.
    m_nCheck = CatalogOption(CProgramSettings::CAT_ADD_RESPONSIBILITY);
    // A page without a description falls back on the application's main connection.
    CSQLConnection* connection = m_opis ? m_opis->connection : &VeyApp().m_mainConnection;
    auto* grid = new QGridLayout(this);
    m_titleButton = new QPushButton(QStringLiteral("Tytuł właściwy..."), this);
    // In a Qt dialog this keeps Enter in a text field from pressing the button and opening the
    // dictionary.
    m_titleButton->setAutoDefault(false);
    m_title = new CVEYEdit(this);
    m_addition = new CVEYEdit(this);
    m_responsibilityButton = new QPushButton(QStringLiteral("Ozn. odp..."), this);
    m_responsibilityButton->setAutoDefault(false);
    m_checkBox = PageWidgets::DictionaryBox(this, &m_nCheck);
    m_responsibility = new CVEYEdit(this);
    // Lets eventFilter see when this field loses the focus.
    m_responsibility->installEventFilter(this);
    PageWidgets::HeadingBlock block = PageWidgets::MakeHeadingBlock(this, connection);
    m_headings = block.list;
    connect(block.remove, &QPushButton::clicked, this, [this] { m_headings->RemoveSelected(); });

    grid->addWidget(m_titleButton, 0, 0);
    grid->addWidget(m_title, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Ozn. dodatku:"), this), 1, 0);
    grid->addWidget(m_addition, 1, 1, 1, 2);
    grid->addWidget(m_responsibilityButton, 2, 0);
    grid->addWidget(m_checkBox, 2, 1);
    grid->addWidget(m_responsibility, 2, 2);
    grid->addWidget(block.box, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);
    connect(m_titleButton, &QPushButton::clicked, this, &CHeadingsSubDlg::OnTitle);
    connect(m_responsibilityButton, &QPushButton::clicked, this, &CHeadingsSubDlg::OnResponsibility);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);

    // The fields below read m_opis without a check, so a true result must mean that a description
    // is set.
    if (FillFromDescription()) {
        m_responsibility->setText(m_opis->responsibility);
        m_title->setText(m_opis->title);
        m_addition->setText(m_opis->titleAddition);
        PageWidgets::FillHeadings(m_headings, m_opis->authors);
    }
}

QWidget* CHeadingsSubDlg::FocusWidget() const
{
    return m_title;
}

void CHeadingsSubDlg::SaveFields()
{
    // Without a description there is nowhere to write, and before OnInitDialog there are no
    // controls to read.
    if (!m_opis || !IsCreated())
        return;
    m_opis->responsibility = m_responsibility->text();
    m_opis->title = m_title->text();
    m_opis->titleAddition = m_addition->text();
    m_opis->authors = PageWidgets::Headings(m_headings);
}

void CHeadingsSubDlg::DictionaryOffer(DictionaryAddPage& page) const
{
    page.responsibilityTicked = m_nCheck != 0;
    // May be called before the controls exist; the text is then empty.
    page.responsibility = m_responsibility ? m_responsibility->text() : QString();
}

// The current title is handed to the dictionary as the starting text and comes back as the picked
// one; a cancelled pick changes nothing.
void CHeadingsSubDlg::OnTitle()
{
    QString text = m_title->text();
    if (!PickFromDictionary(this, DICT_TITLES, text))
        return;
    QString title, rest;
    FieldJoin::SplitTitle(text, title, rest);
    m_title->setText(title);
    // The addition is replaced only when the picked text has " : " after at least one character,
    // as in "Pan Tadeusz : epopeja", where it is found at 11. A plain title leaves the addition
    // already typed.
    if (text.indexOf(QStringLiteral(" : "), 1) > 0)
        m_addition->setText(rest);
}

void CHeadingsSubDlg::OnResponsibility()
{
    QString text = m_responsibility->text();
    bool semicolon = false;
    // The pick goes into a separate string, so the field still holds its old text, which is joined
    // with the picked one rather than overwritten.
    if (PickFromDictionary(this, DICT_RESPONSIBILITY, text, &semicolon))
        m_responsibility->setText(FieldJoin::Responsibility(m_responsibility->text(), text, semicolon));
}

bool CHeadingsSubDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The text is passed on only while the list has no heading, so leaving the field again does
    // not disturb headings already entered. The test of m_headings is needed because the filter is
    // installed before the list is made.
    if (watched == m_responsibility && event->type() == QEvent::FocusOut && m_headings &&
        m_headings->GetItemCount() == 0 && !m_responsibility->text().isEmpty())
        m_headings->OnEditKillFocus(m_responsibility->text());
    // The event is passed on in every case, so the field still handles its own loss of focus.
    return COpisSubDlg::eventFilter(watched, event);
}
