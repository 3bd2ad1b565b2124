/*
 * Shows six cataloguing options as check boxes and offers the account dialog of the descriptions
 * server. One index ties together a row of the box table, m_check, m_nOption and m_nCatalogOption.
 * OnInitDialog copies the settings into the page, and each click writes the changed option to both
 * the field and the settings.
 */
#include "CParamFuncPage.h"

#include "db/CProgramSettings.h"
#include "import/CFtpAccountDlg.h"
#include "ui/CVEYCheckBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CParamFuncPage::CParamFuncPage(CParamHost& host, QWidget* parent)
    : CParamPage(host, 106, QStringLiteral("Opracowanie"), parent)
{
}

CParamFuncPage::~CParamFuncPage() = default;

void CParamFuncPage::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    // Returns the layout inside the new group box; the box itself is reached later through
    // parentWidget().
    auto group = [&](const char* title) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        layout->addWidget(box);
        return new QVBoxLayout(box);
    };
    QVBoxLayout* dictionaries = group("Ustawienia słowników");
    QVBoxLayout* headings = group("Ustawienia haseł");
    QVBoxLayout* moving = group("Przeniesienie zasobów");
    QVBoxLayout* modify = group(" Modyfikacja opisów ");
    // The row position is the option's index in the settings, whatever the object name says.
    // Moving a row would tie its text to another option; "1821", for example, is option 2.
    const struct {
        const char* id;
        const char* text;
        QVBoxLayout* group;
    } boxes[6] = {
        {"1822", "Automatycznie dodawanie do słownika wydawców", dictionaries},
        {"1823", "Automatycznie dodawanie do słownika miejsc wydań", dictionaries},
        {"1821", "Automatycznie dodawanie do słownika ozn. odpowiedzialności", dictionaries},
        {"1827", "Wielokrotne dodawanie UKD z hasła przedmiotowego do opisu", headings},
        {"1846", "Pozwolenie na przenoszenie do innego rodzaju dokumentu", moving},
        {"1959", "Pozwolenie na modyfikację opisów w katalogu", modify},
    };
    for (int i = 0; i < 6; ++i) {
        m_check[i] = new CVEYCheckBox(QString::fromUtf8(boxes[i].text), boxes[i].group->parentWidget());
        m_check[i]->setObjectName(QLatin1String(boxes[i].id));
        boxes[i].group->addWidget(m_check[i]);
    }
    // The account of the descriptions server used by the import from the internet.
    QVBoxLayout* server = group("Import opisów z internetu");
    auto* row = new QHBoxLayout;
    m_ftpAccount = new QPushButton(QStringLiteral("Serwer opisów &FTP..."), server->parentWidget());
    connect(m_ftpAccount, &QPushButton::clicked, this, [this] { RunFtpAccountDialog(this); });
    row->addWidget(m_ftpAccount);
    row->addStretch(1);
    server->addLayout(row);
    layout->addStretch(1);
}

void CParamFuncPage::OnInitDialog()
{
    CParamPage::OnInitDialog();
    for (int i = 0; i < 6; ++i) {
        m_nOption[i] = Settings().m_nCatalogOption[i];
        m_check[i]->SetCheck(m_nOption[i]);
        // The index is captured by value, as the loop variable is gone when the click comes. The
        // signal is clicked, which Qt emits for user actions and not for a state set from code.
        connect(m_check[i], &QAbstractButton::clicked, this, [this, i] { OnOptionClicked(i); });
    }
}

void CParamFuncPage::OnOptionClicked(int option)
{
    // The new value comes from the field, not from the box: 0 becomes 1 and any other value
    // becomes 0. The box is then set to match, so the two cannot drift apart after a click.
    m_nOption[option] = m_nOption[option] ? 0 : 1;
    Settings().m_nCatalogOption[option] = m_nOption[option];
    if (m_check[option])
        m_check[option]->SetCheck(m_nOption[option]);
}
