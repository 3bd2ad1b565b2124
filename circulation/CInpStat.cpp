/*
 * Records how many people visited the reading room on a day, one row per day, and guards against
 * two desks overwriting each other. The dialog loads the stored count whenever the date changes
 * and remembers it in m_readCount. On OK, OdwCzytelni hands that value to Store as the expected
 * one, and Store writes only if the database still holds it. A refused write makes the dialog read
 * the day again and leave the decision to the user.
 */
#include "CInpStat.h"

#include "CUDS.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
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

bool Acceptable(int count)
{
    return count >= 0 && count <= MaxCount;
}

// Returns the stored count, NoRow when the day has no row, or Unread when the query failed. A row
// without a count reads as 0, so it stays distinct from a missing row.
int Load(const QString& day, QString* error)
{
    bool noRow = true;
    int n = 0;
    if (!Sql::ScalarInt(&VeyApp().m_mainConnection, QStringLiteral("SELECT COALESCE(ILOSC, 0) FROM uODWCZ WHERE ") + Condition(day),
                        n, &noRow, error))
        return Unread;
    return noRow ? NoRow : n;
}

// Returns 0 once written, ChangedElsewhere when the day no longer matches the expected state, 1
// for a failed read, 2 for a failed update, 3 for a failed insert and 4 for a count out of range.
// Passing Unread as expected skips the comparison and replaces whatever is stored.
int Store(const QString& day, int count, CSQLConnection* connection, int expected)
{
    if (!Acceptable(count))
        return 4;
    CSQLConnection* conn = connection ? connection : &VeyApp().m_mainConnection;
    if (expected != Unread) {
        // Only over the count the window read (or none), read as the window reads it (a day stored without a
        // count as 0): a count another desk stored meanwhile stays.
        QString written;
        bool none = true;
        const QString sql = expected == NoRow
                                ? QStringLiteral("INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES (%1, %2) ON CONFLICT (DT_ODW) DO NOTHING "
                                                 "RETURNING ILOSC")
                                      .arg(Sql::QuoteLiteral(day), QString::number(count))
                                : QStringLiteral("UPDATE uODWCZ SET ILOSC = %1 WHERE %2 AND COALESCE(ILOSC, 0) = %3 RETURNING ILOSC")
                                      .arg(QString::number(count), Condition(day), QString::number(expected));
        if (!Sql::Scalar(conn, sql, written, &none)) {
            VeyMessageBox(expected == NoRow ? QStringLiteral("CInpStat::OdwCzytelni() ERR InsertData")
                                            : QStringLiteral("CInpStat::OdwCzytelni() ERR UpdateData"));
            return expected == NoRow ? 3 : 2;
        }
        // RETURNING yields a row only if something was written. If 12 was expected and another
        // desk has stored 15, the UPDATE matches no row and the result is ChangedElsewhere; an
        // INSERT that meets an existing day likewise returns nothing.
        return none ? ChangedElsewhere : 0;
    }
    bool noRow = true;
    QString stored;
    // This read does not decide what is written; it only tells whether the day had a row, so that
    // a failure below is reported as an insert or as an update.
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
    m_count->SetRange(0, ReadingRoomVisits::MaxCount);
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
    // Connected after the date is set, so the opening day is read once, by the direct call below.
    // That call is needed because it gives m_read and m_readCount their first values.
    connect(m_date, &QDateEdit::dateChanged, this, [this] { OnDateChanged(); });
    OnDateChanged();
}

QString CInpStat::Day() const
{
    return m_date->date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool CInpStat::OnDateChanged()
{
    QString error;
    const int n = ReadingRoomVisits::Load(Day(), &error);
    // Both fields describe the day now shown, and OdwCzytelni relies on them. They change together
    // with the date, so a count read for one day is not used as the expected one for another.
    m_read = n != ReadingRoomVisits::Unread;
    m_readCount = n;
    // A day without a row, or one that could not be read, leaves the field blank instead of
    // showing a 0 that nobody stored.
    m_count->setText(n >= 0 ? QString::number(n) : QString());
    if (!m_read)
        Sql::TellReadFailure(QStringLiteral("liczby odwiedzin w czytelni z dnia %1. Nowa liczba nie zostanie zapisana, "
                                            "dopóki zapisana nie zostanie odczytana").arg(Day()),
                             error);
    return m_read;
}

int CInpStat::ReadBeforeStoring(const QString& day)
{
    QString error;
    const int stored = ReadingRoomVisits::Load(day, &error);
    if (stored == ReadingRoomVisits::Unread)
        Sql::TellReadFailure(QStringLiteral("liczby odwiedzin w czytelni z dnia %1. Liczba nie została zapisana").arg(day), error);
    return stored;
}

bool CInpStat::OdwCzytelni()
{
    const QString day = Day();
    const QString text = m_count->text().trimmed();
    bool isNumber = false;
    const int n = text.toInt(&isNumber);
    // Both tests are needed: "+5" converts to 5 but is not all digits, while "99999999999" is all
    // digits but overflows int, so the conversion fails. Empty text fails at the start.
    bool digits = !text.isEmpty();
    for (QChar c : text)
        digits = digits && c.isDigit();
    if (!digits || !isNumber || !ReadingRoomVisits::Acceptable(n)) {
        m_count->setFocus();
        return false;
    }
    if (!m_read) {
        // The count entered over a day that could not be read would replace one the librarian has not
        // seen: the day is read first, and a stored count is shown for the librarian to decide.
        const int stored = ReadBeforeStoring(day);
        if (stored == ReadingRoomVisits::Unread)
            return false;
        m_read = true;
        m_readCount = stored;
        // Only a day without a row goes on to be stored with the same OK. Otherwise the stored
        // count replaces the typed one in the field, and the next OK stores what the field then
        // holds.
        if (stored != ReadingRoomVisits::NoRow) {
            m_count->setText(QString::number(stored));
            m_count->setFocus();
            return false;
        }
    }
    const int result = ReadingRoomVisits::Store(day, n, nullptr, m_readCount);
    if (result == ReadingRoomVisits::ChangedElsewhere) {
        // Another desk stored the day meanwhile: the librarian is told its count; the number typed stays,
        // and OK again stores it over that count.
        const int stored = ReadBeforeStoring(day);
        if (stored == ReadingRoomVisits::Unread)
            return false;
        // The newly read count becomes the expected one, so the next OK can succeed. If yet
        // another desk changes the day before then, Store refuses again.
        m_readCount = stored;
        VeyMessageBox(QStringLiteral("Liczbę odwiedzin w czytelni z dnia %1 zapisano w międzyczasie na innym stanowisku: %2.\n\n"
                                     "Wpisanej liczby nie zapisano; ponowne „OK” zapisze ją zamiast tamtej.")
                          .arg(day, stored == ReadingRoomVisits::NoRow ? QStringLiteral("brak") : QString::number(stored)),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
        m_count->setFocus();
        return false;
    }
    if (result == 1)
        return false;
    // The base class is called directly, because this class's accept() leads back into
    // OdwCzytelni.
    QDialog::accept();
    return true;
}

// OK and the Enter key both arrive here. The dialog closes only from within OdwCzytelni, so a
// refused entry keeps the window open.
void CInpStat::accept()
{
    OdwCzytelni();
}

void CUDS::EnterReadingRoomVisits()
{
    CInpStat dlg(QApplication::activeWindow());
    dlg.exec();
}
