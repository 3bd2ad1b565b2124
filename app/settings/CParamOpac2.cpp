/*
 * Edits the rules for web orders: two order windows with their hours, the closed days and the
 * order limits. OnInitDialog copies the value fields into the controls once, so they must be set
 * before the page is first shown, and OnKillActive copies the controls back when the page is left.
 * Index 0 of the window arrays belongs to the controls ending in 1, index 1 to those ending in 2.
 * The second window has its own tick, and ShowSecondWindow shows or hides its three fields to
 * match.
 */
#include "CParamOpac2.h"

#include "ui/CVEYCheckBox.h"
#include "ui/CVEYEdit.h"
#include "ParamPageRules.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// Monday comes first, so day number n, from 1 to 7, is kDays[n - 1].
const char* const kDays[] = {"Poniedziałek", "Wtorek", "Środa", "Czwartek", "Piątek", "Sobota", "Niedziela"};
const char* const kPlacedTip = "Godzina złożenia zamówienia";
const char* const kReadyTip = "Godzina realizacji zamówienia";
} // namespace

CParamOpac2::CParamOpac2(CParamHost& host, QWidget* parent)
    : CParamPage(host, 398, QStringLiteral("VEY WWW 2"), parent)
{
}

CParamOpac2::~CParamOpac2() = default;

void CParamOpac2::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral(" Zamówienia "), this);
    auto* grid = new QGridLayout(group);
    auto edit = [&](const char* id) {
        auto* e = new CVEYEdit(group);
        e->setObjectName(QLatin1String(id));
        return e;
    };
    auto check = [&](const char* id, const QString& text) {
        auto* c = new CVEYCheckBox(text, group);
        c->setObjectName(QLatin1String(id));
        return c;
    };

    m_active = check("1797", QStringLiteral("Aktywne"));
    grid->addWidget(m_active, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("złożone do godz."), group), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("zrealizowane będą do godz."), group), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("następnego dnia"), group), 1, 3);
    m_until1 = edit("1800");
    m_ready1 = edit("1801");
    m_nextDay1 = check("1796", QString());
    grid->addWidget(m_until1, 2, 1);
    grid->addWidget(m_ready1, 2, 2);
    grid->addWidget(m_nextDay1, 2, 3);
    // Only the second window has a tick of its own, in column 0; that cell stays empty in the
    // first window's row.
    m_window2 = check("1798", QString());
    m_until2 = edit("1802");
    m_ready2 = edit("1803");
    m_nextDay2 = check("1799", QString());
    grid->addWidget(m_window2, 3, 0);
    grid->addWidget(m_until2, 3, 1);
    grid->addWidget(m_ready2, 3, 2);
    grid->addWidget(m_nextDay2, 3, 3);

    grid->addWidget(new QLabel(QStringLiteral("Biblioteka nieczynna w"), group), 4, 0, 1, 2);
    m_days = new QListWidget(group);
    m_days->setObjectName(QStringLiteral("1303"));
    // The list spans rows 5 to 7 in columns 0 and 1, which leaves columns 2 and 3 of rows 5 and 6
    // for the two limits.
    grid->addWidget(m_days, 5, 0, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Maksymalna ilość zamówień"), group), 4, 2, 1, 2);
    m_pupils = edit("1804");
    m_teachers = edit("1805");
    grid->addWidget(new QLabel(QStringLiteral("Uczniowie"), group), 5, 2);
    grid->addWidget(m_pupils, 5, 3);
    grid->addWidget(new QLabel(QStringLiteral("Nauczyciele"), group), 6, 2);
    grid->addWidget(m_teachers, 6, 3);
    // Only the list reaches into row 7, so the spare height goes to the list and does not push the
    // two limits apart.
    grid->setRowStretch(7, 1);
    layout->addWidget(group);
}

void CParamOpac2::OnInitDialog()
{
    CParamPage::OnInitDialog();
    const struct {
        CVEYEdit* edit;
        int min, max, value;
        const char* tip;
    } edits[] = {
        {m_until1, ParamRules::kHourMin, ParamRules::kHourMax, m_nUntilHour[0], kPlacedTip},
        {m_ready1, ParamRules::kHourMin, ParamRules::kHourMax, m_nReadyHour[0], kReadyTip},
        {m_until2, ParamRules::kHourMin, ParamRules::kHourMax, m_nUntilHour[1], kPlacedTip},
        {m_ready2, ParamRules::kHourMin, ParamRules::kHourMax, m_nReadyHour[1], kReadyTip},
        {m_pupils, ParamRules::kOrderLimitMin, ParamRules::kOrderLimitMax, m_nLimitPupils,
         "Maksymalna ilość zamówień dla uczniów"},
        {m_teachers, ParamRules::kOrderLimitMin, ParamRules::kOrderLimitMax, m_nLimitTeachers,
         "Maksymalna ilość zamówień dla nauczycieli"},
    };
    for (const auto& e : edits) {
        e.edit->SetType(2);
        e.edit->SetRange(e.min, e.max);
        e.edit->setText(QString::number(e.value));
        e.edit->SetToolTipText(QString::fromUtf8(e.tip));
    }
    m_active->SetCheck(m_bOrdersActive);
    m_window2->SetCheck(m_bWindow2);
    m_nextDay1->SetCheck(m_nNextDay[0]);
    m_nextDay2->SetCheck(m_nNextDay[1]);

    // Day 6, for example, takes kDays[5], "Sobota", and lands in list row 5 with the tick of
    // m_bClosedDay[6].
    for (int day = 1; day <= 7; ++day) {
        auto* item = new QListWidgetItem(QString::fromUtf8(kDays[day - 1]), m_days);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_bClosedDay[day] ? Qt::Checked : Qt::Unchecked);
    }
    // The connection below reacts to clicks only, so the state loaded from m_bWindow2 has to be
    // applied here once.
    ShowSecondWindow();
    connect(m_window2, &QAbstractButton::clicked, this, &CParamOpac2::ShowSecondWindow);
}

void CParamOpac2::ShowSecondWindow()
{
    // Only visibility changes: the hidden edits keep their texts, so ticking the window again
    // brings the same hours back.
    const bool on = m_window2->GetCheck() != 0;
    m_until2->setVisible(on);
    m_ready2->setVisible(on);
    m_nextDay2->setVisible(on);
}

bool CParamOpac2::OnKillActive()
{
    m_bOrdersActive = m_active->GetCheck();
    m_bWindow2 = m_window2->GetCheck();
    // toInt gives 0 for an empty edit, and the page can still be left.
    m_nUntilHour[0] = m_until1->text().toInt();
    m_nReadyHour[0] = m_ready1->text().toInt();
    m_nNextDay[0] = m_nextDay1->GetCheck();
    // The second window is read even while it is hidden, so its hours are kept when m_bWindow2 is
    // 0.
    m_nUntilHour[1] = m_until2->text().toInt();
    m_nReadyHour[1] = m_ready2->text().toInt();
    m_nNextDay[1] = m_nextDay2->GetCheck();
    // List row day - 1 goes back into m_bClosedDay[day]; element 0 has no row and is left alone.
    for (int day = 1; day <= 7; ++day)
        m_bClosedDay[day] = m_days->item(day - 1)->checkState() == Qt::Checked ? 1 : 0;
    m_nLimitPupils = m_pupils->text().toInt();
    m_nLimitTeachers = m_teachers->text().toInt();
    return true;
}
