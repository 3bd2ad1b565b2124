/*
 * Edits two display sizes and the card-reader switch, which follow different paths. The combo
 * handlers write only to m_nFontSize and m_nIconSize. The card-reader click changes the settings
 * object and starts or stops the reader in the same step.
 */
#include "CParamEkranPage.h"

#include "CParamHost.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYComboBox.h"
#include "ParamPageRules.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The position in this array is the index in the font combo, so its order must match the three
// texts added in OnInitDialog.
const int kFontSizes[] = {8, 10, 12};
}

CParamEkranPage::CParamEkranPage(CParamHost& host, QWidget* parent)
    : CParamPage(host, 135, QStringLiteral("Ustawienia ogólne"), parent)
{
}

CParamEkranPage::~CParamEkranPage() = default;

void CParamEkranPage::CreateControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* size = new QGroupBox(QStringLiteral("Wielkość"), this);
    auto* form = new QFormLayout(size);
    m_fontCombo = new CVEYComboBox(size);
    m_fontCombo->setObjectName(QStringLiteral("1026"));
    form->addRow(new QLabel(QStringLiteral("Czcionka:"), size), m_fontCombo);
    m_iconCombo = new CVEYComboBox(size);
    m_iconCombo->setObjectName(QStringLiteral("1435"));
    form->addRow(new QLabel(QStringLiteral("Ikony typów dokumentów:"), size), m_iconCombo);
    layout->addWidget(size);

    auto* rfid = new QGroupBox(QStringLiteral("RFID"), this);
    auto* rfidLayout = new QVBoxLayout(rfid);
    m_cardReader = new CVEYCheckBox(QStringLiteral("Obsługa kart elektronicznych"), rfid);
    m_cardReader->setObjectName(QStringLiteral("1899"));
    rfidLayout->addWidget(m_cardReader);
    layout->addWidget(rfid);
    layout->addStretch(1);
}

void CParamEkranPage::OnInitDialog()
{
    CParamPage::OnInitDialog();

    m_fontCombo->addItems({QStringLiteral("mała"), QStringLiteral("średnia"), QStringLiteral("duża")});
    // A size that is not in the array leaves the index at -1 and the combo without a selection,
    // and m_nFontSize keeps its value until the user picks an entry. Size 10 gives index 1,
    // "średnia".
    int fontIndex = -1;
    for (int i = 0; i < 3; ++i)
        if (kFontSizes[i] == m_nFontSize)
            fontIndex = i;
    m_fontCombo->setCurrentIndex(fontIndex);

    m_iconCombo->addItem(QStringLiteral("duże"));
    // The list has one entry, standing for 32; with another size nothing is selected and the field
    // stays as it is.
    m_iconCombo->setCurrentIndex(m_nIconSize == 32 ? 0 : -1);

    m_cardReader->SetCheck(Settings().m_nCardReader != 0 ? 1 : 0);

    // Connected only after the combos are filled: QComboBox selects the first item added to an
    // empty list, and that signal would overwrite m_nFontSize with 8 before the stored size had
    // been looked up.
    connect(m_fontCombo, &QComboBox::currentIndexChanged, this, &CParamEkranPage::OnFontSelChange);
    connect(m_iconCombo, &QComboBox::currentIndexChanged, this, &CParamEkranPage::OnIconSelChange);
    connect(m_cardReader, &QAbstractButton::clicked, this, &CParamEkranPage::OnCardReaderClicked);
}

void CParamEkranPage::OnFontSelChange(int index)
{
    // Clearing the selection reports index -1, which must not reach the array.
    if (index >= 0 && index < 3)
        m_nFontSize = kFontSizes[index];
}

void CParamEkranPage::OnIconSelChange(int index)
{
    if (index == 0)
        m_nIconSize = 32;
}

// Acts at once: the settings object gets the new mode (stored on OK), and the card-reader thread is
// started or stopped now, whatever button later closes the sheet.
void CParamEkranPage::OnCardReaderClicked()
{
    CProgramSettings& s = Settings();
    s.m_nCardReader = ParamRules::NextCardReaderMode(s.m_nCardReader);
    // The click has already flipped the box by itself; setting it again makes it follow the mode
    // that the rule returned.
    if (m_cardReader)
        m_cardReader->SetCheck(s.m_nCardReader != 0 ? 1 : 0);
    // Only mode 1 starts the reader, whereas the box is ticked for each nonzero mode.
    if (s.m_nCardReader == 1)
        m_host.StartCardReader();
    else
        m_host.StopCardReader();
}
