#include "CInpStat.h"

#include "CUDS.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VEYTable.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QApplication>
#include <QPushButton>

namespace ReadingRoomVisits {

namespace {
QString Condition(const QString& day)
{
    return QStringLiteral("DT_ODW = ") + Sql::QuoteLiteral(day);
}
} // namespace

int Load(const QString& day)
{
    VEYTable t;
    t.SetConnection(&VeyApp().m_mainConnection);
    t.SetSource(QStringLiteral("uODWCZ"), QStringLiteral("*"));
    t.SetWhere(Condition(day));
    if (!t.Open())
        return -1;
    // No row, and a row that could not be read, give no count.
    const int n = t.RequeryRow() == Loaded::Row ? t.GetFieldInt(1) : -1;
    t.Close();
    return n;
}

int Store(const QString& day, int count, CSQLConnection* connection)
{
    CSQLConnection* conn = connection ? connection : &VeyApp().m_mainConnection;
    bool noRow = true;
    QString stored;
    if (!Sql::Scalar(conn, QStringLiteral("SELECT ILOSC FROM uODWCZ WHERE ") + Condition(day), stored, &noRow)) {
        VeyMessageBox(QStringLiteral("CInpStat::OdwCzytelni() ERR Open"));
        return 1;
    }
    // One statement writes the day's row or replaces its count: the key of the day makes a desk that
    // stores the same day at the same moment wait and then replace the count, so the day keeps one row.
    if (!Sql::Exec(conn, QStringLiteral("INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES (%1, %2) ON CONFLICT (DT_ODW) "
                                        "DO UPDATE SET ILOSC = EXCLUDED.ILOSC")
                             .arg(Sql::QuoteLiteral(day), QString::number(count)))) {
        VeyMessageBox(noRow ? QStringLiteral("CInpStat::OdwCzytelni() ERR InsertData")
                            : QStringLiteral("CInpStat::OdwCzytelni() ERR UpdateData"));
        return noRow ? 3 : 2;
    }
    return 0;
}

} // namespace ReadingRoomVisits

CInpStat::CInpStat(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CInpStat"));
    if (const CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    setWindowTitle(QStringLiteral("Odwiedziny w czytelni"));
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("1519"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setDateRange(QDate(1971, 1, 1), QDate(2037, 12, 31));
    m_date->setDate(QDate::currentDate());
    m_count = new CVEYEdit(this);
    m_count->setObjectName(QStringLiteral("1023"));
    m_count->SetAllowedChars(QStringLiteral("0123456789"));
    m_count->SetRange(0, 2000);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Data"), m_date);
    form->addRow(QStringLiteral("Liczba"), m_count);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    form->addRow(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_date, &QDateEdit::dateChanged, this, [this] { OnDateChanged(); });
    OnDateChanged();
}

QString CInpStat::Day() const
{
    return m_date->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void CInpStat::OnDateChanged()
{
    const int n = ReadingRoomVisits::Load(Day());
    m_count->setText(n >= 0 ? QString::number(n) : QString());
}

bool CInpStat::OdwCzytelni()
{
    const QString day = Day();
    const QString text = m_count->text().trimmed();
    bool isNumber = false;
    const int n = text.toInt(&isNumber);
    bool digits = !text.isEmpty();
    for (QChar c : text)
        digits = digits && c.isDigit();
    if (!digits || !isNumber || n < 0 || n > 2000) {
        m_count->setFocus();
        return false;
    }
    if (ReadingRoomVisits::Store(day, n) == 1)
        return false;
    QDialog::accept();
    return true;
}

void CInpStat::accept()
{
    OdwCzytelni();
}

void CUDS::EnterReadingRoomVisits()
{
    CInpStat dlg(QApplication::activeWindow());
    dlg.exec();
}
