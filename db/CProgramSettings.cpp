/*
 * Holds the program's settings: the library's values from the param table and the per-machine ones
 * from the application profile. ApplyParamRow unpacks a table row into members and Rows packs
 * members into rows, so both must agree on every format they share. m_read keeps the packed values
 * last read; a row that Rows gives and m_read lacks counts as changed on this workstation. Loading
 * fills the members, writes defaults for unset values and then takes that snapshot. Save compares
 * member, snapshot and locked table row, and refuses to go over a value that changed in the table
 * meanwhile.
 */
#include "CProgramSettings.h"

#include "SqlStatement.h"

#include "AppContext.h"
#include "AppPaths.h"
#include "CSQLConnection.h"
#include "CSQLQuery.h"
#include "Convert.h"
#include "Logger.h"
#include "VEYTable.h"
#include "VeyMessageBox.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Marks a date that has not been read; ApplyDefaults compares the date members with it to find
// those that need a default.
const QString kNoDate = QStringLiteral("__________");

const QString kSectionB = QStringLiteral("B");
const QString kSectionGrid = QStringLiteral("GridZosobEgz");
const QString kSectionArch = QStringLiteral("Archiwizacja");
const QString kFastPath = QStringLiteral("FastPath");

const QString kParamFailed = QStringLiteral("Błąd aktualizacji parametru");
const QString kParamFailedDot = QStringLiteral("Błąd aktualizacji parametru.");

// atoi of a text: leading blanks, sign and digits.
int Atoi(const QString& text)
{
    return StrToInt(text);
}

// "YYYY-MM-DD" -> YYYYMMDD.
int DateNumber(const QString& date)
{
    // "2000-09-01" gives 20000901, the eight-digit form that ApplyParamRow cuts into year, month
    // and day.
    return Atoi(QString(date).remove(QLatin1Char('-')));
}

// "1", the two hours in two digits each and the next-day digit, read as one number.
int PackOrderWindow(int untilHour, int readyHour, int nextDay)
{
    // 12, 15 and 0 give 112150. The leading 1 keeps six digits even for an early hour: 8, 9 and 1
    // give 108091, which ApplyParamRow splits back by position. The hours must therefore fit in
    // two digits and the last digit be 0 or 1.
    return Atoi(QStringLiteral("1%1%2%3")
                    .arg(QString::number(untilHour).rightJustified(2, u'0'),
                         QString::number(readyHour).rightJustified(2, u'0'),
                         QString::number(nextDay)));
}

} // namespace

CProgramSettings::CProgramSettings()
    : m_strYearStart(kNoDate), m_strTerm2Start(kNoDate), m_strTerm3Start(kNoDate), m_strYearEnd(kNoDate)
{
}

CProgramSettings::~CProgramSettings() = default;

bool CProgramSettings::Load()
{
    return LoadFrom(&VeyApp().m_mainConnection);
}

// The per-machine part, which needs no database. A missing or unusable size is replaced in the
// profile at once; the grid widths are only read here and get written by Save.
void CProgramSettings::LoadIni()
{
    CAppContext& app = VeyApp();

    const int fontSize = app.GetProfileInt(kSectionB, QStringLiteral("1"), -1);
    if (fontSize == 8 || fontSize == 10 || fontSize == 12) {
        m_nFontSize = fontSize;
    } else {
        m_nFontSize = 10;
        app.WriteProfileInt(kSectionB, QStringLiteral("1"), 10);
    }

    const int iconSize = app.GetProfileInt(kSectionB, QStringLiteral("2"), -1);
    if (iconSize != 16 && iconSize != 24 && iconSize != 32)
        app.WriteProfileInt(kSectionB, QStringLiteral("2"), 32);
    m_nIconSize = 32;

    // The widths pass through unsigned char, so they must lie within 0..255; an entry of 300 would
    // be taken as 44.
    static const int defaults[5] = {20, 25, 25, 25, 30};
    for (int i = 0; i < 5; ++i)
        m_copiesGridWidths[i] =
            static_cast<unsigned char>(app.GetProfileInt(kSectionGrid, QString::number(i), defaults[i]));

    // With no stored path, SetFastPath picks the default folder, tries to create it and stores it,
    // so the next start finds a path in the profile.
    m_strFastPath = app.GetProfileString(kSectionArch, kFastPath, QString());
    if (m_strFastPath.isEmpty())
        SetFastPath(QString());
}

bool CProgramSettings::LoadFrom(CSQLConnection* connection)
{
    // Comes first and does not depend on the connection: the per-machine values are set even when
    // the param table cannot be read.
    LoadIni();
    // After a read that failed or broke off, the rows not read are not missing: their defaults are not
    // written over them.
    if (!ReadParams(connection))
        return false;
    // The defaults go in before the snapshot, so that Save does not take them for changes made by
    // the user. They are written through SetParam, which uses the application's main connection
    // whatever connection was passed here.
    ApplyDefaults();
    KeepRead();
    return true;
}

