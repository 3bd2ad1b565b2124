/*
 * Moves the web catalogue's settings between value fields and controls. The fields must be set
 * before the page is first shown, because OnInitDialog copies them into the controls once.
 * OnKillActive does the reverse when the page is left, but only after the three number edits have
 * passed their check. The two check lists share one mask, m_nDocMask: FillCheckList spreads it
 * over the rows, and Ticks reads the rows back for ParamRules::BuildWebMask to join. Generating
 * passwords is handed straight to the host.
 */
#include "CParamOpac.h"

#include "CParamHost.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYEdit.h"
#include "ParamPageRules.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QListWidget* CheckList(const char* id, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(id));
    return list;
}

// Makes one row per item and ticks it when the mask has its bit. With items of bits 1, 2 and 4 and
// a mask of 5, the first and third rows are ticked.
void FillCheckList(QListWidget* list, const ParamRules::MaskItem* items, int count, int mask)
{
    list->clear();
    for (int i = 0; i < count; ++i) {
        // Giving the list as parent appends the item and makes the list its owner, so row i is
        // item i.
        auto* item = new QListWidgetItem(QString::fromUtf8(items[i].text), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState((mask & items[i].bit) ? Qt::Checked : Qt::Unchecked);
    }
}

// Returns one flag per row, in row order. Position alone tells BuildWebMask which item a flag
// belongs to, so the rows must keep the order in which they were filled.
QList<bool> Ticks(const QListWidget* list)
{
    QList<bool> ticks;
    for (int i = 0; i < list->count(); ++i)
        ticks << (list->item(i)->checkState() == Qt::Checked);
    return ticks;
}

} // namespace

CParamOpac::CParamOpac(CParamHost& host, QWidget* parent)
    : CParamPage(host, 375, QStringLiteral("VEY WWW"), parent)
{
}

CParamOpac::~CParamOpac() = default;

void CParamOpac::CreateControls()
{
    auto* layout = new QGridLayout(this);

    auto* show = new QGroupBox(QStringLiteral(" Pokaż w katalogu VEY WWW "), this);
    auto* showLayout = new QVBoxLayout(show);
    auto check = [&](const char* id, const char* text) {
        auto* c = new CVEYCheckBox(QString::fromUtf8(text), show);
        c->setObjectName(QLatin1String(id));
        showLayout->addWidget(c);
        return c;
    };
    m_readerAccount = check("1748", "&Konto czytelnika");
    m_statements = check("1750", "&Zestawienia");
    m_returnDate = check("1751", "&Termin zwrotu");
    showLayout->addStretch(1);
    layout->addWidget(show, 0, 0);

    auto* types = new QGroupBox(QStringLiteral("Typy dokumentów"), this);
    m_docTypes = CheckList("1303", types);
    (new QVBoxLayout(types))->addWidget(m_docTypes);
    layout->addWidget(types, 0, 1);
    auto* indexes = new QGroupBox(QStringLiteral("Indeksy"), this);
    m_indexes = CheckList("1795", indexes);
    (new QVBoxLayout(indexes))->addWidget(m_indexes);
    layout->addWidget(indexes, 0, 2);

    auto* protect = new QGroupBox(QStringLiteral(" Ochrona konta czytelnika "), this);
    auto* protectLayout = new QGridLayout(protect);
    auto edit = [&](const char* id, const char* text, int row) {
        auto* e = new CVEYEdit(protect);
        e->setObjectName(QLatin1String(id));
        protectLayout->addWidget(new QLabel(QString::fromUtf8(text), protect), row, 0);
        protectLayout->addWidget(e, row, 1);
        return e;
    };
    m_session = edit("1758", "Czas ważności sesji czytelnika (1-60 minut)", 0);
    m_failedLogins = edit("1756", "Liczba nieudanych prób logowania przed blokadą (1-20)", 1);
    m_lockMinutes = edit("1757", "Czas blokady konta (1-600 minut)", 2);
    layout->addWidget(protect, 1, 0, 1, 3);

    auto* passwords = new QHBoxLayout;
    passwords->addWidget(new QLabel(QStringLiteral("Domyślne hasła czytelników"), this));
    m_generate = new QPushButton(QStringLiteral("Generuj"), this);
    m_generate->setObjectName(QStringLiteral("1754"));
    passwords->addWidget(m_generate);
    passwords->addStretch(1);
    layout->addLayout(passwords, 2, 0, 1, 3);
    // The empty row 3 takes the spare height of the page.
    layout->setRowStretch(3, 1);
}

void CParamOpac::OnInitDialog()
{
    CParamPage::OnInitDialog();
    const struct {
        CVEYEdit* edit;
        int min, max, value;
    } edits[] = {
        {m_session, ParamRules::kSessionMinutesMin, ParamRules::kSessionMinutesMax, m_nSessionMinutes},
        {m_failedLogins, ParamRules::kFailedLoginsMin, ParamRules::kFailedLoginsMax, m_nFailedLogins},
        {m_lockMinutes, ParamRules::kLockMinutesMin, ParamRules::kLockMinutesMax, m_nLockMinutes},
    };
    for (const auto& e : edits) {
        e.edit->SetType(2);
        e.edit->SetRange(e.min, e.max);
        e.edit->setText(QString::number(e.value));
    }
    m_readerAccount->SetCheck(m_bReaderAccount);
    m_statements->SetCheck(m_bStatements);
    m_returnDate->SetCheck(m_bReturnDate);

    int count = 0;
    const ParamRules::MaskItem* items = ParamRules::WebDocTypeItems(&count);
    FillCheckList(m_docTypes, items, count, m_nDocMask);
    // This call overwrites count, so the first list has to be filled before it.
    items = ParamRules::WebIndexItems(&count);
    FillCheckList(m_indexes, items, count, m_nDocMask);

    // EnsureCreated runs this method only once, so the button is connected once and a click calls
    // the host once.
    connect(m_generate, &QPushButton::clicked, this, [this] { m_host.GenerateReaderPasswords(this); });
}

bool CParamOpac::OnKillActive()
{
    // All three edits are checked before any field is written: if one fails, the sheet stays on
    // this page and every value field keeps its old value.
    for (CVEYEdit* edit : {m_session, m_failedLogins, m_lockMinutes})
        if (!edit->IsValid(false))
            return false;
    m_bReaderAccount = m_readerAccount->GetCheck();
    m_bStatements = m_statements->GetCheck();
    m_bReturnDate = m_returnDate->GetCheck();
    m_nSessionMinutes = m_session->text().toInt();
    m_nFailedLogins = m_failedLogins->text().toInt();
    m_nLockMinutes = m_lockMinutes->text().toInt();
    // The mask is built from the ticks alone; the old value of m_nDocMask plays no part.
    m_nDocMask = ParamRules::BuildWebMask(Ticks(m_docTypes), Ticks(m_indexes));
    return true;
}
