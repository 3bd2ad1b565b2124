/*
 * Builds the notes pages of the description editor from a small table, the Layout, that each page
 * class hands to the shared base. Where the Layout gives a non-zero control id for the number, the
 * extra field or the UKD, the base creates that control, so a null pointer later means that the
 * page lacks the field. Filling and saving go through the same field selectors, which choose
 * between main-level and second-level members of the description, so both directions stay in step.
 * Typing in the number field runs the page's own CheckNumber rule, whose outcome colours the
 * field.
 */
#include "CNotesPages.h"

#include "CDescriptionEditorDlg.h"
#include "authority/DictionaryKinds.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
QString Id(int control)
{
    return QStringLiteral("c%1").arg(control);
}
} // namespace

CNotesPageBase::CNotesPageBase(int templateId, Layout layout)
    : COpisSubDlg(templateId)
    , m_layout(std::move(layout))
{
}

QString* CNotesPageBase::NotesField() const
{
    // Returns a pointer into the description itself, so m_opis must be set. Callers use it at once
    // and don't keep it, because the description can be exchanged through SetOpis.
    return SecondLevel() ? &m_opis->notes2 : &m_opis->notes;
}

QString* CNotesPageBase::NumberField() const
{
    // A page without levels ignores m_nLevelFlag here: its number is the ISSN, and in ExtraField
    // its extra text is the call number.
    if (!m_layout.levels)
        return &m_opis->issn;
    return SecondLevel() ? &m_opis->isbn2 : &m_opis->isbn;
}

QString* CNotesPageBase::ExtraField() const
{
    if (!m_layout.levels)
        return &m_opis->callNumber;
    return SecondLevel() ? &m_opis->publisherNumber2 : &m_opis->publisherNumber;
}

void CNotesPageBase::OnInitDialog()
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds one labelled row and moves row on, so the order of the calls below is the order on
    // screen. The field spans columns 1 and 2, and column 2 takes the spare width.
    auto edit = [&](int control, const QString& label, QLabel** labelOut = nullptr) {
        auto* l = new QLabel(label, this);
        auto* e = new CVEYEdit(this);
        e->setObjectName(Id(control));
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1, 1, 2);
        ++row;
        if (labelOut)
            *labelOut = l;
        return e;
    };
    m_notes = edit(m_layout.notes, QStringLiteral("Uwagi:"));
    if (m_layout.number) {
        m_number = edit(m_layout.number, m_layout.numberLabel, &m_numberLabel);
        m_numberLabel->setObjectName(QStringLiteral("c1165"));
        // Connected before the fill below, so setting a stored number also runs the check and the
        // field is coloured as soon as the page opens. An empty stored number changes no text, so
        // the outcome stays Unchecked.
        connect(m_number, &QLineEdit::textChanged, this, &CNotesPageBase::OnNumberChanged);
    }
    if (m_layout.extra)
        m_extra = edit(m_layout.extra, m_layout.extraLabel, &m_extraLabel);
    if (m_layout.ukd) {
        m_ukdButton = new QPushButton(QStringLiteral("UKD..."), this);
        m_ukdButton->setObjectName(Id(1820));
        m_ukdButton->setAutoDefault(false);
        m_ukd = new CVEYEdit(this);
        m_ukd->setObjectName(Id(m_layout.ukd));
        grid->addWidget(m_ukdButton, row, 0);
        grid->addWidget(m_ukd, row, 1, 1, 2);
        ++row;
        connect(m_ukdButton, &QPushButton::clicked, this, &CNotesPageBase::OnUkd);
    }
    m_annotation = edit(m_layout.annotation, QStringLiteral("Adnotacja:"), &m_annotationLabel);
    m_annotationLabel->setObjectName(Id(1155));
    // By now row is the first one below the controls, and it takes the spare height. A page with
    // note, number, UKD and annotation uses rows 0 to 3 and stretches row 4.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);

    // The controls are hidden rather than left out, so m_annotation is valid on every created
    // page. The null test in the loop is for layouts without a UKD.
    if (SecondLevel()) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_ukd, m_ukdButton, m_annotation, m_annotationLabel})
            if (w)
                w->hide();
    }
    if (FillFromDescription()) {
        m_notes->setText(*NotesField());
        if (m_number)
            m_number->setText(*NumberField());
        if (m_extra)
            m_extra->setText(*ExtraField());
        // The hidden fields are not filled at the second level, and SaveFields skips them under
        // the same condition. The two tests must agree, or the empty hidden fields would overwrite
        // the main level's UKD and annotation.
        if (!SecondLevel()) {
            if (m_ukd)
                m_ukd->setText(m_opis->ukd);
            m_annotation->setText(m_opis->annotation);
        }
    }
}

void CNotesPageBase::OnNumberChanged()
{
    const StandardNumberCheck::Outcome outcome = CheckNumber(m_number->text());
    // Keep means no new verdict: the colour and the outcome of the previous check both stay.
    if (outcome == StandardNumberCheck::Keep)
        return;
    m_numberOutcome = outcome;
    m_number->SetFocusBkColor(StandardNumberCheck::Colour(outcome));
    m_number->SetBkColor(QColor());
    m_number->update();
}