bool CProgramSettings::ReadParams(CSQLConnection* connection)
{
    // Every row is read, block by block: a row left unread would be overwritten with its default on save.
    CSQLQuery q;
    q.SetConnection(connection);
    q.SetSQL(QStringLiteral("SELECT par_id, par_int, par_chr FROM param ORDER BY 1"));
    q.SetRowsetSize(31);
    // Each row goes into the members as it arrives, so after a read that breaks off the earlier
    // rows are already applied; the callers then return without taking a new snapshot.
    const bool read = q.Open() && q.ReadRows([&](int r) {
        ApplyParamRow(q.GetInt(0, r), q.IsNull(1, r), q.GetString(1, r), q.IsNull(2, r), q.GetString(2, r));
    });
    const QString error = q.GetErrorText();
    q.Close();
    if (!read)
        Sql::TellReadFailure(QStringLiteral("ustawień programu"), error);
    return read;
}

// Refreshes the members from the table but spares local changes. With 14 read, 21 set here and 30
// stored since by another workstation, the member ends as 21 and its m_read entry as 14, so Save
// finds that 30 differs from 14 and reports it. With the entry left at 30, Save would overwrite
// the other workstation's change without a word.
bool CProgramSettings::Reread(CSQLConnection* connection)
{
    // What this workstation changed and has not stored (a switch that acts at once, the school the
    // start-up did not find) stays, and so does the value it was changed from, for Save to go over.
    QList<ParamValue> pending;
    for (const ParamRow& row : Rows())
        if (!m_read.contains(row.v))
            pending << row.v;
    // Like the pending values, the old snapshot has to be copied now: ReadParams overwrites the
    // members and KeepRead replaces m_read.
    const QList<ParamValue> read = m_read;
    if (!ReadParams(connection))
        return false;
    KeepRead();
    for (const ParamValue& mine : pending) {
        ApplyValue(mine);
        for (ParamValue& v : m_read)
            if (v.id == mine.id)
                for (const ParamValue& before : read)
                    if (before.id == mine.id)
                        v = before;
    }
    return true;
}

void CProgramSettings::ApplyValue(const ParamValue& v)
{
    // The number goes through text because ApplyParamRow takes the columns as the query gives
    // them. A null text stands for a NULL column, so the rows that Rows builds with {} unpack like
    // rows without text.
    ApplyParamRow(v.id, false, QString::number(v.value), v.text.isNull(), v.text);
}

// Keeps the packed members rather than the raw columns, so that different stored forms of one
// setting compare equal: cataloguing options stored as NULL are kept as "111001".
void CProgramSettings::KeepRead()
{
    m_read.clear();
    for (const ParamRow& row : Rows())
        m_read << row.v;
}

