// The settings sheet and its pages, offscreen, against a real main database (and a readers repository
// for the school registration): what OK writes and how, the packed values, the checks that keep the
// sheet on a page, the ordered lists and the protected rows.
#include "db/AppContext.h"
#include "app/settings/CDictionaryItemDlg.h"
#include "app/settings/CParamArchiwizacja.h"
#include "app/settings/CParamEkranPage.h"
#include "app/settings/CParamFuncPage.h"
#include "app/settings/CParamHost.h"
#include "app/settings/CParamKsinw.h"
#include "app/settings/CParamOpac.h"
#include "app/settings/CParamOpac2.h"
#include "app/settings/CParamRodzajeKs.h"
#include "app/settings/CParamRodzajeUb.h"
#include "app/settings/CParamServerList.h"
#include "app/settings/CParamU1.h"
#include "app/settings/CParamU2.h"
#include "app/settings/CParametrySheet.h"
#include "db/CProgramSettings.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "app/settings/COrderedTable.h"
#include "app/settings/CSchoolRegistration.h"
#include "app/settings/CServerDlg.h"
#include "ui/CVEYCheckBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"
#include "app/settings/ParamPageRules.h"
#include "db/SharedSecret.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestDb.h"
#include "tests/support/LockWait.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/RowMeeting.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDateEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

enum PageIndex { Ekran, Func, U1, U2, Opac, Opac2, Ksinw, RodzajeKs, RodzajeUb, SposobyNab };

struct TestHost : CParamHost {
    int reloads = 0, starts = 0, stops = 0;
    TestHost()
    {
        reloadCirculationLists = [this] { ++reloads; };
        startCardReader = [this] { ++starts; };
        stopCardReader = [this] { ++stops; };
    }
};

QStringList ListTexts(const CVEYListCtrl* list)
{
    QStringList out;
    for (int r = 0; r < list->GetItemCount(); ++r)
        out << list->GetItemText(r, 0);
    return out;
}

int RowOf(const CVEYListCtrl* list, const QString& text)
{
    for (int r = 0; r < list->GetItemCount(); ++r)
        if (list->GetItemText(r, 0) == text)
            return r;
    return -1;
}

} // namespace

namespace {
// The school year a library made today starts in (September to August).
int SchoolYearNow()
{
    const QDate today = QDate::currentDate();
    return today.month() >= 9 ? today.year() : today.year() - 1;
}
} // namespace

