/*
 * Offers a fixed table of delays as radio buttons and returns the hours of the checked one,
 * relying on m_choices having the same order as the table.
 */
#include "CSurveyRemindLaterDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
struct SurveyChoice {
    const char* text;
    int hours;
};
// The first row is the preselected one, so moving rows changes the default.
const SurveyChoice kSurveyChoices[] = {{"Następnym razem", 0}, {"Pojutrze", 48}, {"Za tydzień", 168}, {"Za dwa tygodnie", 336},
                           {"Za miesiąc", 720}};
} // namespace

CSurveyRemindLaterDlg::CSurveyRemindLaterDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Ankieta - przypomnij później"));
    auto* layout = new QVBoxLayout(this);
    for (const SurveyChoice& c : kSurveyChoices) {
        // All the buttons have the dialog as parent, so Qt's auto-exclusion alone keeps the choice
        // single.
        auto* radio = new QRadioButton(QString::fromUtf8(c.text), this);
        m_choices << radio;
        layout->addWidget(radio);
    }
    m_choices.first()->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int CSurveyRemindLaterDlg::Hours() const
{
    for (int i = 0; i < m_choices.size(); ++i)
        if (m_choices.at(i)->isChecked())
            return kSurveyChoices[i].hours;
    // Equals the first row's value, for the case that no button is checked.
    return 0;
}