// Apart from the cataloguing options and the reader session minutes, a NULL column leaves its
// member as it was. That is how ApplyDefaults can tell a value that was never read, by its -1 or
// kNoDate.
void CProgramSettings::ApplyParamRow(int id, bool intNull, const QString& intText, bool chrNull, const QString& chr)
{
    const int v = Atoi(intText);
    switch (id) {
    case PAR_LOAN_DAYS_STUDENTS: if (!intNull) m_nLoanDaysStudents = v; break;
    case PAR_LOAN_DAYS_TEACHERS: if (!intNull) m_nLoanDaysTeachers = v; break;
    case PAR_LOAN_DAYS_SET_BOOKS: if (!intNull) m_nLoanDaysSetBooks = v; break;
    case PAR_LOAN_DAYS_PERIODICALS: if (!intNull) m_nLoanDaysPeriodicals = v; break;
    case PAR_SCHOOL_YEAR_SCHEME: if (!intNull) m_nSchoolYearScheme = v; break;
    case PAR_SCHOOL_TYPE: if (!intNull) m_nSchoolType = v; break;
    case PAR_RETURN_MODE: if (!intNull) m_nReturnMode = v; break;
    case PAR_WEB_DOC_TYPES: if (!intNull) m_nWebDocTypes = v; break;
    case PAR_LOAN_DAYS_TEXTBOOKS: if (!intNull) m_nLoanDaysTextbooks = v; break;
    case PAR_CARD_READER: if (!intNull) m_nCardReader = v; break;
    case PAR_VIRTUAL_LIBRARY: if (!intNull) m_nVirtualLibrary = v; break;

    case PAR_YEAR_START:
    case PAR_TERM2_START:
    case PAR_TERM3_START:
    case PAR_YEAR_END: {
        // Only eight digits can be cut by position: "20010620" gives 2001, 6 and 20. Text of
        // another length leaves the date as it was.
        if (intNull || intText.size() != 8)
            break;
        const QString date = FormatYmd(Atoi(intText.mid(0, 4)), Atoi(intText.mid(4, 2)), Atoi(intText.mid(6, 2)));
        // Indexed by the distance from PAR_YEAR_START, so the four ids must be consecutive and in
        // this order.
        QString* target[] = {&m_strYearStart, &m_strTerm2Start, &m_strTerm3Start, &m_strYearEnd};
        *target[id - PAR_YEAR_START] = date;
        break;
    }

    case PAR_WEB_CATALOGUE:
        if (intNull)
            break;
        // The number carries four flags in bits 0 to 3 and the text carries the minutes: 3 sets
        // the account and statements flags and clears the other two.
        m_nReaderSessionMinutes = chrNull ? 1 : Atoi(chr);
        m_bWebReaderAccount = v & 1;
        m_bWebStatements = (v >> 1) & 1;
        m_bWebReturnDate = (v >> 2) & 1;
        m_bWebOrders = (v >> 3) & 1;
        break;

    case PAR_WEB_ORDER_SCHEDULE:
    case PAR_WEB_ORDER_SCHEDULE2: {
        if (intNull)
            break;
        const int w = id == PAR_WEB_ORDER_SCHEDULE ? 0 : 1;
        // Takes apart what PackOrderWindow built. For 112150 the first modulo drops the leading 1
        // and leaves 12150, hence 12; 150 / 10 gives 15; the even last digit gives 0.
        m_nOrderUntilHour[w] = (v % 100000) / 1000;
        m_nOrderReadyHour[w] = (v % 1000) / 10;
        m_nOrderNextDay[w] = v % 2;
        // The text column differs between the two rows: eight day digits in the first, one number
        // for m_bOrderWindow2 in the second. A NULL or shorter day text leaves the days as they
        // were.
        if (w == 0) {
            if (!chrNull && chr.size() >= 8)
                for (int n = 0; n < 8; ++n)
                    m_bClosedDay[n] = chr[n] == QLatin1Char('1') ? 1 : 0;
        } else {
            m_bOrderWindow2 = chrNull ? 0 : Atoi(chr);
        }
        break;
    }

    case PAR_WEB_ORDER_LIMITS:
        if (intNull)
            break;
        // Two 16-bit numbers share the column, the teachers' in the upper half: 131074 is 2 *
        // 65536 + 2. An upper half of 32768 or more makes the stored number negative, and the
        // unsigned cast with the mask still gives it back.
        m_nWebOrderLimitTeachers = (unsigned(v) >> 16) & 0xFFFF;
        m_nWebOrderLimitStudents = unsigned(v) & 0xFFFF;
        break;

    case PAR_READER_ACCOUNT_LOCK:
        if (intNull)
            break;
        // Same layout as the order limits: 196638 is 3 * 65536 + 30, so 3 failed logins and 30
        // minutes.
        m_nLockFailedLogins = (unsigned(v) >> 16) & 0xFFFF;
        m_nLockMinutes = unsigned(v) & 0xFFFF;
        break;

    case PAR_CATALOGUING_OPTIONS:
        // The number column plays no part here; Rows stores 0 in it. NULL text means the default
        // set, while a short text fills the rest with 0: "11" gives 1, 1, 0, 0, 0, 0.
        if (chrNull) {
            static const int defaults[6] = {1, 1, 1, 0, 0, 1};
            std::copy(defaults, defaults + 6, m_nCatalogOption);
        } else {
            for (int i = 0; i < 6; ++i)
                m_nCatalogOption[i] = i < chr.size() ? Atoi(chr.mid(i, 1)) : 0;
        }
        break;

    case PAR_REPO_SYNC_DATE:
        if (!chrNull)
            m_strRepoSyncDate = chr;
        break;

    case PAR_REPO_SCHOOL:
        // Number and name are taken separately, so a NULL in one column does not hold back the
        // other.
        if (!intNull)
            m_nRepoSchoolId = v;
        if (!chrNull)
            m_strRepoSchoolName = chr;
        break;

    default: // versions, stocktaking, multi-user mode, password policy: other parts read them
        break;
    }
}

// ApplyDefaults ignores the result: after a failed write the user has seen the message and the
// member keeps its default for this run.
bool CProgramSettings::WriteParam(int id, int value, const QString& text, const QString& failure, unsigned icon)
{
    const bool ok = SetParam(id, value, text);
    if (!ok)
        VeyMessageBox(failure, Vey::MB_OK | icon);
    return ok;
}

