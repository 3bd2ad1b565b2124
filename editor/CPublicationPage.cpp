/*
 * Builds a form from the list of rows a derived page supplies and moves text between its edits and
 * the members of the description. OnInitDialog calls Rows() once, so a page's flags must be set
 * before it; it then creates the controls, lets AdjustLabels rename them and fills the edits.
 * SaveFields goes the other way through the same member pointers. m_rows, m_edits and m_labels run
 * in parallel: one index means one row in all three.
 */
#include "CPublicationPage.h"

#include "authority/DictionaryKinds.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

const QString CPublicationPage::kPlaceTooltip = QStringLiteral("Zapisz w słowniku miejsc wydań");
const QString CPublicationPage::kPublisherTooltip = QStringLiteral("Zapisz w słowniku nazw wydawców");

CPublicationPage::CPublicationPage(int templateId)
    : COpisSubDlg(templateId)
{
}

// "Kraków" and "Warszawa" give "Kraków ; Warszawa"; an empty old text gives the choice alone,
// without a separator.
QString CPublicationPage::JoinChosen(const QString& old, const QString& chosen)
{
    return old.isEmpty() ? chosen : old + QStringLiteral(" ; ") + chosen;
}

void CPublicationPage::OnInitDialog()
{
    // Read before the rows are built, because each box takes its first state from these members.
    m_nPlaceCheck = CatalogOption(CProgramSettings::CAT_ADD_PLACES);
    m_nPublisherCheck = CatalogOption(CProgramSettings::CAT_ADD_PUBLISHERS);
    m_rows = Rows();
    auto* grid = new QGridLayout(this);
    // The box keeps a pointer to the page's own int and flips it at each click, so the later offer
    // reads the int and not the box. The pointer must be to a member, as it outlives this call.
    auto box = [this](int control, const QString& tip, int* state) {
        auto* b = new CVEYCheckBox(this);
        b->setObjectName(QStringLiteral("c%1").arg(control));
        b->SetToolTipText(tip);
        b->setToolTip(tip);
        b->SetCheck(*state);
        connect(b, &QAbstractButton::clicked, this, [state] { *state = *state ? 0 : 1; });
        return b;
    };
    int r = 0;
    for (const Row& row : m_rows) {
        QWidget* label = nullptr;
        auto* edit = new CVEYEdit(this);
        edit->setObjectName(QStringLiteral("c%1").arg(row.control));
        if (row.kind == Plain) {
            label = new QLabel(row.label, this);
            grid->addWidget(label, r, 0);
            grid->addWidget(edit, r, 1, 1, 2);
        } else {
            auto* button = new QPushButton(row.label, this);
            button->setAutoDefault(false);
            label = button;
            // The base keeps one edit, button and box of each kind, so a page may have at most one
            // Place and one Publisher row; a second would replace the first in these members.
            const bool place = row.kind == Place;
            CVEYCheckBox* b = place ? box(1825, kPlaceTooltip, &m_nPlaceCheck) : box(1826, kPublisherTooltip, &m_nPublisherCheck);
            (place ? m_placeBox : m_publisherBox) = b;
            (place ? m_placeButton : m_publisherButton) = button;
            (place ? m_placeEdit : m_publisherEdit) = edit;
            connect(button, &QPushButton::clicked, this, place ? &CPublicationPage::OnPlace : &CPublicationPage::OnPublisher);
            grid->addWidget(button, r, 0);
            grid->addWidget(b, r, 1);
            grid->addWidget(edit, r, 2);
        }
        if (row.labelControl)
            label->setObjectName(QStringLiteral("c%1").arg(row.labelControl));
        m_edits.append(edit);
        m_labels.append(label);
        ++r;
    }
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(2, 1);
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);
    // Needs m_labels complete, since SetLabel searches it.
    AdjustLabels();
    if (FillFromDescription())
        for (int i = 0; i < m_rows.size(); ++i)
            m_edits[i]->setText(m_opis->*(m_rows[i].field));
}

CVEYEdit* CPublicationPage::Edit(int control) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].control == control)
            return m_edits[i];
    return nullptr;
}

// Rows without a label id all store 0, so only a non-zero id names a definite row.
QWidget* CPublicationPage::Label(int labelControl) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].labelControl == labelControl)
            return m_labels[i];
    return nullptr;
}

void CPublicationPage::SetLabel(int labelControl, const QString& text)
{
    QWidget* w = Label(labelControl);
    // A label may be a QLabel or a button, which share no setText; an unknown id gives nullptr and
    // changes nothing.
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        button->setText(text);
}

// Before the controls exist there is nothing to copy, and the description keeps its texts.
void CPublicationPage::SaveFields()
{
    if (!m_opis || !IsCreated())
        return;
    for (int i = 0; i < m_rows.size(); ++i)
        m_opis->*(m_rows[i].field) = m_edits[i]->text();
}

// A page without a place or publisher row offers an unticked, empty entry for it, whatever the
// option says.
void CPublicationPage::DictionaryOffer(DictionaryAddPage& page) const
{
    page.placeTicked = m_placeEdit && m_nPlaceCheck != 0;
    page.place = m_placeEdit ? m_placeEdit->text() : QString();
    page.publisherTicked = m_publisherEdit && m_nPublisherCheck != 0;
    page.publisher = m_publisherEdit ? m_publisherEdit->text() : QString();
}

QWidget* CPublicationPage::FocusWidget() const
{
    return m_edits.isEmpty() ? nullptr : m_edits.first();
}

// The edit's present text goes in with the call; after a successful pick, text is added behind
// what the edit holds, so earlier places stay.
void CPublicationPage::OnPlace()
{
    QString text = m_placeEdit->text();
    if (PickFromDictionary(nullptr, DICT_PLACES, text))
        m_placeEdit->setText(JoinChosen(m_placeEdit->text(), text));
}

void CPublicationPage::OnPublisher()
{
    QString text = m_publisherEdit->text();
    if (PickFromDictionary(nullptr, DICT_PUBLISHERS, text))
        m_publisherEdit->setText(JoinChosen(m_publisherEdit->text(), text));
}
