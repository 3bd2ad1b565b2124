// The settings object against a real main database and a private INI file.

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {
// The school year a library made today starts in (September to August).
int SchoolYearNow()
{
    // September to December belong to the year just begun, earlier months to the one before: 10
    // March 2025 gives 2024, 1 September 2025 gives 2025.
    const QDate today = QDate::currentDate();
    return today.month() >= 9 ? today.year() : today.year() - 1;
}
} // namespace

// Every test function works on its own database and an empty INI file, both prepared by init().
// The settings object reaches them through the global VeyApp(), so the connection, the profile
// path and the repository flag are state shared by all functions. The results are checked beside
// the settings object: param() queries the table through the test's own database object and
// iniValue() opens the file anew, so a value that stayed in memory does not pass for a saved one.
class TestSettings : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object. Just the INI file is removed between functions; the LOG
    // and ARCH folders stay, so the log text grows from one function to the next.
    QTemporaryDir m_home;
    QString m_ini;
    // Replaced in init() and dropped in cleanup(); the helpers below may be called only in
    // between.
    std::unique_ptr<TestDb::Fresh> m_db;

    // Reads one column of a param row as text. SQL NULL comes back as "NULL", while an empty text
    // and a row that does not exist both come back as an empty string. The column name goes into
    // the SQL as it stands, so it must be a real column of param.
    QString param(int id, const char* column = "par_int")
    {
        return m_db->scalar(QStringLiteral("SELECT coalesce(%1::text, 'NULL') FROM param WHERE par_id = %2")
                                .arg(QLatin1String(column), QString::number(id)));
    }
    // A new QSettings is made for each call; a key that is not in the file gives an empty string.
    QString iniValue(const QString& key)
    {
        return QSettings(m_ini, QSettings::IniFormat).value(key).toString();
    }
    // Gives the whole log, or an empty string when it cannot be opened, so a check with contains()
    // then fails.
    QString logText()
    {
        QFile f(VeyApp().m_workingFolder + "/LOG/vey.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before any settings object is made, so that paths taken from the user's data folder
        // lead into the temporary home.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        VeyApp().m_workingFolder = m_home.path() + "/Korfin/VEY Lumetra";
        // Opening a file for writing does not create its folder, so LOG has to be there before the
        // first entry.
        QVERIFY(QDir().mkpath(VeyApp().m_workingFolder + "/LOG"));
        m_ini = m_home.filePath("VEYLumetra.ini");
        VeyApp().SetProfilePath(m_ini);
    }

    void init()
    {
        // The file goes first and the path is set after it, so no value of the previous function
        // is carried over.
        QFile::remove(m_ini);
        VeyApp().SetProfilePath(m_ini);
        // readsEveryRow() leaves the flag at 1. Without the reset a later Save() would write the
        // repository rows too, which packedValuesRoundTrip() expects not to happen.
        VeyApp().m_repositoryFlag = 0;
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        // Closed before the new connection string is set, as the connection may still be open to
        // the previous database. Most functions then call Load() without opening it themselves.
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
    }

    void cleanup()
    {
        // PostgreSQL does not drop a database that still has sessions, so the application's
        // connection is closed before the database object goes.
        VeyApp().m_mainConnection.Close();
        m_db.reset();
    }

    // The values before any Load(). The -1 and the ten underscores differ from what a new database
    // gives (14 and a date), so they show that nothing has been read yet.
    void constructedValues()
    {
        CProgramSettings s;
        QCOMPARE(s.m_nFontSize, 10);
        QCOMPARE(s.m_nLoanDaysStudents, -1);
        QCOMPARE(s.m_strYearStart, QString("__________"));
        QCOMPARE(s.m_nCardReader, 0);
        QCOMPARE(s.m_nRepoSchoolId, 0);
        QCOMPARE(s.m_bStocktakingOpen, 0);
    }

    // A new database has all the rows Load() asks for, so no message may appear. The expected
    // values are those of the stored rows, followed by what Load() itself leaves in the INI file,
    // on the disk and in the log.
    void loadsNewDatabaseQuietly()
    {
        TestMessageBoxes boxes;
        CProgramSettings s;
        QVERIFY(s.Load());
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(s.m_nLoanDaysStudents, 14);
        QCOMPARE(s.m_nLoanDaysTeachers, 30);
        QCOMPARE(s.m_nLoanDaysSetBooks, 7);
        QCOMPARE(s.m_nLoanDaysPeriodicals, 7);
        QCOMPARE(s.m_nLoanDaysTextbooks, 60);
        QCOMPARE(s.m_strYearStart, QString("%1-09-01").arg(SchoolYearNow()));
        QCOMPARE(s.m_strYearEnd, QString("%1-06-20").arg(SchoolYearNow() + 1));
        QCOMPARE(s.m_nReaderSessionMinutes, 1);
        QCOMPARE(s.m_bWebReaderAccount, 1);
        QCOMPARE(s.m_bWebStatements, 1);
        QCOMPARE(s.m_bWebReturnDate, 0);
        QCOMPARE(s.m_bWebOrders, 0);
        QCOMPARE(s.m_nOrderUntilHour[0], 12);
        QCOMPARE(s.m_nOrderReadyHour[0], 15);
        QCOMPARE(s.m_nOrderUntilHour[1], 15);
        QCOMPARE(s.m_nOrderReadyHour[1], 18);
        QCOMPARE(s.m_bOrderWindow2, 0);
        // The last two of the eight flags are set, the same as the text "00000011" that
        // missingRowsGetDefaults() finds in row 18.
        const int closed[8] = {0, 0, 0, 0, 0, 0, 1, 1};
        for (int n = 0; n < 8; ++n)
            QCOMPARE(s.m_bClosedDay[n], closed[n]);
        QCOMPARE(s.m_nWebOrderLimitStudents, 2);
        QCOMPARE(s.m_nWebOrderLimitTeachers, 2);
        QCOMPARE(s.m_nLockFailedLogins, 3);
        QCOMPARE(s.m_nLockMinutes, 30);
        QCOMPARE(s.m_nWebDocTypes, 1044984);
        // These come from the text of row 21; without that row all six stay 0, as
        // missingRowsGetDefaults() shows.
        const int options[6] = {1, 1, 1, 0, 0, 1};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(s.m_nCatalogOption[i], options[i]);

        // The INI values: font size and icon size written back, the fast path made and logged.
        QCOMPARE(iniValue("B/1"), QString("10"));
        QCOMPARE(iniValue("B/2"), QString("32"));
        const QString arch = VeyApp().m_workingFolder + "/ARCH/";
        QCOMPARE(s.m_strFastPath, arch);
        QCOMPARE(iniValue("Archiwizacja/FastPath"), arch);
        // The path in the settings is not enough: the folder itself must have been made.
        QVERIFY(QFileInfo(arch).isDir());
        QVERIFY(logText().contains(QString("Katalog archiwizacji tymczasowej (%1) został pomyślnie utworzony.").arg(arch)));
        // init() removed the INI file, so these widths are the defaults for keys that do not
        // exist.
        QCOMPARE(s.m_copiesGridWidths[0], 20);
        QCOMPARE(s.m_copiesGridWidths[4], 30);
    }

    // Ten rows are deleted, one date loses a digit and one value becomes NULL, yet only six
    // messages are expected: rows 1, 23, 8, 10, 15 and 16 are reported, rows 17 to 20 and 22 are
    // filled in silently, and row 21 is not written at all. The defaults must be both in the
    // object and in the table after one Load().
    void missingRowsGetDefaults()
    {
        QVERIFY(m_db->exec("DELETE FROM param WHERE par_id IN (1, 23, 8, 16, 17, 18, 19, 20, 22, 21);"
                           "UPDATE param SET par_int = 2001062 WHERE par_id = 10;" // seven digits
                           "UPDATE param SET par_int = NULL WHERE par_id = 15"));
        TestMessageBoxes boxes;
        CProgramSettings s;
        QVERIFY(s.Load());
        const QString tail = " - brak informacji\nUstawienie wartości domyślnej";
        QCOMPARE(boxes.texts(), (QStringList{"Okres wypożyczenia dla uczniów" + tail,
                                             "Okres wypożyczenia podręczniki" + tail,
                                             "Rozpoczęcie II semestru" + tail,
                                             "Zakończenie roku" + tail,
                                             "Sposób zwrotu" + tail,
                                             "VEY WWW" + tail}));
        QCOMPARE(s.m_nLoanDaysStudents, 14);
        // The seven digits 2001062 are no valid date, so the row gets the fixed default 20010620,
        // which the same Load() already returns as 2001-06-20.
        QCOMPARE(s.m_strYearEnd, QString("2001-06-20"));
        QCOMPARE(param(1), QString("14"));
        QCOMPARE(param(23), QString("60"));
        QCOMPARE(param(8), QString("20001101"));
        QCOMPARE(param(10), QString("20010620"));
        QCOMPARE(param(15), QString("0"));
        // The web switches are bits: 1 for the reader account plus 2 for statements gives 3, with
        // return date (4) and orders (8) off. The text column holds the session minutes.
        QCOMPARE(param(16), QString("3"));
        QCOMPARE(param(16, "par_chr"), QString("1"));
        QCOMPARE(param(17), QString("1044984"));
        // An order window is packed as a leading 1, two digits for the closing hour, two for the
        // ready hour and one for the next day: 1-12-15-0. The leading 1 keeps the zero of an hour
        // such as 08.
        QCOMPARE(param(18), QString("112150"));
        QCOMPARE(param(18, "par_chr"), QString("00000011"));
        QCOMPARE(param(19), QString("115180"));
        QCOMPARE(param(19, "par_chr"), QString("0"));
        // Two numbers share one integer, the first multiplied by 65536: 2 * 65536 + 2 = 131074 for
        // the order limits, and 3 * 65536 + 30 = 196638 for the failed logins and the lock
        // minutes.
        QCOMPARE(param(20), QString("131074"));
        QCOMPARE(param(22), QString("196638"));
        QCOMPARE(param(21), QString("")); // no row 21: no default written, the options stay 0
        for (int i = 0; i < 6; ++i)
            QCOMPARE(s.m_nCatalogOption[i], 0);

        // Loaded again, nothing is missing any more.
        boxes.clear();
        // A second object has to read everything from the table, so silence here proves that the
        // defaults were written. Row 21 is still absent, and that is not reported.
        CProgramSettings again;
        QVERIFY(again.Load());
        QCOMPARE(boxes.count(), 0);
    }

    // Loads a table padded with rows of other numbers, then saves without changing anything: the
    // values read from the far end of the table must come back to it as they were.
    void readsEveryRow()
    {
        // More rows than one block: the card reader, the repository school and the virtual library come last.
        QVERIFY(m_db->exec("INSERT INTO param (par_id, par_int, par_chr) SELECT g, g, 'x' FROM generate_series(24, 39) g;"
                           "INSERT INTO param (par_id, par_int, par_chr) VALUES (46, 1, NULL), (47, 1, NULL);"
                           "UPDATE param SET par_int = 2 WHERE par_id = 40;"
                           "UPDATE param SET par_chr = '2024-05-01 10:00' WHERE par_id = 43;"
                           "UPDATE param SET par_int = 5, par_chr = 'Szkoła Podstawowa nr 1' WHERE par_id = 44;"
                           "UPDATE param SET par_int = 1 WHERE par_id = 45"));
        // Guards the precondition: with few rows a single block could hold them all and the test
        // would prove nothing about the later ones.
        QVERIFY(m_db->scalar("SELECT count(*) FROM param").toInt() > 40);
        TestMessageBoxes boxes;
        CProgramSettings s;
        QVERIFY(s.Load());
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(s.m_nCardReader, 2);
        QCOMPARE(s.m_strRepoSyncDate, QString("2024-05-01 10:00"));
        QCOMPARE(s.m_nRepoSchoolId, 5);
        QCOMPARE(s.m_strRepoSchoolName, QString("Szkoła Podstawowa nr 1"));
        QCOMPARE(s.m_nVirtualLibrary, 1);

        // Save() writes the name of the repository school only with this flag set; compare row 44
        // in packedValuesRoundTrip(), where it is 0.
        VeyApp().m_repositoryFlag = 1;
        s.Save();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(param(40), QString("2"));
        QCOMPARE(param(43, "par_chr"), QString("2024-05-01 10:00"));
        QCOMPARE(param(44), QString("5"));
        QCOMPARE(param(44, "par_chr"), QString("Szkoła Podstawowa nr 1"));
        QCOMPARE(param(45), QString("1"));
    }

    // Changes the packed settings, saves, checks the stored form of each row, then loads them into
    // a second object. Checking both sides matters: a packing and an unpacking that are wrong in
    // the same way would still agree with each other.
    void packedValuesRoundTrip()
    {
        TestMessageBoxes boxes;
        CProgramSettings s;
        QVERIFY(s.Load());
        s.m_nLoanDaysStudents = 21;
        s.m_nLoanDaysPeriodicals = 3;
        s.m_nLoanDaysSetBooks = 10;
        s.m_strYearStart = "2031-09-01";
        s.m_strYearEnd = "2032-06-26";
        // Expected in row 18 as 1-08-17-1, that is 108171.
        s.m_nOrderUntilHour[0] = 8;
        s.m_nOrderReadyHour[0] = 17;
        s.m_nOrderNextDay[0] = 1;
        // Expected in row 19 as 1-13-09-0, that is 113090. A ready hour earlier than the closing
        // hour is kept as given, without a message.
        s.m_nOrderUntilHour[1] = 13;
        s.m_nOrderReadyHour[1] = 9;
        s.m_nOrderNextDay[1] = 0;
        s.m_bOrderWindow2 = 1;
        // Stored as one digit per flag, in order: "10100010" in the text of row 18.
        const int closed[8] = {1, 0, 1, 0, 0, 0, 1, 0};
        std::copy(closed, closed + 8, s.m_bClosedDay);
        // Teachers go into the upper part and students into the lower 16 bits: 7 * 65536 + 5 =
        // 458757. Different numbers are used so that swapped halves would show.
        s.m_nWebOrderLimitTeachers = 7;
        s.m_nWebOrderLimitStudents = 5;
        s.m_nLockFailedLogins = 4;
        s.m_nLockMinutes = 600;
        // Account off, the other three on: 2 + 4 + 8 = 14 in row 16.
        s.m_bWebReaderAccount = 0;
        s.m_bWebStatements = 1;
        s.m_bWebReturnDate = 1;
        s.m_bWebOrders = 1;
        s.m_nReaderSessionMinutes = 45;
        const int options[6] = {0, 1, 0, 1, 1, 0};
        std::copy(options, options + 6, s.m_nCatalogOption);
        s.m_nCardReader = 1;
        // init() set the repository flag to 0, so this text must not reach row 44.
        s.m_strRepoSchoolName = "not written without a repository";
        s.m_nFontSize = 12;
        // The widths are kept in 8 bits, so 200 still fits.
        s.m_copiesGridWidths[2] = 200;
        s.Save();
        QCOMPARE(boxes.count(), 0);
        // Save() must have closed the transaction it worked in, or later statements on the shared
        // connection would join it.
        QVERIFY(!VeyApp().m_mainConnection.InTransaction());

        QCOMPARE(param(1), QString("21"));
        QCOMPARE(param(4), QString("3"));
        QCOMPARE(param(3), QString("10"));
        QCOMPARE(param(1, "par_chr"), QString("")); // written with an empty text
        QCOMPARE(param(7), QString("20310901"));
        QCOMPARE(param(10), QString("20320626"));
        QCOMPARE(param(18), QString("108171"));
        QCOMPARE(param(18, "par_chr"), QString("10100010"));
        QCOMPARE(param(19), QString("113090"));
        QCOMPARE(param(19, "par_chr"), QString("1"));
        QCOMPARE(param(20), QString::number(7 * 65536 + 5));
        QCOMPARE(param(22), QString::number(4 * 65536 + 600));
        QCOMPARE(param(16), QString("14"));
        QCOMPARE(param(16, "par_chr"), QString("45"));
        QCOMPARE(param(21), QString("0"));
        QCOMPARE(param(21, "par_chr"), QString("010110"));
        QCOMPARE(param(40), QString("1"));
        QCOMPARE(param(44, "par_chr"), QString(""));
        QCOMPARE(iniValue("B/1"), QString("12"));
        QCOMPARE(iniValue("GridZosobEgz/2"), QString("200"));

        // A new object, so that nothing can come from the memory of the one that saved.
        CProgramSettings r;
        QVERIFY(r.Load());
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(r.m_nLoanDaysStudents, 21);
        QCOMPARE(r.m_nLoanDaysPeriodicals, 3);
        QCOMPARE(r.m_nLoanDaysSetBooks, 10);
        QCOMPARE(r.m_strYearStart, QString("2031-09-01"));
        QCOMPARE(r.m_strYearEnd, QString("2032-06-26"));
        QCOMPARE(r.m_nOrderUntilHour[0], 8);
        QCOMPARE(r.m_nOrderReadyHour[0], 17);
        QCOMPARE(r.m_nOrderNextDay[0], 1);
        QCOMPARE(r.m_nOrderUntilHour[1], 13);
        QCOMPARE(r.m_nOrderReadyHour[1], 9);
        QCOMPARE(r.m_nOrderNextDay[1], 0);
        QCOMPARE(r.m_bOrderWindow2, 1);
        for (int n = 0; n < 8; ++n)
            QCOMPARE(r.m_bClosedDay[n], closed[n]);
        QCOMPARE(r.m_nWebOrderLimitTeachers, 7);
        QCOMPARE(r.m_nWebOrderLimitStudents, 5);
        QCOMPARE(r.m_nLockFailedLogins, 4);
        QCOMPARE(r.m_nLockMinutes, 600);
        QCOMPARE(r.m_bWebReaderAccount, 0);
        QCOMPARE(r.m_bWebStatements, 1);
        QCOMPARE(r.m_bWebReturnDate, 1);
        QCOMPARE(r.m_bWebOrders, 1);
        QCOMPARE(r.m_nReaderSessionMinutes, 45);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(r.m_nCatalogOption[i], options[i]);
        QCOMPARE(r.m_nCardReader, 1);
        QCOMPARE(r.m_nFontSize, 12);
        // QCOMPARE needs both sides to be of the same type, hence the int around the 8-bit width.
        QCOMPARE(int(r.m_copiesGridWidths[2]), 200);
    }

    // The read of PARAM is cancelled by the server while it waits for a table another session holds: the
    // failure is told and no default is written over the stored values (the writes would go through once
    // the other session lets go).
    void failedReadWritesNoDefaults()
    {
        // 21 differs from the default 14, so a default written by mistake would be seen.
        QVERIFY(m_db->exec("UPDATE param SET par_int = 21 WHERE par_id = 1"));
        // Opened here so that the number of its server process is known before Load() begins to
        // wait on that same session.
        QVERIFY(VeyApp().m_mainConnection.Open());
        const QString pid = LockWait::BackendPid(VeyApp().m_mainConnection);
        QVERIFY(!pid.isEmpty());
        LockWait::Holder holder(m_db->name(), "param");
        QVERIFY(holder.ok());
        bool cancelled = false;
        // Load() blocks this thread, so the cancel has to come from another one. It waits until
        // the session is seen waiting for the lock and only then cancels; a cancel sent earlier
        // would hit nothing.
        std::thread canceller([&] {
            cancelled = LockWait::AllWaiting({pid}) &&
                        TestDb::AdminScalar(QStringLiteral("SELECT pg_cancel_backend(%1)::int").arg(pid)) == QStringLiteral("1");
            // Released whether or not the cancel worked, otherwise Load() could wait for ever.
            holder.Release();
        });
        TestMessageBoxes boxes;
        CProgramSettings s;
        const bool read = s.Load();
        // Joined before the first check: a failing QVERIFY returns from the function, and
        // destroying a thread that is still joinable ends the program. The join also makes it
        // valid to read the plain bool.
        canceller.join();
        QVERIFY(cancelled);
        QCOMPARE(param(1), QString("21"));
        QVERIFY(!read);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać ustawień programu."), qPrintable(boxes.texts().join(" | ")));
    }

    void failedRowSavesNothing()
    {
        // A row the database refuses is reported once; nothing is written, the INI included.
        QVERIFY(m_db->exec("ALTER TABLE param ADD CONSTRAINT no_999 CHECK (par_int IS DISTINCT FROM 999)"));
        TestMessageBoxes boxes;
        CProgramSettings s;
        QVERIFY(s.Load());
        // Rows 1 and 17 get acceptable values and rows 15 and 40 the refused 999. One message is
        // expected for the two refusals, and the good values must not stay either.
        s.m_nLoanDaysStudents = 21;
        s.m_nReturnMode = 999;
        s.m_nWebDocTypes = 77;
        s.m_nCardReader = 999;
        s.m_nFontSize = 12;
        QCOMPARE(s.Save(), CProgramSettings::SaveResult::Failed);
        QCOMPARE(boxes.texts(), QStringList{"Błąd aktualizacji parametru"});
        QCOMPARE(param(1), QString("14"));
        QCOMPARE(param(15), QString("0"));
        QCOMPARE(param(17), QString("1044984"));
        // Load() wrote 10; the 12 set above must not get there once the database part has failed.
        QCOMPARE(iniValue("B/1"), QString("10"));
        QVERIFY(!VeyApp().m_mainConnection.InTransaction());
    }

    // The database keeps a saved value otherwise than it was written (here a rule of the library's
    // database rounds the pupils' loan period up to whole weeks). What the save left is what this
    // workstation has read: the next change of the setting goes over the stored value, is written, and is
    // not taken for another workstation's change.
    void nextSaveGoesOverWhatTheDatabaseKept()
    {
        // With whole-number division, 20 becomes (26 / 7) * 7 = 21 and 10 becomes (16 / 7) * 7 =
        // 14.
        QVERIFY(m_db->exec("CREATE FUNCTION whole_weeks() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF NEW.par_id = 1 "
                           "THEN NEW.par_int := ((NEW.par_int + 6) / 7) * 7; END IF; RETURN NEW; END$$;"
                           "CREATE TRIGGER whole_weeks BEFORE UPDATE ON param FOR EACH ROW EXECUTE FUNCTION whole_weeks()"));
        TestMessageBoxes boxes;
        CProgramSettings s;
        QVERIFY(s.Load());
        s.m_nLoanDaysStudents = 20;
        QCOMPARE(s.Save(), CProgramSettings::SaveResult::Saved);
        QCOMPARE(param(1), QString("21"));
        // The object last wrote 20 but the table holds 21. Comparing the row with 20 would look
        // like a change made elsewhere.
        s.m_nLoanDaysStudents = 10;
        QCOMPARE(s.Save(), CProgramSettings::SaveResult::Saved);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(param(1), QString("14"));
    }

    // The first call makes the row, the later ones update it. A null text is stored as NULL by the
    // insert but as an empty text by the update.
    void setParamInsertsAndCuts()
    {
        TestMessageBoxes boxes;
        CProgramSettings s;
        QVERIFY(s.SetParam(60, 3, QString()));
        QCOMPARE(param(60, "par_chr"), QString("NULL"));
        // Sixty letters are cut to fifty. The letter takes two bytes in UTF-8, so this also shows
        // that characters are counted, not bytes.
        QVERIFY(s.SetParam(60, 4, QString(60, QChar(u'ż'))));
        QCOMPARE(param(60), QString("4"));
        QCOMPARE(param(60, "par_chr"), QString(50, QChar(u'ż')));
        QVERIFY(s.SetParam(60, 4, QString()));
        QCOMPARE(param(60, "par_chr"), QString(""));
        QCOMPARE(boxes.count(), 0);
    }

    // Values the program does not take as they are: font size 11 is replaced by 10 in the object
    // and in the file, icon size 24 is replaced by 32 in the object while the file keeps 24, and
    // width 300 wraps to 44.
    void iniValues()
    {
        {
            // The inner block ends the life of this object, which writes the values to the file
            // before the profile path is set again.
            QSettings ini(m_ini, QSettings::IniFormat);
            ini.setValue("B/1", 11);
            ini.setValue("B/2", 24);
            ini.setValue("GridZosobEgz/0", 300); // kept in 8 bits
            ini.setValue("Archiwizacja/FastPath", "/srv/archiwum/");
        }
        VeyApp().SetProfilePath(m_ini);
        TestMessageBoxes boxes;
        CProgramSettings s;
        QVERIFY(s.Load());
        QCOMPARE(s.m_nFontSize, 10);
        QCOMPARE(iniValue("B/1"), QString("10"));
        QCOMPARE(s.m_nIconSize, 32);
        QCOMPARE(iniValue("B/2"), QString("24"));
        QCOMPARE(int(s.m_copiesGridWidths[0]), 300 % 256);
        QCOMPARE(s.m_strFastPath, QString("/srv/archiwum/"));

        // The temporary object is destroyed at the end of the statement, so the file is written
        // before the next line. Size 12, unlike 11, is kept.
        QSettings(m_ini, QSettings::IniFormat).setValue("B/1", 12);
        VeyApp().SetProfilePath(m_ini);
        CProgramSettings t;
        QVERIFY(t.Load());
        QCOMPARE(t.m_nFontSize, 12);

        // Returns 0 on success and adds the closing slash, so code that appends a file name can
        // rely on it.
        QCOMPARE(t.SetFastPath("/srv/inne"), 0);
        QCOMPARE(t.m_strFastPath, QString("/srv/inne/"));
        QCOMPARE(t.GetFastPath(), QString("/srv/inne/"));
        // The default folder exists already: logged as such, and stored.
        QDir().mkpath(VeyApp().m_workingFolder + "/ARCH");
        // An empty path stands for the default ARCH folder under the working folder.
        QCOMPARE(t.SetFastPath(QString()), 0);
        QCOMPARE(t.m_strFastPath, VeyApp().m_workingFolder + "/ARCH/");
        QVERIFY(logText().contains("Podany katalog archiwizacji tymczasowej (" + VeyApp().m_workingFolder + "/ARCH/) już istnieje!"));
    }
};

// Runs without a GUI application, so no widget may be created in these tests.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