// A member still holding its unset mark gets a default, whether its row was missing or held a NULL
// number; SetParam inserts in the first case and updates in the second. It must run after a
// complete read, since it writes to the table.
void CProgramSettings::ApplyDefaults()
{
    const QString suffix = QStringLiteral(" - brak informacji\nUstawienie wartości domyślnej");
    auto announce = [&](const char* what) { VeyMessageBox(QString::fromUtf8(what) + suffix, Vey::MB_OK); };

    struct IntDefault {
        int* member;
        int id;
        const char* what;
        int value;
    };
    const IntDefault ints[] = {
        {&m_nLoanDaysStudents, PAR_LOAN_DAYS_STUDENTS, "Okres wypożyczenia dla uczniów", 14},
        {&m_nLoanDaysTeachers, PAR_LOAN_DAYS_TEACHERS, "Okres wypożyczenia dla nauczycieli", 30},
        {&m_nLoanDaysPeriodicals, PAR_LOAN_DAYS_PERIODICALS, "Okres wypożyczenia czasopism", 7},
        {&m_nLoanDaysSetBooks, PAR_LOAN_DAYS_SET_BOOKS, "Okres wypożyczenia lektur", 7},
        {&m_nLoanDaysTextbooks, PAR_LOAN_DAYS_TEXTBOOKS, "Okres wypożyczenia podręczniki", 60},
        {&m_nSchoolYearScheme, PAR_SCHOOL_YEAR_SCHEME, "Organizacja roku", 0},
        {&m_nSchoolType, PAR_SCHOOL_TYPE, "Typ szkoły", 0},
    };
    for (const IntDefault& d : ints) {
        // Because -1 is the unset mark, it cannot serve as a real value of these settings; a
        // stored -1 is replaced on the next load.
        if (*d.member != -1)
            continue;
        announce(d.what);
        *d.member = d.value;
        WriteParam(d.id, d.value, QString(), kParamFailed, Vey::MB_ICONERROR);
    }

    struct DateDefault {
        QString* member;
        int id;
        const char* what;
        const char* value;
    };
    const DateDefault dates[] = {
        {&m_strYearStart, PAR_YEAR_START, "Rozpoczęcie roku", "2000-09-01"},
        {&m_strTerm2Start, PAR_TERM2_START, "Rozpoczęcie II semestru", "2000-11-01"},
        {&m_strTerm3Start, PAR_TERM3_START, "Rozpoczęcie III trymestru", "2001-02-01"},
        {&m_strYearEnd, PAR_YEAR_END, "Zakończenie roku", "2001-06-20"},
    };
    for (const DateDefault& d : dates) {
        if (*d.member != kNoDate)
            continue;
        announce(d.what);
        *d.member = QString::fromLatin1(d.value);
        WriteParam(d.id, DateNumber(*d.member), QString(), kParamFailed, Vey::MB_ICONERROR);
    }

    if (m_nReturnMode == -1) {
        announce("Sposób zwrotu");
        m_nReturnMode = 0;
        WriteParam(PAR_RETURN_MODE, 0, QString(), kParamFailed, Vey::MB_ICONERROR);
    }

    // One member stands for the whole row, since ApplyParamRow sets all five together. The 3
    // written below is bits 0 and 1, the two members set to 1.
    if (m_bWebReturnDate == -1) {
        announce("VEY WWW");
        m_bWebReaderAccount = 1;
        m_bWebStatements = 1;
        m_bWebReturnDate = 0;
        m_bWebOrders = 0;
        m_nReaderSessionMinutes = 1;
        WriteParam(PAR_WEB_CATALOGUE, 3, QStringLiteral("1"), kParamFailed, Vey::MB_ICONERROR);
    }

    if (m_nWebDocTypes == -1) {
        m_nWebDocTypes = 1044984;
        WriteParam(PAR_WEB_DOC_TYPES, 1044984, QString(), kParamFailed, Vey::MB_ICONERROR);
    }

    // The literals written here and below are the packed forms of the members set beside them: 12,
    // 15 and 0 make 112150, days 6 and 7 make "00000011". Change them together: the snapshot is
    // taken from the members, and Save would later take a differing stored value for a change made
    // on another workstation.
    if (m_nOrderUntilHour[0] == -1) {
        m_nOrderUntilHour[0] = 12;
        m_nOrderReadyHour[0] = 15;
        m_nOrderNextDay[0] = 0;
        for (int n = 0; n < 8; ++n)
            m_bClosedDay[n] = (n == 6 || n == 7) ? 1 : 0;
        WriteParam(PAR_WEB_ORDER_SCHEDULE, 112150, QStringLiteral("00000011"), kParamFailedDot, Vey::MB_ICONERROR);
    }

    if (m_nOrderUntilHour[1] == -1) {
        m_bOrderWindow2 = 0;
        m_nOrderUntilHour[1] = 15;
        m_nOrderReadyHour[1] = 18;
        m_nOrderNextDay[1] = 0;
        WriteParam(PAR_WEB_ORDER_SCHEDULE2, 115180, QStringLiteral("0"), kParamFailedDot, Vey::MB_ICONERROR);
    }

    if (m_nWebOrderLimitStudents == -1) {
        m_nWebOrderLimitStudents = 2;
        m_nWebOrderLimitTeachers = 2;
        WriteParam(PAR_WEB_ORDER_LIMITS, 131074, QString(), kParamFailedDot, Vey::MB_ICONERROR);
    }

    if (m_nLockFailedLogins == -1) {
        m_nLockFailedLogins = 3;
        m_nLockMinutes = 30;
        WriteParam(PAR_READER_ACCOUNT_LOCK, 196638, QString(), kParamFailedDot, Vey::MB_ICONERROR);
    }
}