class TestSheet : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;
    std::unique_ptr<CProgramSettings> m_settings;

    QString param(int id, const char* column = "par_int")
    {
        return m_db->scalar(QStringLiteral("SELECT coalesce(%1::text, 'NULL') FROM param WHERE par_id = %2")
                                .arg(QLatin1String(column), QString::number(id)));
    }

    // The settings command with the sheet driven by act; OK when ok, else Cancel. The sheet's result.
    int runSheet(TestHost& host, const std::function<void(CParametrySheet&)>& act, bool ok = true)
    {
        return CParametrySheet::RunSettingsCommand(host, nullptr, [&](CParametrySheet& sheet) {
            act(sheet);
            if (ok)
                sheet.accept();
            else
                sheet.reject();
            return sheet.result();
        });
    }

    CProgramSettings reload()
    {
        CProgramSettings s;
        if (!s.LoadFrom(&VeyApp().m_mainConnection))
            QTest::qFail("settings not read", __FILE__, __LINE__);
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        VeyApp().m_workingFolder = m_home.path() + "/Korfin/VEY Lumetra";
        QVERIFY(QDir().mkpath(VeyApp().m_workingFolder + "/LOG"));
        VeyApp().SetProfilePath(m_home.filePath("VEYLumetra.ini"));
    }

    void init()
    {
        VeyApp().m_repositoryFlag = 0;
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main, "sheet");
        QVERIFY(m_db->ok());
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        m_settings = std::make_unique<CProgramSettings>();
        TestMessageBoxes quiet;
        QVERIFY(m_settings->LoadFrom(&VeyApp().m_mainConnection));
        VeyApp().m_settings = m_settings.get();
    }

    void cleanup()
    {
        VeyApp().m_settings = nullptr;
        VeyApp().m_mainConnection.Close();
        VeyApp().m_repositoryConnection.Close();
        m_db.reset();
    }

    // The packed PARAM values 16 to 22 go through both web pages (filled, read back) and OK, and are
    // read back as they were set.
    void packedValuesRoundTrip_data()
    {
        QTest::addColumn<QList<int>>("w1");     // until, ready, next day
        QTest::addColumn<QList<int>>("w2");     // until, ready, next day, switch
        QTest::addColumn<QString>("closed");    // eight flags, flag 0 first
        QTest::addColumn<QList<int>>("limits"); // pupils, teachers, failed logins, lock minutes
        QTest::addColumn<QList<int>>("web");    // account, statements, return date, orders, minutes
        QTest::addColumn<QStringList>("rows");  // PARAM 16, 18, 19, 20, 22 as "int|chr"

        QTest::newRow("first rows") << QList<int>{12, 15, 0} << QList<int>{15, 18, 0, 0} << "00000011"
                                    << QList<int>{2, 2, 3, 30} << QList<int>{1, 1, 0, 0, 1}
                                    << QStringList{"3|1", "112150|00000011", "115180|0", "131074|", "196638|"};
        QTest::newRow("edges") << QList<int>{0, 0, 1} << QList<int>{23, 23, 1, 1} << "10000000"
                               << QList<int>{0, 20, 20, 600} << QList<int>{0, 0, 1, 1, 60}
                               << QStringList{"12|60", "100001|10000000", "123231|1", "1310720|", "1311320|"};
        QTest::newRow("every day closed") << QList<int>{9, 10, 0} << QList<int>{1, 2, 1, 0} << "01111111"
                                          << QList<int>{20, 0, 1, 1} << QList<int>{1, 0, 1, 0, 30}
                                          << QStringList{"5|30", "109100|01111111", "101021|0", "20|", "65537|"};
    }

    void packedValuesRoundTrip()
    {
        QFETCH(QList<int>, w1);
        QFETCH(QList<int>, w2);
        QFETCH(QString, closed);
        QFETCH(QList<int>, limits);
        QFETCH(QList<int>, web);
        QFETCH(QStringList, rows);
        CProgramSettings& s = *m_settings;
        s.m_nOrderUntilHour[0] = w1[0];
        s.m_nOrderReadyHour[0] = w1[1];
        s.m_nOrderNextDay[0] = w1[2];
        s.m_nOrderUntilHour[1] = w2[0];
        s.m_nOrderReadyHour[1] = w2[1];
        s.m_nOrderNextDay[1] = w2[2];
        s.m_bOrderWindow2 = w2[3];
        for (int d = 0; d < 8; ++d)
            s.m_bClosedDay[d] = closed[d] == '1';
        s.m_nWebOrderLimitStudents = limits[0];
        s.m_nWebOrderLimitTeachers = limits[1];
        s.m_nLockFailedLogins = limits[2];
        s.m_nLockMinutes = limits[3];
        s.m_bWebReaderAccount = web[0];
        s.m_bWebStatements = web[1];
        s.m_bWebReturnDate = web[2];
        s.m_bWebOrders = web[3];
        s.m_nReaderSessionMinutes = web[4];

        TestHost host;
        TestMessageBoxes boxes;
        const int result = runSheet(host, [&](CParametrySheet& sheet) {
            QVERIFY(sheet.SetActivePage(Opac));
            QVERIFY(sheet.SetActivePage(Opac2));
            // The second window's fields are shown exactly when its switch is on; hidden ones are stored.
            QCOMPARE(sheet.m_opac2->m_until2->isVisibleTo(sheet.m_opac2), w2[3] == 1);
            QCOMPARE(sheet.m_opac2->m_until2->text(), QString::number(w2[0]));
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(boxes.texts(), QStringList());

        const int ids[] = {16, 18, 19, 20, 22};
        // A row left as it was keeps its empty text as it was stored (NULL or empty).
        for (int i = 0; i < 5; ++i)
            QCOMPARE(param(ids[i]) + "|" + param(ids[i], "par_chr").replace("NULL", ""), rows[i]);

        CProgramSettings back = reload();
        QCOMPARE(back.m_nOrderUntilHour[0], w1[0]);
        QCOMPARE(back.m_nOrderReadyHour[0], w1[1]);
        QCOMPARE(back.m_nOrderNextDay[0], w1[2]);
        QCOMPARE(back.m_nOrderUntilHour[1], w2[0]);
        QCOMPARE(back.m_nOrderReadyHour[1], w2[1]);
        QCOMPARE(back.m_nOrderNextDay[1], w2[2]);
        QCOMPARE(back.m_bOrderWindow2, w2[3]);
        for (int d = 0; d < 8; ++d)
            QCOMPARE(back.m_bClosedDay[d], int(closed[d] == '1'));
        QCOMPARE(back.m_nWebOrderLimitStudents, limits[0]);
        QCOMPARE(back.m_nWebOrderLimitTeachers, limits[1]);
        QCOMPARE(back.m_nLockFailedLogins, limits[2]);
        QCOMPARE(back.m_nLockMinutes, limits[3]);
        QCOMPARE(back.m_bWebReaderAccount, web[0]);
        QCOMPARE(back.m_bWebStatements, web[1]);
        QCOMPARE(back.m_bWebReturnDate, web[2]);
        QCOMPARE(back.m_bWebOrders, web[3]);
        QCOMPARE(back.m_nReaderSessionMinutes, web[4]);
    }

    // PARAM 17 from the two check lists: only the fourteen items' bits and 0x80000, and only when the
    // page was opened.
    void webMask_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("visit"); // 0 not opened, 1 opened, 2 all unticked, 3 all ticked
        QTest::addColumn<int>("expected");
        QTest::newRow("all unticked") << 1044984 << 2 << 0x80000;
        QTest::newRow("all ticked") << 0 << 3 << 0xFF9F8;
        QTest::newRow("unknown bit dropped") << (0xFF1F8 | 0x4) << 1 << 0xFF1F8;
        QTest::newRow("page never opened") << (0xFF1F8 | 0x4) << 0 << (0xFF1F8 | 0x4);
    }

    void webMask()
    {
        QFETCH(int, stored);
        QFETCH(int, visit);
        QFETCH(int, expected);
        m_settings->m_nWebDocTypes = stored;
        TestHost host;
        runSheet(host, [&](CParametrySheet& sheet) {
            if (!visit)
                return;
            sheet.SetActivePage(Opac);
            for (QListWidget* list : {sheet.m_opac->m_docTypes, sheet.m_opac->m_indexes})
                for (int i = 0; i < list->count() && visit > 1; ++i)
                    list->item(i)->setCheckState(visit == 3 ? Qt::Checked : Qt::Unchecked);
        });
        QCOMPARE(param(17), QString::number(expected));
    }

    // OK saves, in one transaction, only the rows the sheet changed; a row the database refuses is
    // reported once, nothing is stored, the sheet stays open and the settings in force keep their values.
    void okWritesWhatChangedOrNothing()
    {
        QVERIFY(m_db->exec("CREATE TABLE param_log (par_id integer, tx bigint);"
                           "CREATE FUNCTION log_param() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF NEW.par_id = 2 AND NEW.par_int = 99 THEN RAISE EXCEPTION 'refused'; END IF; "
                           "INSERT INTO param_log VALUES (NEW.par_id, txid_current()); RETURN NEW; END $$;"
                           "CREATE TRIGGER log_param BEFORE INSERT OR UPDATE ON param FOR EACH ROW "
                           "EXECUTE FUNCTION log_param()"));
        TestHost host;
        TestMessageBoxes boxes;
        int rounds = 0;
        QCOMPARE(runSheet(host,
                          [&](CParametrySheet& sheet) {
                              ++rounds;
                              sheet.SetActivePage(U1);
                              sheet.m_u1->m_editStudents->setText("21");
                              sheet.m_u1->m_editTeachers->setText("99");
                          }),
                 int(QDialog::Rejected)); // the sheet stayed open
        QCOMPARE(rounds, 1);
        QCOMPARE(boxes.texts(), QStringList{"Błąd aktualizacji parametru"});
        QCOMPARE(param(1), QString("14"));
        QCOMPARE(param(2), QString("30"));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM param_log"), QString("0"));
        QCOMPARE(m_settings->m_nLoanDaysStudents, 14);
        QCOMPARE(m_settings->m_nLoanDaysTeachers, 30);
        QVERIFY(!VeyApp().m_mainConnection.InTransaction());

        boxes.clear();
        QCOMPARE(runSheet(host,
                          [&](CParametrySheet& sheet) {
                              sheet.SetActivePage(U1);
                              sheet.m_u1->m_editStudents->setText("21");
                              sheet.m_u1->m_editTeachers->setText("40");
                          }),
                 int(QDialog::Accepted));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(m_db->scalar("SELECT string_agg(par_id::text, ',' ORDER BY par_id) FROM param_log"), QString("1,2"));
        QCOMPARE(m_db->scalar("SELECT count(DISTINCT tx) FROM param_log"), QString("1"));
        QCOMPARE(param(1), QString("21"));
        QCOMPARE(param(21, "par_chr"), QString("111001"));
        QCOMPARE(m_settings->m_nLoanDaysTeachers, 40);
        QCOMPARE(host.reloads, 2);
    }

    // Another workstation changes settings while this one's sheet is open: OK writes only what this
    // sheet changed; a setting both changed is not written over the other's value but named, and the
    // sheet opens again on what this user typed there, with this user's other changes; its next OK writes
    // them knowingly. "held" has the other
    // workstation still writing (its row locked) when OK is pressed: the save waits for it and then
    // finds its value.
    void otherWorkstationMeanwhile_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("students"); // what this sheet types ("" leaves it)
        QTest::newRow("other rows") << false << "";
        QTest::newRow("same row") << false << "30";
        QTest::newRow("same row, held over OK") << true << "30";
    }

    void otherWorkstationMeanwhile()
    {
        QFETCH(bool, held);
        QFETCH(QString, students);
        // Opened on the stored values, not on those of the start.
        QVERIFY(m_db->exec("UPDATE param SET par_int = 45 WHERE par_id = 2"));
        const QString other = "UPDATE param SET par_int = 21 WHERE par_id = 1;"
                              "UPDATE param SET par_chr = '011101' WHERE par_id = 21;"
                              "UPDATE param SET par_int = 131077 WHERE par_id = 20";
        CSQLConnection workstation;
        workstation.SetDSN(m_db->connectionString());
        QVERIFY(workstation.Open());
        std::thread committer;
        bool seenWaiting = false;
        TestHost host;
        TestMessageBoxes boxes;
        int rounds = 0;
        const int result = runSheet(host, [&](CParametrySheet& sheet) {
            if (++rounds == 2) {
                // Opened again: what this user typed where both changed, and this user's other changes.
                QCOMPARE(sheet.m_u1->m_nStudents, 30);
                QCOMPARE(sheet.m_u1->m_nTeachers, 50);
                QCOMPARE(sheet.m_ekran->m_nFontSize, 12);
                return;
            }
            QCOMPARE(sheet.m_u1->m_nTeachers, 45);
            if (held) {
                QVERIFY(workstation.BeginTrans() && Sql::Exec(&workstation, other));
                const QString pid = LockWait::BackendPid(VeyApp().m_mainConnection);
                committer = std::thread([&, pid] {
                    seenWaiting = LockWait::AllWaiting({pid});
                    (void)workstation.CommitTrans();
                });
            } else {
                QVERIFY(Sql::Exec(&workstation, other));
            }
            sheet.m_ekran->m_fontCombo->setCurrentIndex(2);
            sheet.SetActivePage(U1);
            sheet.m_u1->m_editTeachers->setText("50");
            if (!students.isEmpty())
                sheet.m_u1->m_editStudents->setText(students);
        });
        if (committer.joinable())
            committer.join();
        QCOMPARE(seenWaiting, held);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(param(1), students.isEmpty() ? QString("21") : students);
        QCOMPARE(param(2), QString("50"));
        QCOMPARE(param(21, "par_chr"), QString("011101"));
        QCOMPARE(param(20), QString("131077"));
        QCOMPARE(m_settings->m_nLoanDaysStudents, students.isEmpty() ? 21 : students.toInt());
        QCOMPARE(m_settings->m_nFontSize, 12);
        if (students.isEmpty()) {
            QCOMPARE(rounds, 1);
            QCOMPARE(boxes.texts(), QStringList());
        } else {
            QCOMPARE(rounds, 2);
            QCOMPARE(boxes.texts(), QStringList{CProgramSettings::kStoredElsewhere.arg("Okres wypożyczenia dla uczniów")});
        }
    }

    // Cancel drops the value fields but keeps what acts at once; a refused close of the windows ends
    // the command before anything.
    void cancelAndRefusal()
    {
        TestHost host;
        TestMessageBoxes boxes;
        const int result = runSheet(
            host,
            [&](CParametrySheet& sheet) {
                sheet.SetActivePage(U1);
                sheet.m_u1->m_editStudents->setText("20");
                QVERIFY(sheet.SetActivePage(Func));
                QCOMPARE(sheet.m_u1->m_nStudents, 20);
                sheet.m_func->m_check[5]->click(); // "Pozwolenie na modyfikację opisów w katalogu"
            },
            false);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(param(1), QString("14"));
        QCOMPARE(m_settings->m_nLoanDaysStudents, 14);
        QCOMPARE(m_settings->m_nCatalogOption[5], 0); // in force for the run
        QCOMPARE(param(21, "par_chr"), QString("111001"));
        QCOMPARE(host.reloads, 1);
        QVERIFY(m_settings->AppFont());

        // OK now stores the option changed before.
        runSheet(host, [](CParametrySheet&) {});
        QCOMPARE(param(21, "par_chr"), QString("111000"));

        host.closeAllDocuments = [](const QString& question) {
            return question != QString("Wszystkie okna zostaną zamknięte.\n\nCzy kontynuować ?");
        };
        bool shown = false;
        QCOMPARE(CParametrySheet::RunSettingsCommand(host, nullptr, [&](CParametrySheet&) { shown = true; return 1; }),
                 -1);
        QVERIFY(!shown);
        QCOMPARE(host.reloads, 2);
        QCOMPARE(boxes.count(), 0);
    }

    // This workstation saves a loan period, another one changes it later: the next sheet here opens on
    // the other's value and its OK finds no change made meanwhile; the value comes into force here.
    void savedHereChangedThereReachesHere()
    {
        TestHost host;
        TestMessageBoxes boxes;
        QCOMPARE(runSheet(host,
                          [&](CParametrySheet& sheet) {
                              sheet.SetActivePage(U1);
                              sheet.m_u1->m_editSetBooks->setText("10");
                          }),
                 int(QDialog::Accepted));
        QCOMPARE(param(3), QString("10"));
        QVERIFY(m_db->exec("UPDATE param SET par_int = 12 WHERE par_id = 3"));
        QCOMPARE(runSheet(host, [&](CParametrySheet& sheet) { QCOMPARE(sheet.m_u1->m_nSetBooks, 12); }), int(QDialog::Accepted));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(param(3), QString("12"));
        QCOMPARE(m_settings->m_nLoanDaysSetBooks, 12);
    }

    // The date of the last synchronisation is not on the sheet: another workstation's synchronisation
    // (after this one's own) neither stops OK nor is named.
    void syncDateIsNotOnTheSheet()
    {
        VeyApp().m_repositoryFlag = 1;
        // This workstation's synchronisation stored its date and took it into the settings in force.
        QVERIFY(m_db->exec("UPDATE param SET par_chr = '2026-12-05' WHERE par_id = 43"));
        m_settings->m_strRepoSyncDate = "2026-12-05";
        TestHost host;
        TestMessageBoxes boxes;
        QCOMPARE(runSheet(host,
                          [&](CParametrySheet& sheet) {
                              QVERIFY(m_db->exec("UPDATE param SET par_chr = '2026-12-07' WHERE par_id = 43"));
                              sheet.SetActivePage(U1);
                              sheet.m_u1->m_editStudents->setText("21");
                          }),
                 int(QDialog::Accepted));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(param(1), QString("21"));
        QCOMPARE(param(43, "par_chr"), QString("2026-12-07"));
    }

    // Cancel puts nothing another workstation stored into force here: not a loan period, and not the card
    // reader's mode, which this workstation's card thread runs on. OK then does.
    void cancelChangesNothingInForce()
    {
        QVERIFY(m_db->exec("UPDATE param SET par_int = 2 WHERE par_id = 40"));
        {
            TestMessageBoxes quiet;
            QVERIFY(m_settings->LoadFrom(&VeyApp().m_mainConnection));
        }
        QVERIFY(m_db->exec("UPDATE param SET par_int = 1 WHERE par_id = 40; UPDATE param SET par_int = 20 WHERE par_id = 1"));
        TestHost host;
        TestMessageBoxes boxes;
        QCOMPARE(runSheet(
                     host,
                     [&](CParametrySheet& sheet) {
                         QCOMPARE(sheet.m_ekran->m_cardReader->GetCheck(), 1);
                         QCOMPARE(sheet.m_u1->m_nStudents, 20);
                     },
                     false),
                 int(QDialog::Rejected));
        QCOMPARE(m_settings->m_nCardReader, 2);
        QCOMPARE(m_settings->m_nLoanDaysStudents, 14);
        QCOMPARE(host.starts + host.stops, 0);
        QCOMPARE(runSheet(host, [](CParametrySheet&) {}), int(QDialog::Accepted));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(m_settings->m_nCardReader, 1);
        QCOMPARE(m_settings->m_nLoanDaysStudents, 20);
        QCOMPARE(param(40), QString("1"));
    }

    // Loan periods: 1 to 365 days; a bad value keeps the sheet on the page and OK does not close it.
    void loanPeriods_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("366") << "366" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("365") << "365" << true;
        QTest::newRow("1") << "1" << true;
    }

    void loanPeriods()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        TestHost host;
        TestMessageBoxes boxes;
        const int result = runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(U1);
            sheet.m_u1->m_editTextbooks->setText(typed);
            QCOMPARE(sheet.SetActivePage(Ekran), accepted);
            QCOMPARE(sheet.GetActiveIndex(), accepted ? int(Ekran) : int(U1));
        });
        QCOMPARE(result, int(accepted ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(param(23), accepted ? typed : QString("60"));
        QCOMPARE(boxes.count(), 0);
    }

    // The school-year dates: the rule, and the page with its message, its stored term III and its layout.
    void schoolYear_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<bool>("accepted");
        const QStringList terms{"2024-09-01", "2025-02-01", "2020-01-01", "2025-06-20"};
        QTest::newRow("two terms, term III ignored") << 0 << terms << true;
        QTest::newRow("two terms, end before term II")
            << 0 << QStringList{"2024-09-01", "2025-02-01", "2025-03-01", "2025-01-20"} << false;
        QTest::newRow("three trimesters") << 1 << QStringList{"2024-09-01", "2024-12-01", "2025-03-01", "2025-06-20"}
                                          << true;
        QTest::newRow("three trimesters, term III = term II")
            << 1 << QStringList{"2024-09-01", "2025-02-01", "2025-02-01", "2025-06-20"} << false;
        QTest::newRow("no scheme") << -1 << terms << false;
    }

    void schoolYear()
    {
        QFETCH(int, scheme);
        QFETCH(QStringList, dates);
        QFETCH(bool, accepted);
        QCOMPARE(ParamRules::SchoolYearDatesAccepted(scheme, dates[0], dates[1], dates[2], dates[3]), accepted);
        if (scheme < 0)
            return;

        TestHost host;
        TestMessageBoxes boxes;
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(U2);
            CParamU2* p = sheet.m_u2;
            p->m_scheme->setCurrentIndex(scheme);
            QDateEdit* pickers[] = {p->m_start, p->m_term2, p->m_term3, p->m_end};
            for (int i = 0; i < 4; ++i)
                pickers[i]->setDate(QDate::fromString(dates[i], Qt::ISODate));
            QCOMPARE(sheet.SetActivePage(U1), accepted);
        });
        // Refused when the page is left and again when OK is pressed on it.
        const QStringList refused{"Niepoprawny zakres dat.", "Niepoprawny zakres dat."};
        QCOMPARE(boxes.texts(), accepted ? QStringList() : refused);
        if (accepted) {
            QCOMPARE(param(5), QString::number(scheme));
            QCOMPARE(param(8), QString(dates[1]).remove('-'));
            QCOMPARE(param(9), QString(scheme == 0 ? dates[1] : dates[2]).remove('-'));
        } else {
            QCOMPARE(param(7), QString::number(SchoolYearNow()) + "0901");
        }
    }

    void schoolYearLayout()
    {
        TestHost host;
        TestMessageBoxes boxes;
        m_settings->m_nSchoolYearScheme = 1;
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(U2);
            CParamU2* p = sheet.m_u2;
            const QRect term3Label = p->m_term3Label->geometry(), term3 = p->m_term3->geometry();
            const QRect endLabel = p->m_endLabel->geometry(), end = p->m_end->geometry();
            const QRect type = p->m_schoolType->geometry();
            QVERIFY(p->m_term3->isVisibleTo(p));
            p->m_scheme->setCurrentIndex(0);
            QVERIFY(!p->m_term3->isVisibleTo(p) && !p->m_term3Label->isVisibleTo(p));
            QCOMPARE(p->m_endLabel->geometry(), term3Label);
            QCOMPARE(p->m_end->geometry(), term3);
            QCOMPARE(p->m_schoolType->geometry(), QRect(QPoint(type.left(), end.top()), type.size()));
            p->m_scheme->setCurrentIndex(1);
            QCOMPARE(p->m_endLabel->geometry(), endLabel);
            QCOMPARE(p->m_schoolType->geometry(), type);
            // Without the readers repository the school's name never appears.
            QVERIFY(!p->m_name->isVisibleTo(p) && !p->m_save->isVisibleTo(p));
        });
        m_settings->m_nSchoolYearScheme = 7;
        runSheet(host, [&](CParametrySheet& sheet) { sheet.SetActivePage(U2); }, false);
        QCOMPARE(boxes.texts(), QStringList{"Page 2 1 LB_ERR"});
    }

    // On a screen with room for them (this program runs on a screen 1600 pixels wide), every page's tab
    // is in sight and whole as the sheet opens, the last one, "Archiwizacja", too: the bar scrolls none.
    void everyTabInSight()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.width() >= 1600, qPrintable(QString::number(screen.width())));
        TestHost host;
        TestMessageBoxes boxes;
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QTabBar* bar = sheet.m_tabs;
            QCOMPARE(bar->tabText(bar->count() - 1), QString("Archiwizacja"));
            for (int i = 0; i < bar->count(); ++i)
                QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
            QCOMPARE(LayoutCheck::Faults(&sheet, sheet.windowTitle(), LayoutCheck::CutTexts | LayoutCheck::Titles),
                     QStringList());
            sheet.hide();
        }, false);
    }

    // The ordered list: a step exchanges the rows in the list and their numbers in the table.
    void orderedListSwap()
    {
        TestHost host;
        TestMessageBoxes boxes;
        auto numbers = [&] {
            return m_db->scalar("SELECT string_agg(rub_tekst || '=' || rub_num, ',' ORDER BY rub_id) FROM rodz_ub");
        };
        const QString before = numbers();
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(RodzajeUb);
            CParamRodzajeUb* p = sheet.m_rodzajeUb;
            const QStringList order = ListTexts(p->m_list);
            QCOMPARE(order, (QStringList{"Zagubienie", "Zaczytanie", "Przekazanie"}));

            p->m_spinDown->click(); // nothing selected
            QCOMPARE(boxes.texts(), QStringList{"Nie wybrano rodzaju ubytku"});

            p->m_list->SelectItem(0);
            p->m_spinUp->click(); // the first row cannot go up
            QCOMPARE(ListTexts(p->m_list), order);
            QCOMPARE(numbers(), before);

            p->m_spinDown->click();
            QCOMPARE(ListTexts(p->m_list), (QStringList{"Zaczytanie", "Zagubienie", "Przekazanie"}));
            QCOMPARE(p->m_list->GetSelectedItem(), 1);
            QCOMPARE(p->SelectedId(), m_db->scalar("SELECT rub_id FROM rodz_ub WHERE rub_tekst = 'Zagubienie'").toInt());
            QCOMPARE(m_db->scalar("SELECT string_agg(rub_tekst, ',' ORDER BY rub_num) FROM rodz_ub"),
                     QString("Zaczytanie,Zagubienie,Przekazanie"));
            p->Fill(); // the table agrees with the list
            QCOMPARE(ListTexts(p->m_list), (QStringList{"Zaczytanie", "Zagubienie", "Przekazanie"}));

            p->m_list->SelectItem(0);
            p->m_spinDown->click();
            QCOMPARE(numbers(), before);
            p->m_list->SelectItem(2);
            p->m_spinDown->click(); // the last row cannot go down
            QCOMPARE(numbers(), before);
        });
    }

    // Two workstations move rows of one list at the same moment, both having read the list before either
    // wrote: each number stays once, and a move is made only while its two rows are still next to each other
    // (a one-step move never becomes a jump); the second of two same moves, or of two moves sharing a row,
    // fails (its list is read again).
    void orderedListSwapsAtOnce_data()
    {
        QTest::addColumn<bool>("sameMove");
        QTest::newRow("neighbouring moves") << false;
        QTest::newRow("the same move") << true;
    }
    void orderedListSwapsAtOnce()
    {
        QFETCH(bool, sameMove);
        const auto id = [&](const char* text) {
            return m_db->scalar(QString("SELECT rub_id FROM rodz_ub WHERE rub_tekst = '%1'").arg(text)).toInt();
        };
        // The list as both read it: Zagubienie, Zaczytanie, Przekazanie.
        const int a = id("Zagubienie"), b = id("Zaczytanie"), c = id("Przekazanie");
        QVERIFY(a < b && b < c);
        const QList<QPair<int, int>> moves{{a, b}, sameMove ? qMakePair(a, b) : qMakePair(b, c)};
        // The first workstation has the held row first once it is let go.
        const RowMeeting::Outcome o = RowMeeting::RunInTurn(
            m_db->connectionString(), QString("SELECT rub_id FROM rodz_ub WHERE rub_id = %1 FOR UPDATE").arg(b),
            [&](CSQLConnection& workstation, int n) {
                return COrderedTable(COrderedTable::WithdrawalKinds, &workstation).SwapNumbers(moves[n].first, moves[n].second)
                           ? 1
                           : 0;
            });
        QVERIFY(o.met);
        // The first moved Zagubienie down; the second's Przekazanie (one step up from under Zaczytanie) is no
        // longer next to Zaczytanie: it stays, rather than jump to the top.
        QCOMPARE(o.succeeded, 1);
        QCOMPARE(m_db->scalar("SELECT count(DISTINCT rub_num) || '/' || count(*) FROM rodz_ub"), QString("3/3"));
        QCOMPARE(m_db->scalar("SELECT string_agg(rub_tekst, ',' ORDER BY rub_num) FROM rodz_ub"),
                 QString("Zaczytanie,Zagubienie,Przekazanie"));
    }

    // The main inventory book and the set-books kind are protected whatever their case; rows in use are
    // refused; others are deleted without a question.
    void protections()
    {
        QVERIFY(m_db->exec("UPDATE ksiega_inw SET ksinw_nazwa = 'GŁÓWNA' WHERE ksinw_nazwa = 'Główna';"
                           "UPDATE rodz_ks SET rks_tekst = 'lektury' WHERE rks_tekst = 'Lektury';"
                           "INSERT INTO ksiega_inw (ksinw_wyr_lit, ksinw_nazwa) VALUES ('B', 'Z egzemplarzem'), "
                           "('C', 'Pusta');"
                           "INSERT INTO rodz_ks (rks_tekst) VALUES ('Nieużywany');"
                           "INSERT INTO opis (opis_id, opis_rks_id, opis_typ) VALUES (9001, "
                           "(SELECT rks_id FROM rodz_ks WHERE rks_tekst = 'Podręczniki'), 11);"
                           "INSERT INTO zasob (zas_opis_id, zas_ksinw_id, zas_nri, zas_status) VALUES (9001, "
                           "(SELECT ksinw_id FROM ksiega_inw WHERE ksinw_nazwa = 'Z egzemplarzem'), 1, 1)"));
        TestHost host;
        TestMessageBoxes boxes;
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(Ksinw);
            CParamKsinw* books = sheet.m_ksinw;
            QCOMPARE(books->m_list->columnCount(), 4);
            books->m_delete->click();
            books->m_list->SelectItem(RowOf(books->m_list, "GŁÓWNA"));
            books->m_delete->click();
            books->m_list->SelectItem(RowOf(books->m_list, "Z egzemplarzem"));
            books->m_delete->click();
            books->m_list->SelectItem(RowOf(books->m_list, "Pusta"));
            books->m_delete->click();
            QCOMPARE(ListTexts(books->m_list), (QStringList{"GŁÓWNA", "Z egzemplarzem"}));
            QCOMPARE(boxes.texts(), (QStringList{"Nie wybrano księgi inwentarzowej",
                                                 "Głównej księgi inwentarzowej nie można usunąć.",
                                                 "Księga inwentarzowa ma egzemplarze - nie można usunąć"}));
            boxes.clear();

            sheet.SetActivePage(RodzajeKs);
            CParamRodzajeKs* kinds = sheet.m_rodzajeKs;
            int dialogs = 0;
            kinds->m_runItemDialog = [&](int kind, bool isNew, int, const QString& text) {
                ++dialogs;
                return kind == 1 && !isNew && text == "Podręczniki";
            };
            kinds->m_list->SelectItem(RowOf(kinds->m_list, "lektury"));
            kinds->m_edit->click();
            kinds->m_delete->click();
            QCOMPARE(dialogs, 0);
            kinds->m_list->SelectItem(RowOf(kinds->m_list, "Podręczniki"));
            kinds->m_edit->click();
            QCOMPARE(dialogs, 1);
            kinds->m_list->SelectItem(RowOf(kinds->m_list, "Podręczniki"));
            kinds->m_delete->click();
            kinds->m_list->SelectItem(RowOf(kinds->m_list, "Nieużywany"));
            kinds->m_delete->click();
            QCOMPARE(ListTexts(kinds->m_list), (QStringList{"lektury", "Podręczniki"}));
            QCOMPARE(boxes.texts(), (QStringList{"Tego rodzaju książki nie można zmodyfikować",
                                                 "Tego rodzaju książki nie można usunąć",
                                                 "Ten rodzaj książki jest używany - nie można go usunąć"}));
        });
        QCOMPARE(m_db->scalar("SELECT count(*) FROM ksiega_inw"), QString("2"));
    }

    // An inventory book that a stocktaking names stays, and the page says why; a delete the server refuses
    // for another reason is told with the server's reason. Neither is left unsaid.
    void refusedDeleteOfAnInventoryBookIsTold()
    {
        QVERIFY(m_db->exec("INSERT INTO ksiega_inw (ksinw_wyr_lit, ksinw_nazwa) VALUES ('S', 'Ze skontrum'), ('Z', 'Zablokowana');"
                           "INSERT INTO holdingcheck (id, number, startdate, status) VALUES (71, 1, '2026-01-01', 1);"
                           "INSERT INTO holdingcheckentry (holdingcheckid, inventorybookid, inventorynumber, documenttype, status) "
                           "SELECT 71, ksinw_id, 4, 11, 1 FROM ksiega_inw WHERE ksinw_nazwa = 'Ze skontrum';"
                           "CREATE FUNCTION test_refuse_delete() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN IF OLD.ksinw_nazwa = 'Zablokowana' THEN RAISE EXCEPTION 'odmowa serwera'; END IF; "
                           "RETURN OLD; END$$;"
                           "CREATE TRIGGER test_refuse_delete BEFORE DELETE ON ksiega_inw FOR EACH ROW "
                           "EXECUTE FUNCTION test_refuse_delete()"));
        TestHost host;
        TestMessageBoxes boxes;
        QStringList listed;
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(Ksinw);
            CParamKsinw* books = sheet.m_ksinw;
            books->m_list->SelectItem(RowOf(books->m_list, "Ze skontrum"));
            books->m_delete->click();
            books->m_list->SelectItem(RowOf(books->m_list, "Zablokowana"));
            books->m_delete->click();
            listed = ListTexts(books->m_list);
        });
        const QString left = m_db->scalar("SELECT string_agg(ksinw_nazwa, ',' ORDER BY ksinw_nazwa) FROM ksiega_inw "
                                          "WHERE ksinw_nazwa IN ('Ze skontrum', 'Zablokowana')");
        QCOMPARE(left, QString("Zablokowana,Ze skontrum"));
        QVERIFY(listed.contains("Ze skontrum") && listed.contains("Zablokowana"));
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.texts().value(0), QString("Księgę inwentarzową wymienia skontrum - nie można usunąć"));
        QVERIFY2(boxes.texts().value(1).startsWith("Nie udało się usunąć księgi inwentarzowej.\n") &&
                     boxes.texts().value(1).contains("odmowa serwera"),
                 qPrintable(boxes.texts().value(1)));
    }

    // The item dialog writes at once; a write the database refuses is reported and the dialog stays.
    void dictionaryItemDialog()
    {
        TestMessageBoxes boxes;
        CDictionaryItemDlg add(&VeyApp().m_mainConnection);
        add.m_nKind = 1;
        add.m_nMode = 1;
        add.show();
        QCOMPARE(add.windowTitle(), QString("Nowy rodzaj książki"));
        const QString fifty = QString(49, 'k') + "ż";
        add.m_edit->setText(fifty);
        add.accept();
        QCOMPARE(add.result(), int(QDialog::Accepted));
        QCOMPARE(m_db->scalar("SELECT rks_num FROM rodz_ks WHERE rks_tekst = '" + fifty + "'"), QString("3"));

        CDictionaryItemDlg again(&VeyApp().m_mainConnection);
        again.m_nKind = 1;
        again.m_nMode = 1;
        again.show();
        again.m_edit->setText("LEKTURY"); // the dictionary has it already
        again.accept();
        QVERIFY(again.isVisible());
        QCOMPARE(again.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Błąd zapisu do bazy danych."));

        CDictionaryItemDlg way(&VeyApp().m_mainConnection);
        way.m_nKind = 0;
        way.m_nMode = 0;
        way.m_nId = m_db->scalar("SELECT spn_id FROM spos_nab WHERE spn_tekst = 'Dar'").toInt();
        way.m_strText = "Dar";
        way.show();
        QCOMPARE(way.windowTitle(), QString("Modyfikacja sposobu nabycia"));
        QCOMPARE(way.m_label->text(), QString("Spos. nab.:"));
        QCOMPARE(way.m_edit->maxLength(), 20);
        way.m_edit->setText("");
        QVERIFY(way.Save());
        QCOMPARE(m_db->scalar("SELECT count(*) FROM spos_nab WHERE spn_tekst = ''"), QString("1"));

        // The entry deleted at another workstation while the dialog is open: the save says so, and writes
        // nothing.
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        QVERIFY(Sql::Exec(&other, QString("DELETE FROM spos_nab WHERE spn_id = %1").arg(way.m_nId)));
        boxes.clear();
        way.m_edit->setText("Wymiana");
        way.accept();
        QCOMPARE(way.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.texts(), QStringList{"Ten wpis został w międzyczasie usunięty na innym stanowisku."});
        QCOMPARE(m_db->scalar("SELECT count(*) FROM spos_nab WHERE spn_tekst = 'Wymiana'"), QString("0"));
    }

    // The card-reader switch acts at once: a reader mode 2 shows ticked, a click switches it off and
    // stops the thread, the next one switches it on and starts a thread.
    void cardReaderSwitch()
    {
        m_settings->m_nCardReader = 2;
        TestHost host;
        runSheet(
            host,
            [&](CParametrySheet& sheet) {
                CParamEkranPage* p = sheet.m_ekran;
                QCOMPARE(p->m_cardReader->GetCheck(), 1);
                p->m_cardReader->click();
                QCOMPARE(m_settings->m_nCardReader, 0);
                QCOMPARE(p->m_cardReader->GetCheck(), 0);
                QCOMPARE(host.stops, 1);
                p->m_cardReader->click();
                QCOMPARE(m_settings->m_nCardReader, 1);
                QCOMPARE(host.starts, 1);
                p->m_fontCombo->setCurrentIndex(2);
            },
            false);
        QCOMPARE(param(40), QString("0")); // not stored without OK
        runSheet(host, [&](CParametrySheet& sheet) { sheet.m_ekran->m_fontCombo->setCurrentIndex(0); });
        QCOMPARE(param(40), QString("1"));
        QCOMPARE(m_settings->m_nFontSize, 8);
        QCOMPARE(VeyApp().GetProfileInt("B", "1", 0), 8);
    }

    // The server list: only with "Z3950", deletion after the question, and passwords stored protected.
    void servers()
    {
        TestHost host;
        TestMessageBoxes boxes;
        runSheet(host, [&](CParametrySheet& sheet) {
            QCOMPARE(sheet.GetPageCount(), 11);
            QCOMPARE(sheet.GetPage(10)->Caption(), QString("Archiwizacja"));
        });
        m_settings->m_bZ3950 = 1;

        CServerDlg dlg(&VeyApp().m_mainConnection);
        dlg.show();
        dlg.m_name->setText("Trzeci");
        dlg.m_address->setText("z3950.example.org");
        dlg.m_port->setText("210");
        dlg.m_database->setText("katalog");
        dlg.m_password->setText("tajne'hasło");
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const QString stored = m_db->scalar("SELECT srv_pass FROM server WHERE srv_nazwa = 'Trzeci'");
        QVERIFY(SharedSecret::IsProtected(stored));
        QVERIFY(!stored.contains("tajne"));
        QCOMPARE(m_db->scalar("SELECT srv_charset || ' ' || srv_num FROM server WHERE srv_nazwa = 'Trzeci'"),
                 QString("ISO-6937-2 3"));
        CServerDlg edit(&VeyApp().m_mainConnection);
        edit.m_nServerId = m_db->scalar("SELECT srv_id FROM server WHERE srv_nazwa = 'Trzeci'").toInt();
        edit.show();
        QCOMPARE(edit.m_password->text(), QString("tajne'hasło"));
        QCOMPARE(edit.m_password->echoMode(), QLineEdit::Password);
        QVERIFY(edit.m_name->isReadOnly());

        // A password found in clear text is written back protected; the first server keeps its address.
        QVERIFY(m_db->exec("UPDATE server SET srv_pass = 'jawne' WHERE srv_id = 1"));
        CServerDlg first(&VeyApp().m_mainConnection);
        first.m_nServerId = 1;
        first.show();
        QVERIFY(first.m_address->isReadOnly() && first.m_port->isReadOnly() && first.m_database->isReadOnly());
        QCOMPARE(first.m_password->text(), QString("jawne"));
        first.accept();
        QString clear;
        QVERIFY(SharedSecret::Unprotect(&VeyApp().m_mainConnection,
                                        m_db->scalar("SELECT srv_pass FROM server WHERE srv_id = 1"), clear));
        QCOMPARE(clear, QString("jawne"));
        QVERIFY(SharedSecret::IsProtected(m_db->scalar("SELECT srv_pass FROM server WHERE srv_id = 1")));

        runSheet(host, [&](CParametrySheet& sheet) {
            QCOMPARE(sheet.GetPageCount(), 12);
            QCOMPARE(sheet.GetPage(10)->Caption(), QString("Lista serwerów"));
            sheet.SetActivePage(10);
            CParamServerList* p = sheet.m_serverList;
            QCOMPARE(ListTexts(p->m_list), (QStringList{"Biblioteka Narodowa", "ORPEG", "Trzeci"}));
            p->m_list->SelectItem(1);
            p->m_test->click();
            boxes.queueAnswer(Vey::IDNO);
            p->m_delete->click();
            QCOMPARE(p->m_list->GetItemCount(), 3);
            boxes.queueAnswer(Vey::IDYES);
            p->m_delete->click();
            QCOMPARE(ListTexts(p->m_list), (QStringList{"Biblioteka Narodowa", "Trzeci"}));
        });
        QCOMPARE(boxes.texts(), (QStringList{"Testowanie połączenia z zerwerem: ORPEG",
                                             "Czy usunąć informacje o serwerze: ORPEG",
                                             "Czy usunąć informacje o serwerze: ORPEG"}));
        QCOMPARE(boxes.shown()[1].flags, unsigned(Vey::MB_YESNO | Vey::MB_ICONQUESTION));
    }

    // A server's dialog is open at two workstations; each changes another field and saves: both changes
    // stay. A server deleted meanwhile is told as such.
    void serverSavedAtTwoWorkstations()
    {
        const int id = m_db->scalar("SELECT srv_id FROM server WHERE srv_nazwa = 'ORPEG'").toInt();
        QVERIFY(id > 1);
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        TestMessageBoxes boxes;
        CServerDlg here(&VeyApp().m_mainConnection), there(&other);
        here.m_nServerId = there.m_nServerId = id;
        here.show();
        there.show();
        there.m_user->setText("biblioteka");
        there.accept();
        QCOMPARE(there.result(), int(QDialog::Accepted));
        here.m_port->setText("2100");
        here.accept();
        QCOMPARE(here.result(), int(QDialog::Accepted));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(m_db->scalar(QString("SELECT srv_port || '|' || srv_user FROM server WHERE srv_id = %1").arg(id)),
                 QString("2100|biblioteka"));
        CServerDlg gone(&VeyApp().m_mainConnection);
        gone.m_nServerId = id;
        gone.show();
        QVERIFY(Sql::Exec(&other, QString("DELETE FROM server WHERE srv_id = %1").arg(id)));
        gone.m_database->setText("inna");
        gone.accept();
        QCOMPARE(gone.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.texts(), QStringList{"Błąd zapisu do bazy danych.\n\nSerwer został w międzyczasie usunięty na "
                                            "innym stanowisku."});
    }

    // The server's dialog cannot read the stored values (its reads give up waiting for another session's
    // lock): it says so, and its save writes nothing, so another workstation's address stays.
    void serverNotReadIsNotSaved()
    {
        const int id = m_db->scalar("SELECT srv_id FROM server WHERE srv_nazwa = 'ORPEG'").toInt();
        QVERIFY(id > 1);
        const QString address = m_db->scalar(QString("SELECT srv_adres FROM server WHERE srv_id = %1").arg(id));
        TestMessageBoxes boxes;
        CServerDlg dlg(&VeyApp().m_mainConnection);
        dlg.m_nServerId = id;
        {
            LockWait::Holder holder(m_db->name(), "server");
            QVERIFY(holder.ok());
            QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection, 200));
            dlg.show();
            QVERIFY(Sql::Exec(&VeyApp().m_mainConnection, "SET lock_timeout = 0"));
        }
        QVERIFY(!boxes.texts().isEmpty());
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać danych serwera."), qPrintable(boxes.texts().first()));
        boxes.clear();
        QVERIFY(m_db->exec(QString("UPDATE server SET srv_adres = 'inny.example.org' WHERE srv_id = %1").arg(id)));
        dlg.m_address->setText("moj.example.org");
        dlg.m_port->setText("2100");
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.texts(), QStringList{"Nie udało się odczytać danych serwera: zmian nie zapisano. Otwórz okno serwera "
                                            "ponownie."});
        QCOMPARE(m_db->scalar(QString("SELECT srv_adres FROM server WHERE srv_id = %1").arg(id)), QString("inny.example.org"));
        QVERIFY(address != "inny.example.org");
    }

    // Two workstations of one library register the school at the same moment under one name: they take
    // turns, the second finds the school the first registered (and keeps it), and the repository holds one
    // school. Another library registering the same name meanwhile is told the name is taken.
    void schoolRegisteredAtTwoWorkstations()
    {
        TestDb::Fresh repo(TestDb::Kind::Repository, "sheet_twice");
        QVERIFY(repo.ok());
        const QString name = "Szkoła Podstawowa nr 1";
        QVERIFY(m_db->exec("INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (43, 0, ''), (44, 0, '') ON CONFLICT (PAR_ID) "
                           "DO NOTHING"));
        std::atomic<int> registered{0}, renamed{0};
        TestMessageBoxes boxes;
        const RowMeeting::Outcome o = RowMeeting::RunOn(
            m_db->connectionString(), "SELECT par_id FROM param WHERE par_id = 44 FOR UPDATE",
            [&](CSQLConnection& workstation, int) {
                CSQLConnection repository;
                repository.SetDSN(repo.connectionString());
                CProgramSettings settings;
                CSchoolRegistration registration(settings, workstation, repository, {});
                const CSchoolRegistration::Result r = registration.Register(name);
                if (r == CSchoolRegistration::Registered)
                    ++registered;
                else if (r == CSchoolRegistration::Renamed)
                    ++renamed;
                repository.Close();
                return r == CSchoolRegistration::Registered || r == CSchoolRegistration::Renamed ? 1 : 0;
            });
        // What the librarians see first: no message, one school registered and the other workstation on it.
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(registered.load(), 1);
        QCOMPARE(renamed.load(), 1);
        QCOMPARE(o.succeeded, 2);
        const QString school = repo.scalar("SELECT id FROM uszkola");
        QCOMPARE(repo.scalar("SELECT count(*) FROM uszkola"), QString("1"));
        QCOMPARE(param(44) + "|" + param(44, "par_chr"), school + "|" + name);
        QVERIFY(o.met);

        // Another library: the name is taken while its registration waits for the repository's key.
        TestDb::Fresh otherLibrary(TestDb::Kind::Main, "sheet_other");
        QVERIFY(otherLibrary.ok());
        CSchoolRegistration::Result r = CSchoolRegistration::Failed;
        QVERIFY(ChangedWhileWaiting(repo.connectionString(),
                                    "INSERT INTO uSzkola (nazwa, datam) VALUES ('Gimnazjum', '2026-12-16')",
                                    [&](CSQLConnection* repository) {
                                        CSQLConnection main;
                                        main.SetDSN(otherLibrary.connectionString());
                                        CProgramSettings settings;
                                        if (main.Open())
                                            r = CSchoolRegistration(settings, main, *repository, [] { return true; })
                                                    .Register("Gimnazjum");
                                        main.Close();
                                    }));
        QCOMPARE(r, CSchoolRegistration::NameTaken);
        QCOMPARE(boxes.texts(), QStringList{"Taka nazwa szkoły już istnieje, proszę wpisać inną."});
        QCOMPARE(otherLibrary.scalar("SELECT coalesce(par_int, 0) FROM param WHERE par_id = 44"), QString("0"));
    }

    // "&Zapisz" registers the school in a real readers repository, once per name.
    void schoolRegistration()
    {
        TestDb::Fresh repo(TestDb::Kind::Repository, "sheet_repo");
        QVERIFY(repo.ok());
        VeyApp().m_repositoryConnection.Close();
        VeyApp().m_repositoryConnection.SetDSN(repo.connectionString());
        VeyApp().m_repositoryFlag = 1;
        TestHost host;
        TestMessageBoxes boxes;
        const QString name = "Szkoła im. O'Hary";
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(U2);
            CParamU2* p = sheet.m_u2;
            QVERIFY(p->m_name->isVisibleTo(p) && p->m_save->isVisibleTo(p));
            QCOMPARE(p->m_name->maxLength(), 50);
            p->m_name->setText("   ");
            p->m_save->click();
            p->m_name->setText("  " + name + " ");
            p->m_save->click();
            QVERIFY(!p->m_save->isEnabled());
            p->m_name->setText(name.toUpper());
            QVERIFY(p->m_save->isEnabled());
            p->m_save->click();
        });
        QCOMPARE(boxes.texts(), (QStringList{"Proszę wpisać nazwę szkoły.",
                                             "Taka nazwa szkoły już istnieje, proszę wpisać inną."}));
        const QString id = repo.scalar("SELECT id FROM uszkola WHERE nazwa = 'Szkoła im. O''Hary'");
        QVERIFY(id.toInt() > 0);
        QCOMPARE(repo.scalar("SELECT count(*) FROM ustatsyntetyk WHERE idszkola = " + id), QString("12"));
        QCOMPARE(repo.scalar("SELECT count(*) FROM ustatilosc WHERE idszkola = " + id), QString("3"));
        QCOMPARE(param(44) + "|" + param(44, "par_chr"), id + "|" + name);
        QCOMPARE(param(43, "par_chr"), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(m_settings->m_nRepoSchoolId, id.toInt());
        QCOMPARE(m_settings->m_strRepoSchoolName, name);
    }

    // A school registered before is renamed: a name holding "%1" and an apostrophe is stored as typed; a
    // name the repository refuses is reported and leaves the name as it was.
    void schoolRename()
    {
        TestDb::Fresh repo(TestDb::Kind::Repository, "sheet_rename");
        QVERIFY(repo.ok());
        CSQLConnection& repository = VeyApp().m_repositoryConnection;
        repository.Close();
        repository.SetDSN(repo.connectionString());
        CSchoolRegistration registration(*m_settings, VeyApp().m_mainConnection, repository, {});
        TestMessageBoxes boxes;
        QCOMPARE(registration.Register("Szkoła Podstawowa"), CSchoolRegistration::Registered);
        const int id = m_settings->m_nRepoSchoolId;
        QVERIFY(id > 0);

        const QString name = "Szkoła 100%1 im. O'Neilla %2";
        QCOMPARE(registration.Register(name), CSchoolRegistration::Renamed);
        QCOMPARE(repo.scalar(QString("SELECT nazwa FROM uszkola WHERE id = %1").arg(id)), name);
        QCOMPARE(repo.scalar("SELECT count(*) FROM uszkola"), QString("1"));
        QCOMPARE(param(44) + "|" + param(44, "par_chr"), QString::number(id) + "|" + name);
        QCOMPARE(m_settings->m_strRepoSchoolName, name);
        QVERIFY(boxes.texts().isEmpty());

        const QString tooLong(60, QLatin1Char('x'));
        QCOMPARE(registration.Register(tooLong), CSchoolRegistration::Failed);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Błąd zapisu w centralnej bazie."), qPrintable(boxes.texts().first()));
        QVERIFY(boxes.shown().first().flags & Vey::MB_ICONERROR);
        QCOMPARE(repo.scalar(QString("SELECT nazwa FROM uszkola WHERE id = %1").arg(id)), name);
        QCOMPARE(param(44, "par_chr"), name);
        QCOMPARE(m_settings->m_strRepoSchoolName, name);
        QCOMPARE(m_settings->m_nRepoSchoolId, id);

        // The school this library is registered as cannot be read (PARAM held by another session): no
        // new school is registered in its place.
        boxes.clear();
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        LockWait::Holder holder(m_db->name(), "PARAM");
        QVERIFY(holder.ok());
        QCOMPARE(registration.Register("Szkoła nowa"), CSchoolRegistration::Failed);
        holder.Release();
        QCOMPARE(repo.scalar("SELECT count(*) || '|' || max(nazwa) FROM uszkola"), "1|" + name);
        QCOMPARE(param(44), QString::number(id));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać szkoły zapisanej w bazie biblioteki."),
                 qPrintable(boxes.texts().first()));
    }

    // The archive page: the size of the copies, and the restore permission that only OK gives, once.
    void archive()
    {
        QTemporaryDir folder;
        QCOMPARE(ParamRules::ArchiveSizeText(folder.path()),
                 QString("W podanej lokalizacji nie ma plików kopii archiwalnych."));
        QFile small(folder.filePath("a.bkc"));
        QVERIFY(small.open(QIODevice::WriteOnly) && small.write(QByteArray(4096, 'x')) == 4096);
        small.close();
        QFile other(folder.filePath("b.zip"));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.resize(qint64(5) << 30));
        other.close();
        QCOMPARE(ParamRules::ArchiveSizeText(folder.path()),
                 QString("Aktualnie kopie archiwalne zajmują mniej niż 1 MB miejsca na dysku."));
        for (const char* file : {"c.bkc", "d.BKC", "e.bkc"}) {
            QFile big(folder.filePath(file));
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 30));
        }
        QCOMPARE(ParamRules::ArchiveSizeText(folder.path()),
                 QString("Aktualnie kopie archiwalne zajmują 3072 MB miejsca na dysku."));

        TestHost host;
        const int last = 10;
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(last);
            sheet.m_archiwizacja->m_restore->click();
        }, false);
        QCOMPARE(m_settings->m_bRestoreAllowed, 0);
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(last);
            QCOMPARE(sheet.m_archiwizacja->m_folder->text(), m_settings->m_strFastPath);
            sheet.m_archiwizacja->m_restore->click();
        });
        QCOMPARE(m_settings->m_bRestoreAllowed, 1);
        runSheet(host, [&](CParametrySheet& sheet) {
            sheet.SetActivePage(last);
            QCOMPARE(sheet.m_archiwizacja->m_restore->GetCheck(), 0);
        });
        QCOMPARE(m_settings->m_bRestoreAllowed, 0);
    }
};

QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