void CNotesPageBase::RefreshFields()
{
    // An empty UKD in the description doesn't clear the field. A non-empty one replaces whatever
    // the field shows. The test of m_ukd also covers a page whose controls are not created yet.
    if (m_layout.refreshUkd && m_ukd && m_opis && !m_opis->ukd.isEmpty())
        m_ukd->setText(m_opis->ukd);
}

void CNotesPageBase::SaveFields()
{
    // Before Create the control pointers are null. A page that was never opened therefore writes
    // nothing, and the description keeps its loaded values.
    if (!m_opis || !IsCreated())
        return;
    *NotesField() = m_notes->text();
    if (m_number)
        *NumberField() = m_number->text();
    if (m_extra)
        *ExtraField() = m_extra->text();
    if (!SecondLevel()) {
        if (m_ukd)
            m_opis->ukd = m_ukd->text();
        m_opis->annotation = m_annotation->text();
    }
}

QWidget* CNotesPageBase::FocusWidget() const
{
    return m_notes;
}

void CNotesPageBase::OnUkd()
{
    QString text = m_ukd->text();
    // The text comes back changed only when the dictionary is closed with OK, so a cancelled
    // choice leaves the field alone.
    if (PickFromDictionary(nullptr, DICT_UKD, text))
        m_ukd->setText(text);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
int Major(const Opis* opis)
{
    // Without a description the checks get type 0 instead of reading through a null pointer.
    return opis ? opis->MajorType() : 0;
}
} // namespace

CBookNotesSubDlg::CBookNotesSubDlg()
    : CNotesPageBase(CDescriptionEditorDlg::TPL_BOOK_NOTES, [] {
        // The lambda is called on the spot, because the base constructor needs the finished
        // Layout. Ids not set here stay 0, so this page gets no extra field.
        Layout l;
        l.notes = 1054, l.number = 1094, l.ukd = 1101, l.annotation = 1109;
        l.numberLabel = QStringLiteral("ISBN:");
        return l;
    }())
{
}

void CBookNotesSubDlg::OnInitDialog()
{
    // The base must run first, since it creates m_numberLabel. Only the label differs for sound
    // recordings: the text is still stored in isbn or isbn2 and checked by the same rule.
    CNotesPageBase::OnInitDialog();
    if (m_nSoundFlag == 1)
        m_numberLabel->setText(QStringLiteral("Ozn. katal.:"));
}

StandardNumberCheck::Outcome CBookNotesSubDlg::CheckNumber(const QString& text) const
{
    return StandardNumberCheck::BookIsbn(Major(m_opis), text);
}

CNotesIsbnSubDlg::CNotesIsbnSubDlg()
    : CNotesPageBase(CDescriptionEditorDlg::TPL_NOTES_ISBN, [] {
        Layout l;
        l.notes = 1647, l.number = 1648, l.ukd = 1649, l.annotation = 1650;
        l.numberLabel = QStringLiteral("ISBN:");
        return l;
    }())
{
}

StandardNumberCheck::Outcome CNotesIsbnSubDlg::CheckNumber(const QString& text) const
{
    return StandardNumberCheck::HyphenatedIsbn(Major(m_opis), 4, text);
}

CNotesSubDlg::CNotesSubDlg()
    : CNotesPageBase(CDescriptionEditorDlg::TPL_NOTES, [] {
        Layout l;
        // With number left at 0, m_number stays null and no change signal is connected, so this
        // page's CheckNumber is not called while typing.
        l.notes = 1096, l.ukd = 1104, l.annotation = 1111;
        return l;
    }())
{
}

CPublisherNumberSubDlg::CPublisherNumberSubDlg()
    : CNotesPageBase(CDescriptionEditorDlg::TPL_PUBLISHER_NUMBER, [] {
        Layout l;
        // Setting extra adds the third row, which is stored in publisherNumber or, at the second
        // level, publisherNumber2.
        l.notes = 1640, l.number = 1105, l.extra = 1112, l.ukd = 1641, l.annotation = 1642;
        l.numberLabel = QStringLiteral("ISBN:");
        l.extraLabel = QStringLiteral("Znak wydaw.:");
        return l;
    }())
{
}

StandardNumberCheck::Outcome CPublisherNumberSubDlg::CheckNumber(const QString& text) const
{
    return StandardNumberCheck::HyphenatedIsbn(Major(m_opis), 5, text);
}

CPeriodicalNotesSubDlg::CPeriodicalNotesSubDlg()
    : CNotesPageBase(CDescriptionEditorDlg::TPL_PERIODICAL_NOTES, [] {
        Layout l;
        // Control ids are unique only within a page: 1105 is the annotation here but the number on
        // CPublisherNumberSubDlg. Look controls up by object name inside one page, not across the
        // editor.
        l.notes = 1059, l.number = 1097, l.annotation = 1105, l.extra = 1112;
        l.numberLabel = QStringLiteral("ISSN:");
        l.extraLabel = QStringLiteral("Sygnatura:");
        // This makes SecondLevel false whatever flag the editor sets, so the annotation is always
        // shown and saved, and the number and extra field go to issn and callNumber.
        l.levels = false;
        l.refreshUkd = false;
        return l;
    }())
{
}

StandardNumberCheck::Outcome CPeriodicalNotesSubDlg::CheckNumber(const QString& text) const
{
    return StandardNumberCheck::Issn(Major(m_opis), text);
}