// Writes one row on the main connection, the one Save uses too, so the write belongs to Save's
// transaction and does not wait for its row locks. Field numbers 0, 1 and 2 follow the column
// order given to SetSource.
bool CProgramSettings::SetParam(int id, int value, const QString& text)
{
    VEYTable t;
    t.SetConnection(&VeyApp().m_mainConnection);
    t.SetSource(QStringLiteral("PARAM"), QStringLiteral("PAR_ID, PAR_INT, PAR_CHR"));
    // The key is a fixed parameter id supplied by the caller, not a number to be generated.
    t.SetAutoKey(false);
    if (!t.Open()) {
        VeyMessageBox(QStringLiteral("Błąd otwarcia tabeli"), Vey::MB_OK);
        return false;
    }
    t.SetWhere(QStringLiteral("PAR_ID = %1").arg(id));
    // A row that cannot be read is not taken for a missing one (its insert would fail or duplicate it).
    const Loaded row = t.RequeryRow();
    if (row == Loaded::Failed) {
        t.Close();
        return false;
    }
    // Rows cuts the school's name to the same 50 characters, so that a long name compares equal to
    // its stored form.
    const QString chr = text.left(50);
    bool ok;
    if (row == Loaded::Row) {
        t.SetFieldInt(1, value);
        t.SetFieldString(2, chr);
        ok = t.Update();
    } else {
        t.SetFieldInt(0, id);
        t.SetFieldInt(1, value);
        // An inserted row gets NULL for an empty text, while an updated one gets the empty text
        // itself.
        if (chr.isEmpty())
            t.SetFieldNull(2);
        else
            t.SetFieldString(2, chr);
        ok = t.Insert();
    }
    t.Close();
    return ok;
}

