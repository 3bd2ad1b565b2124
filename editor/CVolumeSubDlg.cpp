/*
 * Edits the designation and title of a volume and, when TwoLevels holds, its other title
 * information and responsibility. The widgets are built whatever the type, and OnInitDialog then
 * hides those that one level does not use. Loading and saving ask TwoLevels again, so the two
 * extra values of a one-level description are neither shown nor overwritten.
 */
#include "CVolumeSubDlg.h"

#include "PageWidgets.h"
#include "authority/DictionaryKinds.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CVolumeSubDlg::CVolumeSubDlg()
    : COpisSubDlg(119)
{
}

// The last decimal digit of typeCode decides: 12 gives 2 and passes, 11 gives 1 and does not.
// Without a description the answer is false.
bool CVolumeSubDlg::TwoLevels() const
{
    return m_opis && m_opis->typeCode % 10 == 2;
}

void CVolumeSubDlg::OnInitDialog()
{
    m_nCheck = CatalogOption(CProgramSettings::CAT_ADD_RESPONSIBILITY);
    auto* grid = new QGridLayout(this);
    m_numberLabel = new QLabel(QStringLiteral("Oznaczenie tomu:"), this);
    m_number = new CVEYEdit(this);
    m_titleButton = new QPushButton(QStringLiteral("Tytuł tomu:"), this);
    m_titleButton->setAutoDefault(false);
    m_title = new CVEYEdit(this);
    m_additionLabel = new QLabel(QStringLiteral("Dod. do tytułu:"), this);
    m_addition = new CVEYEdit(this);
    m_responsibilityButton = new QPushButton(QStringLiteral("Ozn. odp. tomu:"), this);
    m_responsibilityButton->setAutoDefault(false);
    m_checkBox = PageWidgets::DictionaryBox(this, &m_nCheck);
    m_responsibility = new CVEYEdit(this);
    grid->addWidget(m_numberLabel, 0, 0);
    grid->addWidget(m_number, 0, 1, 1, 2);
    grid->addWidget(m_titleButton, 1, 0);
    grid->addWidget(m_title, 1, 1, 1, 2);
    grid->addWidget(m_additionLabel, 2, 0);
    grid->addWidget(m_addition, 2, 1, 1, 2);
    grid->addWidget(m_responsibilityButton, 3, 0);
    grid->addWidget(m_checkBox, 3, 1);
    grid->addWidget(m_responsibility, 3, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);
    connect(m_titleButton, &QPushButton::clicked, this, &CVolumeSubDlg::OnTitle);
    connect(m_responsibilityButton, &QPushButton::clicked, this, &CVolumeSubDlg::OnResponsibility);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);

    if (!TwoLevels()) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_checkBox, m_responsibilityButton, m_additionLabel,
                                                          m_responsibility, m_addition}) {
            // Hidden and also disabled, so that these controls take no input on one level.
            w->hide();
            w->setEnabled(false);
        }
    }
    // Read only here, so m_nPartWording has to be set before the page is created.
    if (m_nPartWording == 1) {
        m_numberLabel->setText(QStringLiteral("Oznaczenie części:"));
        m_titleButton->setText(QStringLiteral("Tytuł części:"));
        m_responsibilityButton->setText(QStringLiteral("Ozn. odp. części:"));
    }
    if (FillFromDescription()) {
        m_number->setText(m_opis->volumeNumber);
        m_title->setText(m_opis->volumeTitle);
        if (TwoLevels()) {
            m_addition->setText(m_opis->titleAddition2);
            m_responsibility->setText(m_opis->volumeResponsibility);
        }
    }
}

QWidget* CVolumeSubDlg::FocusWidget() const
{
    return m_number;
}

void CVolumeSubDlg::SaveFields()
{
    // Before the page is created the edits are null, so there is nothing to read from them.
    if (!m_opis || !IsCreated())
        return;
    m_opis->volumeNumber = m_number->text();
    m_opis->volumeTitle = m_title->text();
    // On one level the boxes are empty because they were never filled; writing them would wipe
    // what the description holds.
    if (TwoLevels()) {
        m_opis->titleAddition2 = m_addition->text();
        m_opis->volumeResponsibility = m_responsibility->text();
    }
}

void CVolumeSubDlg::DictionaryOffer(DictionaryAddPage& page) const
{
    // On one level the box is hidden but m_nCheck still has the value of the catalog option, so
    // the tick counts only together with TwoLevels. The edit can be null here if the page was not
    // created.
    page.responsibilityTicked = m_nCheck != 0 && TwoLevels();
    page.responsibility = m_responsibility ? m_responsibility->text() : QString();
}

void CVolumeSubDlg::OnTitle()
{
    QString text = m_title->text();
    if (!PickFromDictionary(this, DICT_TITLES, text))
        return;
    QString title, rest;
    FieldJoin::SplitTitle(text, title, rest);
    m_title->setText(title);
    // The addition is replaced only when the picked text has a " : " after its first character.
    // "Ziemia : opis" has it at index 6, so the rest goes into the box; "Ziemia" alone leaves the
    // addition as it was.
    if (text.indexOf(QStringLiteral(" : "), 1) > 0)
        m_addition->setText(rest);
}

void CVolumeSubDlg::OnResponsibility()
{
    QString text = m_responsibility->text();
    bool semicolon = false;
    // text starts as the current content and comes back as the picked entry, so the join reads the
    // edit again for the part already there.
    if (PickFromDictionary(this, DICT_RESPONSIBILITY, text, &semicolon))
        m_responsibility->setText(FieldJoin::Responsibility(m_responsibility->text(), text, semicolon));
}
