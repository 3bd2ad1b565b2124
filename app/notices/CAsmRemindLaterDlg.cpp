/*
 * Builds a dialog from a fixed table, one radio button per row split over two group boxes, and
 * turns the checked button back into that row's hours. Button and row are tied only by position:
 * the constructor appends the buttons in table order, and Hours() reads the table at the checked
 * button's index. A toggle handler keeps the choice single across both boxes.
 */
#include "CAsmRemindLaterDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
struct Choice {
    const char* text;
    int hours;
    bool optOut; // in the group "Rezygnuję z komunikacji Asystenta Migracji:"
};
// The first row is the preselected one. The -1 is no duration but a mark that goes to the caller
// unchanged.
const Choice kChoices[] = {{"Jutro", 20, false},          {"Pojutrze", 44, false},        {"Za tydzień", 164, false},
                           {"Na miesiąc", 740, false},    {"Na dwa miesiące", 1460, false}, {"Całkowicie", 43800, true},
                           {"Nie pokazuj tej wiadomości", -1, true}};
} // namespace

CAsmRemindLaterDlg::CAsmRemindLaterDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dozuvazu Duzizore - później"));
    auto* later = new QGroupBox(QStringLiteral("Przypomnij później:"), this);
    auto* optOut = new QGroupBox(QStringLiteral("Rezygnuję z komunikacji Asystenta Migracji:"), this);
    auto* laterLayout = new QVBoxLayout(later);
    auto* optOutLayout = new QVBoxLayout(optOut);
    for (const Choice& c : kChoices) {
        auto* radio = new QRadioButton(QString::fromUtf8(c.text), c.optOut ? optOut : later);
        (c.optOut ? optOutLayout : laterLayout)->addWidget(radio);
        m_choices << radio;
        // One choice across both groups.
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
            if (on)
                for (QRadioButton* other : std::as_const(m_choices))
                    if (other != radio)
                        other->setChecked(false);
        });
        // Qt refuses to uncheck the checked button of an auto-exclusive set, so with this left on
        // the handler could not clear the choice in the other box.
        radio->setAutoExclusive(false);
    }
    m_choices.first()->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(later);
    layout->addWidget(optOut);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int CAsmRemindLaterDlg::Hours() const
{
    for (int i = 0; i < m_choices.size(); ++i)
        if (m_choices.at(i)->isChecked())
            return kChoices[i].hours;
    // Reached when no button is checked: without auto-exclusion a click on the checked button
    // clears it. The first row's hours then apply.
    return 20;
}