// Defines what is saved, in which packed form and in which order. Save locks rows in this order,
// so two workstations saving at once do not wait for each other crosswise. PAR_VIRTUAL_LIBRARY is
// read but not listed, so Save does not write it. The names appear in the message about changes
// made elsewhere.
QList<CProgramSettings::ParamRow> CProgramSettings::Rows() const
{
    const unsigned plain = 0;
    const unsigned error = Vey::MB_ICONERROR;
    QString closedDays;
    for (int n = 0; n < 8; ++n)
        closedDays += m_bClosedDay[n] ? QLatin1Char('1') : QLatin1Char('0');
    // Each option must be a single digit, because ApplyParamRow reads one character per option; a
    // two-digit value would shift those after it.
    QString options;
    for (int i = 0; i < 6; ++i)
        options += QString::number(m_nCatalogOption[i]);
    const QString repoFailed = QStringLiteral("Błąd aktualizacji parametru NazwaSzkoły.");
    // The web flags are summed with weights 1, 2, 4 and 8, so each must be 0 or 1. The paired
    // numbers are masked to 16 bits to keep one out of the other's half: a student limit of 65537
    // would be stored as 1.
    return {
        {{PAR_LOAN_DAYS_STUDENTS, m_nLoanDaysStudents, {}}, "Okres wypożyczenia dla uczniów", kParamFailed, plain},
        {{PAR_LOAN_DAYS_TEACHERS, m_nLoanDaysTeachers, {}}, "Okres wypożyczenia dla nauczycieli", kParamFailed, plain},
        {{PAR_LOAN_DAYS_PERIODICALS, m_nLoanDaysPeriodicals, {}}, "Okres wypożyczenia czasopism", kParamFailed, plain},
        {{PAR_LOAN_DAYS_SET_BOOKS, m_nLoanDaysSetBooks, {}}, "Okres wypożyczenia lektur", kParamFailed, plain},
        {{PAR_LOAN_DAYS_TEXTBOOKS, m_nLoanDaysTextbooks, {}}, "Okres wypożyczenia podręczniki", kParamFailed, plain},
        {{PAR_SCHOOL_YEAR_SCHEME, m_nSchoolYearScheme, {}}, "Organizacja roku", kParamFailed, plain},
        {{PAR_SCHOOL_TYPE, m_nSchoolType, {}}, "Typ szkoły", kParamFailed, plain},
        {{PAR_YEAR_START, DateNumber(m_strYearStart), {}}, "Rozpoczęcie roku", kParamFailed, error},
        {{PAR_TERM2_START, DateNumber(m_strTerm2Start), {}}, "Rozpoczęcie II semestru", kParamFailed, error},
        {{PAR_TERM3_START, DateNumber(m_strTerm3Start), {}}, "Rozpoczęcie III trymestru", kParamFailed, error},
        {{PAR_YEAR_END, DateNumber(m_strYearEnd), {}}, "Zakończenie roku", kParamFailed, error},
        {{PAR_RETURN_MODE, m_nReturnMode, {}}, "Sposób zwrotu", kParamFailed, plain},
        {{PAR_WEB_CATALOGUE, m_bWebReaderAccount + 2 * m_bWebStatements + 4 * m_bWebReturnDate + 8 * m_bWebOrders,
          QString::number(m_nReaderSessionMinutes)},
         "VEY WWW", kParamFailed, plain},
        {{PAR_WEB_DOC_TYPES, m_nWebDocTypes, {}}, "Dokumenty w katalogu WWW", kParamFailed, plain},
        {{PAR_WEB_ORDER_SCHEDULE, PackOrderWindow(m_nOrderUntilHour[0], m_nOrderReadyHour[0], m_nOrderNextDay[0]),
          closedDays},
         "Zamówienia WWW", kParamFailedDot, plain},
        {{PAR_WEB_ORDER_SCHEDULE2, PackOrderWindow(m_nOrderUntilHour[1], m_nOrderReadyHour[1], m_nOrderNextDay[1]),
          QString::number(m_bOrderWindow2)},
         "Zamówienia WWW - drugi termin", kParamFailedDot, plain},
        {{PAR_WEB_ORDER_LIMITS,
          int(((unsigned(m_nWebOrderLimitTeachers) & 0xFFFF) << 16) | (unsigned(m_nWebOrderLimitStudents) & 0xFFFF)), {}},
         "Limity zamówień WWW", kParamFailedDot, plain},
        {{PAR_READER_ACCOUNT_LOCK,
          int(((unsigned(m_nLockFailedLogins) & 0xFFFF) << 16) | (unsigned(m_nLockMinutes) & 0xFFFF)), {}},
         "Blokada konta czytelnika", kParamFailedDot, plain},
        {{PAR_CATALOGUING_OPTIONS, 0, options}, "Opcje katalogowania", kParamFailed, plain},
        {{PAR_CARD_READER, m_nCardReader, {}}, "Czytnik kart", QStringLiteral("Błąd aktualizacji parametru OnRFID."), error},
        {{PAR_REPO_SYNC_DATE, 0, m_strRepoSyncDate}, "Data synchronizacji z bazą centralną", repoFailed, error},
        {{PAR_REPO_SCHOOL, m_nRepoSchoolId, m_strRepoSchoolName.left(50)}, "Szkoła w bazie centralnej", repoFailed, error},
    };
}

// Asks the table, so it sees what another workstation has stored since the last read. Without a
// row or a number in it, the member's packed value is given. On false the user has been told and
// value is unchanged.
bool CProgramSettings::ValueInForce(CSQLConnection* connection, int id, int& value) const
{
    QString text, error;
    bool noRow = true;
    if (!Sql::Scalar(connection, QStringLiteral("SELECT par_int FROM param WHERE par_id = %1").arg(id), text, &noRow, &error)) {
        Sql::TellReadFailure(QStringLiteral("ustawień programu"), error);
        return false;
    }
    value = noRow || text.isEmpty() ? Packed(id).value : Atoi(text);
    return true;
}

// Unpacks the row into a scratch object and packs it again, which gives the same form as Rows and
// makes the two comparable. If the row cannot be read or is gone, the value just written is
// returned instead.
CProgramSettings::ParamValue CProgramSettings::StoredValue(CSQLConnection* connection, const ParamValue& written)
{
    QList<QStringList> stored;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT par_int IS NULL, par_int, par_chr IS NULL, par_chr FROM param WHERE par_id = %1")
                       .arg(written.id),
                   stored) ||
        stored.isEmpty())
        return written;
    const QStringList& c = stored.first();
    CProgramSettings probe;
    probe.ApplyParamRow(written.id, c[0] == QLatin1String("1"), c[1], c[2] == QLatin1String("1"), c[3]);
    return probe.Packed(written.id);
}

