/*
 * Settles one new return date in a modal dialog and hands it back as text together with the number
 * of days added. The extension box chooses between two ways: unticked, the date box decides and
 * the days are 0; ticked, the checked unit and its count are added to the starting date. The
 * toggle and unit handlers keep just the fields in use enabled. OnOK turns them into m_resultDate
 * and m_daysAdded, and AskDateDialog copies those out once the dialog has been accepted.
 */
#include "CExtendLoanDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

std::function<int(QDialog&)> g_runExtendLoanDialog;

CExtendLoanDlg::CExtendLoanDlg(const QString& caption, const QString& initialDate, bool dateOnly, QWidget* parent)
    : QDialog(parent)
    , m_initialDate(initialDate)
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    setWindowTitle(caption);
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("1938"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    const QDate initial = QDate::fromString(initialDate, QStringLiteral("yyyy-MM-dd"));
    m_date->setDate(initial.isValid() ? initial : QDate::currentDate());
    m_extend = new QCheckBox(QStringLiteral("Przedłużenie terminu o ..."), this);
    m_extend->setObjectName(QStringLiteral("1937"));
    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("1921"));
    const char* names[3] = {"dzień(dni)", "tydzień(tygodnie)", "miesięc(ce)"};
    const int unitIds[3] = {1933, 1932, 1931};
    const int editIds[3] = {1936, 1935, 1934};
    const int maxima[3] = {99, 99, 36};
    auto* grid = new QGridLayout(m_group);
    for (int i = 0; i < 3; ++i) {
        m_units[i] = new QRadioButton(QString::fromUtf8(names[i]), m_group);
        m_units[i]->setObjectName(QString::number(unitIds[i]));
        m_counts[i] = new QSpinBox(m_group);
        m_counts[i]->setObjectName(QString::number(editIds[i]));
        m_counts[i]->setRange(0, maxima[i]);
        m_counts[i]->setValue(1);
        grid->addWidget(m_counts[i], i, 0);
        grid->addWidget(m_units[i], i, 1);
        connect(m_units[i], &QRadioButton::clicked, this, [this, i] { OnUnit(i); });
    }
    m_units[0]->setChecked(true);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_date);
    layout->addWidget(m_extend);
    layout->addWidget(m_group);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_extend, &QCheckBox::toggled, this, [this] { OnExtensionToggled(); });
    // The toggled signal comes only with a change, so the starting state, with the box unticked,
    // is applied by hand. Unit 0 is checked by now, as the handler asks for the checked unit.
    OnExtensionToggled();
    // The hidden extension box stays unticked, so OnOK takes the date picked.
    if (dateOnly) {
        m_extend->hide();
        m_group->hide();
    }
}

// For example, 3 weeks give 21 and 2 months give 60; a unit other than 1 or 2 is taken as days.
int CExtendLoanDlg::DaysFor(int unit, int count)
{
    return unit == 1 ? 7 * count : unit == 2 ? 30 * count : count;
}

int CExtendLoanDlg::CheckedUnit() const
{
    for (int i = 0; i < 3; ++i)
        if (m_units[i]->isChecked())
            return i;
    // With no button checked the unit falls back to days, which keeps the result a valid index
    // into m_counts.
    return 0;
}

void CExtendLoanDlg::OnExtensionToggled()
{
    const bool on = m_extend->isChecked();
    m_date->setEnabled(!on);
    const int unit = CheckedUnit();
    for (int i = 0; i < 3; ++i) {
        m_units[i]->setEnabled(on);
        m_counts[i]->setEnabled(on && i == unit);
    }
    if (on)
        m_counts[unit]->setFocus();
}

void CExtendLoanDlg::OnUnit(int unit)
{
    for (int i = 0; i < 3; ++i) {
        // The buttons are connected through clicked, which setChecked does not emit, so this loop
        // does not call the handler again.
        m_units[i]->setChecked(i == unit);
        m_counts[i]->setEnabled(i == unit);
    }
    m_counts[unit]->setFocus();
}

void CExtendLoanDlg::OnOK()
{
    if (!m_extend->isChecked()) {
        m_resultDate = m_date->date().toString(QStringLiteral("yyyy-MM-dd"));
        m_daysAdded = 0;
        // The base class is named on purpose: the class's own accept() calls OnOK, so a plain call
        // would recurse without end.
        QDialog::accept();
        return;
    }
    const int unit = CheckedUnit();
    const QString text = m_counts[unit]->cleanText();
    const int count = StrToInt(text);
    // The count boxes allow 0, which would extend nothing, so it is refused here and the dialog
    // stays open with the results unset.
    if (count == 0) {
        static const char* endings[3] = {" dni!", " tygodni!", " miesięcy!"};
        VeyMessageBox(QStringLiteral("Nie można zmienić terminu zwrotu o ") + text + QString::fromUtf8(endings[unit]));
        m_counts[unit]->setFocus();
        return;
    }
    m_daysAdded = DaysFor(unit, count);
    // The extension counts from the date the dialog was given, not from the disabled date box: 2
    // weeks add 14 days to m_initialDate.
    m_resultDate = AddDays(m_initialDate, m_daysAdded);
    QDialog::accept();
}

int AskDateDialog(QString& date, int& days, const QString& caption, const QString& initialDate, bool dateOnly,
                  QWidget* parent)
{
    CExtendLoanDlg dlg(caption, initialDate, dateOnly, parent);
    // An empty std::function tests as false, so the dialog runs its own modal loop unless a
    // replacement has been set.
    const int result = g_runExtendLoanDialog ? g_runExtendLoanDialog(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return 0;
    date = dlg.m_resultDate;
    days = dlg.m_daysAdded;
    return 1;
}
