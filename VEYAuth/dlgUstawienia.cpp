/*
 * Edits the password-change policy and the multi-user switch in the public fields m_policy and
 * m_multiUser, which the caller sets before showing and can read afterwards. Showing the page
 * copies the fields into the controls, and user clicks write them back. Clearing the multi-user
 * box needs a confirmation; a yes ends the sheet with code 4, any other answer restores the former
 * state.
 */
#include "dlgUstawienia.h"

#include "AuthMessage.h"
#include "db/VeyMessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QFont CaptionFont()
{
    QFont f(QStringLiteral("Calibri"));
    f.setPixelSize(18);
    f.setBold(true);
    // Checks the font really in use: when neither Calibri nor Carlito is available, Arial two
    // pixels smaller takes its place, bold as well.
    const QString family = QFontInfo(f).family();
    if (family.compare(QLatin1String("Calibri"), Qt::CaseInsensitive) == 0 ||
        family.compare(QLatin1String("Carlito"), Qt::CaseInsensitive) == 0)
        return f;
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(16);
    arial.setBold(true);
    return arial;
}

} // namespace

dlgUstawienia::dlgUstawienia(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dlgUstawienia"));
    auto* layout = new QVBoxLayout(this);
    m_chkMultiUser = new QCheckBox(QStringLiteral("Wyłącz tryb wielu użytkowników"), this);
    m_chkMultiUser->setObjectName(QStringLiteral("chkMultiUser"));
    layout->addWidget(m_chkMultiUser);

    m_group = new QGroupBox(QStringLiteral("Wymagania dotyczące obowiązkowej zmiany haseł"), this);
    m_group->setObjectName(QStringLiteral("grpPolicy"));
    auto* grid = new QGridLayout(m_group);
    const char* captions[3] = {"Brak wymagań", "Przypomnienie", "Zmiana obowiązkowa"};
    const char* texts[3] = {
        "Program nie informuje o konieczności zmiany hasła.\nDostęp do programu nie jest blokowany.",
        ("Program wyświetla okno z informacją o konieczności zmiany hasła co 30 dni.\nDostęp do programu nie jest "
         "blokowany."),
        "Program wymaga zmiany hasła co 30 dni.\nBez skutecznej zmiany hasła dostęp do programu jest zablokowany.",
    };
    m_radioGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        // The texts are plain char arrays with Polish letters, so they must be decoded as UTF-8.
        m_captions[i] = new QLabel(QString::fromUtf8(captions[i]), m_group);
        m_captions[i]->setObjectName(QStringLiteral("lblPolicy%1").arg(i));
        m_radios[i] = new QRadioButton(QString::fromUtf8(texts[i]), m_group);
        m_radios[i]->setObjectName(QStringLiteral("rbPolicy%1").arg(i));
        // The button's id equals its policy value, which lets idClicked store the id in m_policy
        // unchanged.
        m_radioGroup->addButton(m_radios[i], i);
        // Each policy takes two grid rows, caption above button: policy 1 has its caption in row 2
        // and its button in row 3.
        grid->addWidget(m_captions[i], i * 2, 0);
        grid->addWidget(m_radios[i], i * 2 + 1, 0);
    }
    layout->addWidget(m_group);
    layout->addStretch(1);

    connect(m_radioGroup, &QButtonGroup::idClicked, this, [this](int id) { m_policy = id; });
    // clicked comes from the user only, not from setChecked, so filling the box in showEvent or
    // restoring it after a refusal does not raise the question again.
    connect(m_chkMultiUser, &QCheckBox::clicked, this, &dlgUstawienia::OnMultiUserClicked);
}

void dlgUstawienia::showEvent(QShowEvent* event)
{
    const QFont font = CaptionFont();
    for (QLabel* caption : m_captions)
        caption->setFont(font);
    // Any value other than 0 and 1 selects the strictest choice. This alters only the display: a
    // stored 7 marks the third button, but m_policy stays 7 until a button is clicked.
    m_radios[m_policy == 0 ? 0 : m_policy == 1 ? 1 : 2]->setChecked(true);
    m_chkMultiUser->setChecked(m_multiUser);
    QWidget::showEvent(event);
}

void dlgUstawienia::OnMultiUserClicked(bool checked)
{
    // Taken over before the question is asked; a refusal below sets it back to true.
    m_multiUser = checked;
    if (checked)
        return;
    // The policy is greyed out while the question is open and is enabled again only if the user
    // declines.
    m_group->setEnabled(false);
    const int answer = ShowAuthMessage(
        Vey::MB_YESNO | Vey::MB_ICONQUESTION,
        QStringLiteral("Uwaga!\nWyłączenie trybu wielu użytkowników spowoduje uruchamianie programu w trybie "
                       "domyślnego użytkownika — bez autoryzacji. \nZmiana wymusza restart programu. \n\nCzy na pewno "
                       "wyłączyć tryb wielu użytkowników?"));
    // Closing the message without a yes counts as a refusal, so box, field and group all return to
    // multi-user mode.
    if (answer != Vey::IDYES) {
        m_chkMultiUser->setChecked(true);
        m_multiUser = true;
        m_group->setEnabled(true);
        return;
    }
    ShowAuthMessage(Vey::MB_OK | Vey::MB_ICONINFORMATION, QStringLiteral("Program zostanie ponownie uruchomiony."));
    // m_multiUser is already false here, so whoever handles code 4 can read the new mode from the
    // page.
    if (m_endSheet)
        m_endSheet(4);
}