// Built from the members as they are at the call. An id that Rows does not list gives an empty
// ParamValue.
CProgramSettings::ParamValue CProgramSettings::Packed(int id) const
{
    for (const ParamRow& row : Rows())
        if (row.v.id == id)
            return row.v;
    return {};
}

// %1 takes the names of the conflicting rows. The promise about a second OK is kept by Save, which
// moves m_read on to the other workstation's values; change the text and that step together.
const QString CProgramSettings::kStoredElsewhere =
    QStringLiteral("Na innym stanowisku zmieniono w międzyczasie: %1.\n\nUstawienia programu nie zostały zapisane; w oknie "
                   "pozostawiono wpisane wartości. Ponowne „OK” zapisze je zamiast zmian z innego stanowiska, „Anuluj” "
                   "pozostawi zmiany z innego stanowiska.");

// Either all changed rows are stored or, within its own transaction, none. When the caller holds
// the transaction, nothing is committed or rolled back here, so after a result other than Saved
// the caller must undo the rows already written.
CProgramSettings::SaveResult CProgramSettings::Save()
{
    CAppContext& app = VeyApp();
    CSQLConnection& conn = app.m_mainConnection;
    if (!conn.IsConnected() && !conn.Open()) {
        VeyMessageBox(QStringLiteral("Brak połączenia z bazą danych. Ustawienia programu nie zostały zapisane."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return SaveResult::Failed;
    }

    m_storedElsewhere.clear();
    // The rows whose values differ from those read; the repository's rows only when it is in use.
    QList<ParamRow> changed;
    for (const ParamRow& row : Rows()) {
        if (!app.m_repositoryFlag && (row.v.id == PAR_REPO_SYNC_DATE || row.v.id == PAR_REPO_SCHOOL))
            continue;
        // Not on the settings sheet: the synchronisation and the school's registration store it themselves,
        // so it is neither written nor compared here.
        if (row.v.id == PAR_REPO_SYNC_DATE)
            continue;
        if (!m_read.contains(row.v))
            changed << row;
    }

    // All rows in one transaction, unless the caller already holds one on the connection.
    const bool ownTransaction = !conn.InTransaction() && conn.BeginTrans();
    QList<ParamRow> written;
    QStringList elsewhere;
    QList<ParamValue> storedElsewhere;
    QString failure;
    unsigned failureIcon = 0;
    for (const ParamRow& row : changed) {
        const int id = row.v.id;
        // The stored row, locked until the end of the save: what it holds now is what the save goes over.
        QList<QStringList> stored;
        if (!Sql::Rows(&conn,
                       QStringLiteral("SELECT par_int IS NULL, par_int, par_chr IS NULL, par_chr FROM param "
                                      "WHERE par_id = %1 FOR UPDATE")
                           .arg(id),
                       stored)) {
            failure = row.failure;
            failureIcon = row.icon;
            break;
        }
        if (!stored.isEmpty()) {
            const QStringList& c = stored.first();
            CProgramSettings probe;
            probe.ApplyParamRow(id, c[0] == QLatin1String("1"), c[1], c[2] == QLatin1String("1"), c[3]);
            const ParamValue now = probe.Packed(id);
            // Another workstation may have stored the very value wanted here; that is neither a
            // conflict nor a reason to write.
            if (now == row.v)
                continue; // already stored so
            ParamValue before;
            for (const ParamValue& v : m_read)
                if (v.id == id)
                    before = v;
            // With 7 read and 10 set here, a stored 7 passes and is overwritten, while a stored 14
            // is a conflict.
            if (now != before) {
                elsewhere << QString::fromUtf8(row.name);
                storedElsewhere << now;
                continue;
            }
        }
        // After the first conflict the remaining rows are still compared, so that the message can
        // name them all, but no more are written.
        if (!elsewhere.isEmpty())
            continue;
        if (!SetParam(id, row.v.value, row.v.text)) {
            failure = row.failure;
            failureIcon = row.icon;
            break;
        }
        written << row;
    }

    // The commit is tried only when no row failed or conflicted; if it fails, control goes on to
    // the rollback and the general message.
    if (failure.isEmpty() && elsewhere.isEmpty() && (!ownTransaction || conn.CommitTrans())) {
        // What was written is read back as the database holds it: the next save and reading go over that,
        // not over what this workstation meant to write.
        for (const ParamRow& row : written)
            for (ParamValue& v : m_read)
                if (v.id == row.v.id)
                    v = StoredValue(&conn, row.v);
        // The per-machine values follow the library's.
        app.WriteProfileInt(kSectionB, QStringLiteral("1"), m_nFontSize);
        app.WriteProfileInt(kSectionB, QStringLiteral("2"), m_nIconSize);
        app.WriteProfileString(kSectionArch, kFastPath, m_strFastPath);
        for (int i = 0; i < 5; ++i)
            app.WriteProfileInt(kSectionGrid, QString::number(i), m_copiesGridWidths[i]);
        return SaveResult::Saved;
    }
    // Comes before the message boxes, so that the row locks are not held while the user reads.
    if (ownTransaction && conn.InTransaction())
        (void)conn.RollbackTrans();

    if (!elsewhere.isEmpty() && failure.isEmpty()) {
        // The other workstation's values become the values read, so that a save made knowingly goes over
        // them; what this user typed stays in the members, for the sheet to show it again.
        m_storedElsewhere = storedElsewhere;
        for (const ParamValue& now : storedElsewhere)
            for (ParamValue& v : m_read)
                if (v.id == now.id)
                    v = now;
        VeyMessageBox(kStoredElsewhere.arg(elsewhere.join(QStringLiteral(", "))), Vey::MB_OK | Vey::MB_ICONWARNING);
        return SaveResult::ChangedElsewhere;
    }
    // An empty failure at this point means that the rows were written but the commit did not
    // succeed.
    VeyMessageBox(failure.isEmpty() ? kParamFailed : failure, Vey::MB_OK | (failure.isEmpty() ? Vey::MB_ICONERROR : failureIcon));
    return SaveResult::Failed;
}

// For a value that has reached the table by another way than Save: the member's present value
// becomes the value read, and the row no longer counts as changed. The member must already hold
// what was stored.
void CProgramSettings::MarkStored(int id)
{
    const ParamValue now = Packed(id);
    for (ParamValue& v : m_read)
        if (v.id == id)
            v = now;
}

// Goes back to the state in before, except for rows changed since opened was taken. With 14 in
// before and 30 in opened, a member still at 30 returns to 14, while one now at 21 stays.
void CProgramSettings::Revert(const CProgramSettings& before, const CProgramSettings& opened)
{
    for (const ParamRow& row : Rows()) {
        const int id = row.v.id;
        // Changed since the sheet opened: a switch that acts at once, which stays.
        if (!(row.v == opened.Packed(id)))
            continue;
        ApplyValue(before.Packed(id));
        // The value read goes back together with the member, so that the row is again changed or
        // unchanged exactly as it was in before.
        for (ParamValue& v : m_read)
            if (v.id == id)
                for (const ParamValue& old : before.m_read)
                    if (old.id == id)
                        v = old;
    }
}

// Sets both the member and the value read, so these rows count as unchanged and the next Save
// leaves them alone. The list comes from the last Save of other and is empty unless that ended in
// ChangedElsewhere.
void CProgramSettings::TakeStoredValues(const CProgramSettings& other)
{
    const QList<ParamValue> stored = other.m_storedElsewhere;
    for (const ParamValue& now : stored) {
        for (ParamValue& v : m_read)
            if (v.id == now.id)
                v = now;
        ApplyValue(now);
    }
}

// A given folder only gets a closing slash and is stored, without being created or checked. An
// empty one selects the default folder and tries to create it. How that went is only logged: the
// path is stored and 0 returned in either case.
int CProgramSettings::SetFastPath(const QString& folder)
{
    QString path = folder;
    if (!path.isEmpty()) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
    } else {
        // The ARCH folder of the working folder (the start-up makes it as well).
        path = VeyApp().m_workingFolder + QStringLiteral("/ARCH/");
        // Prepared ahead of mkdir, so that no other call comes between it and the errno tests.
        const QString shown = QDir::toNativeSeparators(path);
        QString text;
        // A folder the start-up has just made for this run counts as made here.
        if (VeyPaths::MadeThisRun(path) || ::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            text = QStringLiteral("Katalog archiwizacji tymczasowej (%1) został pomyślnie utworzony.").arg(shown);
        else if (errno == ENOENT)
            text = QStringLiteral("Podana ścieżka archiwizacji tymczasowej (%1) nie istnieje!").arg(shown);
        else if (errno == EEXIST)
            text = QStringLiteral("Podany katalog archiwizacji tymczasowej (%1) już istnieje!").arg(shown);
        else
            text = QStringLiteral("Błąd nr %1 podczas tworzenia katalogu %2!").arg(QString::number(-1), shown);
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
    }
    m_strFastPath = path;
    VeyApp().WriteProfileString(kSectionArch, kFastPath, path);
    return 0;
}

// Reads the profile again and replaces the member with what is stored there; SetFastPath writes
// both at once, so they agree after it.
QString CProgramSettings::GetFastPath()
{
    m_strFastPath = VeyApp().GetProfileString(kSectionArch, kFastPath, QString());
    return m_strFastPath;
}
