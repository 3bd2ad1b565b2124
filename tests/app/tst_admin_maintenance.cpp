// The maintenance jobs on a real main database with a few descriptions: the database rebuild, the index
// update, the description update, the heading initialisation, the consistency check through amcheck, and
// the bank's card-catalogue descriptions. An interrupted rebuild or index update leaves the index as it
// was.
#include "app/admin/AdminCommands.h"
#include "db/AppContext.h"
#include "app/admin/CBankCards.h"
#include "db/CDatabaseCheck.h"
#include "app/admin/CDatabaseInitJob.h"
#include "app/admin/CDatabaseRebuildDlg.h"
#include "app/admin/CDatabaseRebuildJob.h"
#include "app/admin/CDatabaseUpdateJob.h"
#include "app/admin/CIndexRebuildJob.h"
#include "app/admin/DescriptionLinks.h"
#include "backup/UpgradeWorkLeft.h"
#include "catalog/CatalogTransaction.h"
#include "app/startup/CVEY2000App.h"
#include "db/CProgramSettings.h"
#include "db/DatabaseOwner.h"
#include "db/SqlStatement.h"
#include "db/WorkstationLock.h"
#include "catalog/Opis.h"
#include "circulation/COpenReaderMarks.h"
#include "tests/support/JobRun.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Every index link with its entry's text, in a fixed order: equal snapshots mean an equal index.
const char* const kIndexSnapshot =
    "SELECT concat_ws(' | ',"
    " (SELECT string_agg(k.KTYT_TEKST || '>' || w.WST_OPIS_ID, ';' ORDER BY 1) FROM WYST_TYT w JOIN KAT_TYTUL k ON k.KTYT_ID = w.WST_KTYT_ID),"
    " (SELECT string_agg(k.KUKD_TEKST || '>' || w.WST_OPIS_ID, ';' ORDER BY 1) FROM WYST_UKD w JOIN KAT_UKD k ON k.KUKD_ID = w.WST_KUKD_ID),"
    " (SELECT string_agg(k.SER_TEKST || '>' || w.WST_OPIS_ID, ';' ORDER BY 1) FROM WYST_SER w JOIN SERIA k ON k.SER_ID = w.WST_SER_ID),"
    " (SELECT string_agg(k.HOS_TEKST || '>' || w.WST_OPIS_ID, ';' ORDER BY 1) FROM WYST_HOS w JOIN HASLA_OS k ON k.HOS_ID = w.WST_HOS_ID),"
    " (SELECT string_agg(k.SKL_TEKST || '>' || w.WST_OPIS_ID, ';' ORDER BY 1) FROM WYST_SKL w JOIN SLOWA_KL k ON k.SKL_ID = w.WST_SKL_ID))";

} // namespace

class TestAdminMaintenance : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;
    QList<int> m_ids;

    CSQLConnection* Conn() { return &m_db->connection(); }
    QString Scalar(const QString& sql) { return m_db->scalar(sql); }
    QString Index() { return Scalar(QString::fromLatin1(kIndexSnapshot)); }
    QString LogText()
    {
        QFile f(m_home.path() + "/Korfin/VEY Lumetra/LOG/vey.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The links of one description in all five indexes, and its stored row.
    QString DescriptionState(int id)
    {
        return Scalar(QString("SELECT (SELECT count(*) FROM WYST_TYT WHERE WST_OPIS_ID = %1) || '/' || "
                              "(SELECT count(*) FROM WYST_UKD WHERE WST_OPIS_ID = %1) || '/' || "
                              "(SELECT count(*) FROM WYST_SER WHERE WST_OPIS_ID = %1) || '/' || "
                              "(SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1) || '/' || "
                              "(SELECT count(*) FROM WYST_SKL WHERE WST_OPIS_ID = %1) || '|' || "
                              "(SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1)")
                          .arg(id));
    }

    // The rows of the texts kept beside the links that differ from the pairs of the lists' views.
    QString KeptTextsDiffer()
    {
        QStringList pairs;
        for (const char* kind : {"a", "t", "s", "p", "u"})
            pairs << QString("SELECT '%1'::\"char\", a.id, b.id2, lower(a.txt::text) FROM o_%1 a JOIN o_%1r b ON b.id = a.id").arg(kind);
        const QString views = pairs.join(" UNION ALL ");
        const QString kept = "SELECT SZK_RODZAJ, SZK_KLUCZ, SZK_OPIS_ID, SZK_TEKST FROM WYST_SZUK";
        return Scalar("SELECT count(*) FROM ((" + kept + " EXCEPT ALL (" + views + ")) UNION ALL ((" + views + ") EXCEPT ALL " + kept +
                      ")) d");
    }
    // A kept text that no link gives, which only a rewrite of the whole table takes away.
    bool AddStrayKeptText() { return m_db->exec(QString("INSERT INTO WYST_SZUK VALUES ('t', 999999, %1, 'zbłąkany')").arg(m_ids[0])); }

    int Save(int major, int level, const QString& title, const QStringList& authors, const QStringList& subjects,
             const QString& series = QString(), const QString& ukd = QString())
    {
        Opis o;
        o.SetNewType(major, level, Conn());
        o.title = title;
        o.authors = authors;
        o.subjects = subjects;
        o.ukd = ukd;
        if (!series.isEmpty())
            o.series.Add({-1, series, "", ""});
        if (!o.SaveQuiet())
            return -1;
        return o.GetId();
    }

    // The database rebuild or the index update run to its end; what went wrong, or nothing.
    QString RebuildOrUpdate(bool rebuild)
    {
        if (rebuild) {
            CDatabaseRebuildJob job(Conn(), true, true, true, true);
            if (!job.CountRows())
                return "rebuild: no rows counted";
            if (RunJob(job) != int(CDatabaseRebuildJob::Done) || !job.FailedDescriptions().isEmpty())
                return "rebuild: " + job.Error() + " " + job.FailedDescriptions().join(", ");
        } else {
            CIndexRebuildJob job(Conn());
            if (job.CountDescriptions() <= 0)
                return "index update: no descriptions counted";
            if (RunJob(job) != int(CIndexRebuildJob::Done) || !job.FailedDescriptions().isEmpty())
                return "index update: " + job.Error() + " " + job.FailedDescriptions().join(", ");
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        VeyApp().m_schemaVersion = 227;
    }

    void init()
    {
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        m_ids.clear();
        m_ids << Save(1, 0, "Pan Tadeusz", {"Mickiewicz, Adam"}, {"Poezja polska"}, "Biblioteka Narodowa", "821.162.1");
        const int gap = Save(1, 0, "Usunięty", {"Nikt, Ktoś"}, {});
        m_ids << Save(1, 0, "Dziady", {"Mickiewicz, Adam", "Kowalski, Jan"}, {"Dramat polski", "Romantyzm - Polska"},
                      "Biblioteka Narodowa");
        m_ids << Save(2, 0, "Mazurki", {"Chopin, Fryderyk"}, {"Muzyka fortepianowa"}, QString(), "78");
        for (int id : m_ids)
            QVERIFY(id > 0);
        // A gap in the identifiers: the passes visit the rows that exist.
        QVERIFY(m_db->exec(QString("DELETE FROM WYST_TYT WHERE WST_OPIS_ID = %1; DELETE FROM WYST_HOS WHERE WST_OPIS_ID = %1;"
                                   "DELETE FROM OPIS WHERE OPIS_ID = %1").arg(gap)));
    }
    void cleanup() { m_db.reset(); }

    void rebuildMendsADamagedIndex()
    {
        const QString healthy = Index();
        QVERIFY(healthy.contains("Mickiewicz, Adam>"));
        // Damage: the links of one description lost, a heading with a leading quotation mark, a periodical
        // issue without a number, and a description whose only copy is withdrawn.
        QVERIFY(m_db->exec(QString("DELETE FROM WYST_HOS WHERE WST_OPIS_ID = %1; DELETE FROM WYST_SKL WHERE WST_OPIS_ID = %1")
                               .arg(m_ids[1])));
        QVERIFY(m_db->exec("INSERT INTO SLOWA_KL (SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
                           "VALUES ('T', '', '\"Cytat\" w tytule %1', '100000000', 0, 0)"));
        const int periodical = Save(7, 0, "Przekrój", {}, {"Czasopisma"});
        QVERIFY(periodical > 0);
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI) VALUES (1, %1, 7);"
                                   "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI) VALUES (1, %1, NULL)").arg(periodical)));
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_STATUS) "
                                   "VALUES (0, %1, 1, 1, 1)").arg(m_ids[2])));
        QVERIFY(Index() != healthy);
        QVERIFY(AddStrayKeptText());

        CDatabaseRebuildJob job(Conn(), true, true, true, true);
        QVERIFY(job.CountRows());
        QCOMPARE(job.RowCount(CDatabaseRebuildJob::Descriptions), 4);
        QList<int> lastDone(4, 0);
        job.m_onRow = [&](int pass, int done) { lastDone[pass] = done; };
        QCOMPARE(RunJob(job), int(CDatabaseRebuildJob::Done));
        QCOMPARE(lastDone[CDatabaseRebuildJob::Descriptions], 4);
        QCOMPARE(lastDone[CDatabaseRebuildJob::PeriodicalCopies], 1); // only the issue without a number

        const QString rebuilt = Index();
        // The damaged description is linked again; the withdrawn one keeps no links at all.
        QVERIFY2(rebuilt.contains("Kowalski, Jan>" + QString::number(m_ids[1])), qPrintable(rebuilt));
        QVERIFY(rebuilt.contains("Dramat polski>" + QString::number(m_ids[1])));
        QVERIFY2(!rebuilt.contains(">" + QString::number(m_ids[2]) + ";") && !rebuilt.contains(">" + QString::number(m_ids[2]) + " ")
                     && !rebuilt.endsWith(">" + QString::number(m_ids[2])),
                 qPrintable(rebuilt));
        QVERIFY(job.FailedDescriptions().isEmpty());
        QCOMPARE(Scalar("SELECT SKL_DODAT || '|' || SKL_TEKST || '|' || SKL_KATAL FROM SLOWA_KL WHERE SKL_TEKST LIKE 'Cytat%'"),
                 QString("\"|Cytat\" w tytule %1|F"));
        QCOMPARE(Scalar(QString("SELECT string_agg(COALESCE(ZAS_NRI::text, 'NULL'), ',' ORDER BY ZAS_ID) FROM ZASOB "
                                "WHERE ZAS_OPIS_ID = %1").arg(periodical)),
                 QString("7,8"));
        QCOMPARE(Scalar("SELECT HOS_KATAL || HOS_ICON FROM HASLA_OS WHERE HOS_TEKST = 'Mickiewicz, Adam'"), QString("T3"));
        QVERIFY(!job.DuplicateNumbers());
        // The texts kept beside the links are written again whole at the run's end, and kept by the
        // triggers again after it.
        QCOMPARE(KeptTextsDiffer(), QString("0"));
        QVERIFY(Save(1, 0, "Lalka", {"Prus, Bolesław"}, {"Powieść polska"}) > 0);
        QCOMPARE(KeptTextsDiffer(), QString("0"));
        QCOMPARE(Scalar("SELECT count(*) FROM WYST_SZUK WHERE SZK_TEKST = 'lalka'"), QString("1"));
    }

    void interruptedRebuildLeavesTheIndex()
    {
        QVERIFY(m_db->exec(QString("DELETE FROM WYST_SER WHERE WST_OPIS_ID = %1").arg(m_ids[1])));
        const QString before = Index();
        const QString heading = Scalar("SELECT string_agg(HOS_KATAL || HOS_ICON, ',' ORDER BY HOS_ID) FROM HASLA_OS");
        CDatabaseRebuildJob job(Conn(), true, true, true, true);
        QVERIFY(job.CountRows());
        // Stopped in the middle of the descriptions, after the links were emptied.
        job.m_onRow = [&](int pass, int done) {
            if (pass == CDatabaseRebuildJob::Descriptions && done == 1)
                job.Cancel();
        };
        QVERIFY(AddStrayKeptText());
        const QString keptBefore = Scalar("SELECT string_agg(SZK_RODZAJ || SZK_KLUCZ || '>' || SZK_OPIS_ID || SZK_TEKST, ',' "
                                          "ORDER BY SZK_RODZAJ, SZK_KLUCZ, SZK_OPIS_ID, SZK_TEKST) FROM WYST_SZUK");
        QCOMPARE(RunJob(job), int(CDatabaseRebuildJob::Cancelled));
        QCOMPARE(Index(), before);
        QCOMPARE(Scalar("SELECT string_agg(SZK_RODZAJ || SZK_KLUCZ || '>' || SZK_OPIS_ID || SZK_TEKST, ',' "
                        "ORDER BY SZK_RODZAJ, SZK_KLUCZ, SZK_OPIS_ID, SZK_TEKST) FROM WYST_SZUK"),
                 keptBefore);
        // The connection's next transaction keeps the texts by the triggers again.
        QVERIFY(m_db->exec("DELETE FROM WYST_SZUK WHERE SZK_KLUCZ = 999999"));
        QVERIFY(Sql::Exec(Conn(), QString("DELETE FROM WYST_UKD WHERE WST_OPIS_ID = %1").arg(m_ids[2])));
        QCOMPARE(KeptTextsDiffer(), QString("0"));
        QCOMPARE(Scalar("SELECT string_agg(HOS_KATAL || HOS_ICON, ',' ORDER BY HOS_ID) FROM HASLA_OS"), heading);

        // The link is back once a rebuild runs to its end.
        CDatabaseRebuildJob again(Conn(), true, true, true, true);
        QVERIFY(again.CountRows());
        QCOMPARE(RunJob(again), int(CDatabaseRebuildJob::Done));
        QVERIFY(Index().contains("Biblioteka Narodowa>" + QString::number(m_ids[1])));
    }

    // A description whose save fails half-way in the rebuild keeps nothing of it (not half its links)
    // and keeps the links it had, with their rows and flags; its id and the reason go to vey.log, and the
    // run commits the other descriptions.
    void rebuildTakesBackAFailedDescription()
    {
        const int failing = m_ids[0];
        QVERIFY(m_db->exec(QString("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                   "IF NEW.WST_OPIS_ID = %1 THEN RAISE EXCEPTION 'refused by test'; END IF; RETURN NEW; END $$;"
                                   "CREATE TRIGGER refuse BEFORE INSERT ON WYST_UKD FOR EACH ROW EXECUTE FUNCTION refuse();")
                               .arg(failing)));
        const QString kept = DescriptionState(failing);
        QVERIFY2(kept.startsWith("1/1/1/1/1|"), qPrintable(kept));
        // An old index held its subject link twice: the description taken back keeps it once.
        QVERIFY(m_db->exec(QString("DROP INDEX IX_OPISSKL_ID; INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) "
                                   "SELECT WST_SKL_ID, WST_OPIS_ID FROM WYST_SKL WHERE WST_OPIS_ID = %1").arg(failing)));
        QVERIFY(DescriptionState(failing).startsWith("1/1/1/1/2|"));
        const char* const flags = "SELECT (SELECT KUKD_TYP_DOK FROM KAT_UKD WHERE KUKD_TEKST = '821.162.1') || '|' || "
                                  "(SELECT SKL_KATAL || SKL_TYP_DOK FROM SLOWA_KL WHERE SKL_TEKST = 'Poezja polska')";
        const QString flagsBefore = Scalar(flags);
        CDatabaseRebuildJob job(Conn(), true, true, true, true);
        QVERIFY(job.CountRows());
        QCOMPARE(RunJob(job), int(CDatabaseRebuildJob::Done));
        QCOMPARE(job.FailedIds(), QList<int>{failing});
        QCOMPARE(job.FailedDescriptions().size(), 1);
        QVERIFY2(job.FailedDescriptions().first().startsWith(QString::number(failing) + " ("), qPrintable(job.FailedDescriptions().first()));
        const QString log = LogText();
        QVERIFY2(log.contains(QString("Opis o id = %1 nie został zapisany ponownie: ").arg(failing)), qPrintable(log));
        QVERIFY(log.contains("refused by test"));
        // The title links come before the failing classification link: the links it had are back.
        QCOMPARE(DescriptionState(failing), kept);
        QVERIFY(Index().contains("821.162.1>" + QString::number(failing)));
        QCOMPARE(Scalar(flags), flagsBefore);
        QVERIFY(DescriptionState(m_ids[1]).startsWith("1/0/1/2/2|"));
        QVERIFY(DescriptionState(m_ids[2]).startsWith("1/1/0/1/1|"));
        // The library keeps it as left undone, for the next update and start-up to tell, until a run saves
        // it again: one that is cancelled changes nothing of that, one that saves it clears it.
        const auto left = [&] {
            UpgradeWorkLeft::Left l;
            return UpgradeWorkLeft::Read(Conn(), false, l) ? l.descriptions : QList<int>{-1};
        };
        QCOMPARE(left(), QList<int>{failing});
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON WYST_UKD"));
        {
            CDatabaseRebuildJob cancelled(Conn(), true, true, true, true);
            QVERIFY(cancelled.CountRows());
            cancelled.m_onRow = [&](int pass, int done) {
                if (pass == CDatabaseRebuildJob::Descriptions && done == 1)
                    cancelled.Cancel();
            };
            QCOMPARE(RunJob(cancelled), int(CDatabaseRebuildJob::Cancelled));
        }
        QCOMPARE(left(), QList<int>{failing});
        CDatabaseRebuildJob again(Conn(), true, true, true, true);
        QVERIFY(again.CountRows());
        QCOMPARE(RunJob(again), int(CDatabaseRebuildJob::Done));
        QCOMPARE(left(), QList<int>());
    }

    // A statement of the index update that fails after the description was saved again is not taken
    // for success: the description is taken back and named, the others are committed.
    void indexUpdateReportsAFailedStatement()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = "Pan Tadeusz, wydanie drugie";
        o.variantTitle = "Tadeusz";
        QVERIFY(o.SaveQuiet());
        const int id = o.GetId();
        // The statement that points the description at its variant title again is refused.
        QVERIFY(m_db->exec(QString("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                   "IF NEW.OPIS_ID = %1 AND current_query() ILIKE '%UPDATE OPIS SET OPIS_TYTUL_ODMIENNY_ID = %' THEN "
                                   "RAISE EXCEPTION 'refused by test'; END IF; RETURN NEW; END $$;"
                                   "CREATE TRIGGER refuse BEFORE UPDATE ON OPIS FOR EACH ROW EXECUTE FUNCTION refuse();")
                               .arg(id)));
        const QString kept = DescriptionState(id);
        QVERIFY2(kept.startsWith("2/0/0/0/0|"), qPrintable(kept));
        CIndexRebuildJob job(Conn());
        QCOMPARE(job.CountDescriptions(), 4);
        QVERIFY2(RunJob(job) == int(CIndexRebuildJob::Done), qPrintable(job.Error()));
        QCOMPARE(job.FailedIds(), QList<int>{id});
        QCOMPARE(job.FailedDescriptions().size(), 1);
        QVERIFY(job.FailedDescriptions().first().startsWith(QString::number(id) + " ("));
        QVERIFY(LogText().contains(QString("Opis o id = %1 nie został zapisany ponownie: ").arg(id)));
        // Taken back, it keeps the links it had.
        QCOMPARE(DescriptionState(id), kept);
        QVERIFY(Index().contains("Pan Tadeusz>" + QString::number(m_ids[0])));
    }

    // A heading row or a periodical issue whose statement fails in its pass of the rebuild is taken back
    // alone and written to vey.log with its id; the pass goes on and the run commits the rest.
    void rebuildTakesBackAFailedRow_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("refused"); // the rows whose update the trigger refuses
        QTest::addColumn<QString>("row");     // the id of that row
        QTest::newRow("subject heading") << "SLOWA_KL" << "NEW.SKL_TEKST = 'Dramat polski' AND current_query() ILIKE '%SKL_DODAT =%'"
                                         << "SELECT SKL_ID FROM SLOWA_KL WHERE SKL_TEKST = 'Dramat polski'";
        QTest::newRow("personal heading") << "HASLA_OS" << "NEW.HOS_TEKST = 'Kowalski, Jan' AND current_query() ILIKE '%HOS_DODAT =%'"
                                          << "SELECT HOS_ID FROM HASLA_OS WHERE HOS_TEKST = 'Kowalski, Jan'";
        QTest::newRow("periodical issue") << "ZASOB" << "NEW.ZAS_NRI IS NOT NULL AND OLD.ZAS_NRI IS NULL"
                                          << "SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI IS NULL";
    }
    void rebuildTakesBackAFailedRow()
    {
        QFETCH(QString, table);
        QFETCH(QString, refused);
        QFETCH(QString, row);
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI) VALUES (1, %1, NULL)").arg(m_ids[0])));
        const QString id = Scalar(row);
        QVERIFY(!id.isEmpty());
        const QString healthy = Index();
        QVERIFY(m_db->exec(QString("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                   "IF %1 THEN RAISE EXCEPTION 'refused by test'; END IF; RETURN NEW; END $$;"
                                   "CREATE TRIGGER refuse BEFORE UPDATE ON %2 FOR EACH ROW EXECUTE FUNCTION refuse();")
                               .arg(refused, table)));
        CDatabaseRebuildJob job(Conn(), true, true, true, true);
        QVERIFY(job.CountRows());
        QVERIFY2(RunJob(job) == int(CDatabaseRebuildJob::Done), qPrintable(job.Error()));
        QCOMPARE(job.FailedRows(), 1);
        QCOMPARE(job.FailedDescriptions(), QStringList());
        const QString log = LogText();
        QVERIFY2(log.contains(QString("Przebudowa bazy: %1 id = %2: ").arg(table, id)) && log.contains("refused by test"), qPrintable(log));
        QCOMPARE(Index(), healthy);
        // The issue refused its number keeps none; otherwise it got one.
        QCOMPARE(Scalar("SELECT count(*) FROM ZASOB WHERE ZAS_NRI IS NULL"), QString(table == "ZASOB" ? "1" : "0"));
    }

    // A part of a run is kept only when all of its work is: a save inside it that was rolled back (it
    // takes no savepoint of its own there) takes back the whole part, even when the part's work goes on
    // and reports success. A part whose saves all went through is kept.
    void partWithARolledBackSaveIsTakenBack_data()
    {
        QTest::addColumn<bool>("saveRolledBack");
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("rows");
        QTest::newRow("save rolled back") << true << int(DescriptionLinks::TakenBack) << "";
        QTest::newRow("every save kept") << false << int(DescriptionLinks::Kept) << "1,2";
    }
    void partWithARolledBackSaveIsTakenBack()
    {
        QFETCH(bool, saveRolledBack);
        QFETCH(int, part);
        QFETCH(QString, rows);
        QVERIFY(m_db->exec("CREATE TABLE zz_part (x int)"));
        QString failure;
        const DescriptionLinks::Part outcome = DescriptionLinks::RunPart(Conn(), [&](QString&) {
            if (!Sql::Exec(Conn(), "INSERT INTO zz_part VALUES (1)"))
                return -1;
            CatalogTransaction save(Conn());
            if (!save.Begin() || !Sql::Exec(Conn(), "INSERT INTO zz_part VALUES (2)"))
                return -1;
            if (saveRolledBack ? !save.Rollback() : !save.Commit())
                return -1;
            return 1;
        }, failure);
        QCOMPARE(int(outcome), part);
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(Scalar("SELECT coalesce(string_agg(x::text, ',' ORDER BY x), '') FROM zz_part"), rows);
    }

    // The rebuild and the index update take one savepoint of their own for each description (the saves
    // inside it take none), not one for every statement: each is a subtransaction of the run's one
    // transaction, which every later statement of the run pays for. Counted as the transaction numbers
    // the descriptions' rows and links were written under (each subtransaction that writes has one).
    void rebuildsTakeNoSavepointPerStatement_data()
    {
        QTest::addColumn<bool>("indexUpdate");
        QTest::newRow("database rebuild") << false;
        QTest::newRow("index update") << true;
    }
    void rebuildsTakeNoSavepointPerStatement()
    {
        QFETCH(bool, indexUpdate);
        if (indexUpdate) {
            CIndexRebuildJob job(Conn());
            QCOMPARE(job.CountDescriptions(), 3);
            QCOMPARE(RunJob(job), int(CIndexRebuildJob::Done));
        } else {
            CDatabaseRebuildJob job(Conn(), true, true, true, true);
            QVERIFY(job.CountRows());
            QCOMPARE(RunJob(job), int(CDatabaseRebuildJob::Done));
        }
        QStringList rows;
        for (const char* table : {"OPIS", "WYST_TYT", "WYST_UKD", "WYST_SER", "WYST_HOS", "WYST_SKL"})
            rows << QString("SELECT xmin::text AS x FROM %1").arg(table);
        const QString links = Scalar("SELECT count(*) FROM (" + rows.mid(1).join(" UNION ALL ") + ") l");
        QVERIFY2(links.toInt() >= 14, qPrintable(links));
        // Three descriptions saved again, each with its links in up to five indexes, each under one.
        const int numbers = Scalar("SELECT count(DISTINCT x) FROM (" + rows.join(" UNION ALL ") + ") r").toInt();
        QCOMPARE(numbers, 3);
    }

    // A workstation whose login acts as the library's owner (a member of the owner role, which the
    // session takes on at its start): the run's own link acts as the owner too.
    void runActsAsTheOwner()
    {
        const QString owner = "vey_maint_owner", login = "vey_maint_login";
        QVERIFY(TestDb::AdminExec("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + owner + "') THEN CREATE ROLE " +
                                  owner + " NOLOGIN; END IF; IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + login +
                                  "') THEN CREATE ROLE " + login + " LOGIN PASSWORD 'Haslo-Roli-1' IN ROLE " + owner + "; END IF; END$$"));
        QVERIFY(m_db->exec(TestDb::GiveToOwnerSql(m_db->name(), owner)));
        QVERIFY(m_db->exec("CREATE FUNCTION as_owner() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF current_user::text <> '" + owner + "' THEN RAISE EXCEPTION 'written as %', current_user; END IF; "
                           "RETURN NEW; END $$; CREATE TRIGGER as_owner BEFORE INSERT ON WYST_TYT FOR EACH ROW EXECUTE FUNCTION as_owner()"));
        CSQLConnection workstation;
        workstation.SetDSN(TestDb::ConnectionString(m_db->name(), login, "Haslo-Roli-1"));
        QVERIFY2(workstation.Open(), qPrintable(workstation.m_lastConnectMessage));
        QString actAs;
        QVERIFY(DatabaseOwner::ActAs(&workstation, &actAs));
        QCOMPARE(actAs, owner);
        const QString healthy = Index();
        CIndexRebuildJob job(&workstation);
        QCOMPARE(job.CountDescriptions(), 3);
        QVERIFY2(RunJob(job) == int(CIndexRebuildJob::Done), qPrintable(job.Error()));
        QCOMPARE(job.FailedDescriptions(), QStringList());
        QCOMPARE(Index(), healthy);
    }

    // A record that names two spellings of a heading, each a row of its own (an old database whose
    // dictionaries kept both), keeps a link to each through the rebuild and the index update.
    void twoSpellingsOfAHeadingKeepTheirLinks_data()
    {
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("database rebuild") << true;
        QTest::newRow("index update") << false;
    }
    void twoSpellingsOfAHeadingKeepTheirLinks()
    {
        QFETCH(bool, rebuild);
        QVERIFY(m_db->exec("DROP INDEX IX_UNIQUE_HASLO_OS; DROP INDEX IX_UNIQUE_HASLO_PRZED;"
                           "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK) VALUES "
                           "(21, 21, '', 'Kowalski Jan', '100000001'), (23, 23, '', 'kowalski jan', '100000001');"
                           "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_DODAT, SKL_TEKST, SKL_ODSYLACZ) VALUES "
                           "(21, 21, '', 'Historia', 0), (22, 22, '', 'historia', 0);"
                           "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES (40, 11, 'Kroniki', "
                           "'Kowalski Jan', E'001  avey2000\\r\\n100  a21\\r\\n245  aKroniki\\r\\n650  a21\\r\\n650  a22\\r\\n"
                           "700  a23\\r\\n');"
                           "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (21, 40, 21), (23, 40, 23);"
                           "INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) VALUES (21, 40), (22, 40)"));
        const char* const links = "SELECT string_agg(t, ', ' ORDER BY t) FROM (SELECT 'hos ' || WST_HOS_ID AS t FROM WYST_HOS "
                                  "WHERE WST_OPIS_ID = 40 UNION ALL SELECT 'skl ' || WST_SKL_ID FROM WYST_SKL WHERE WST_OPIS_ID = 40) x";
        QCOMPARE(Scalar(links), QString("hos 21, hos 23, skl 21, skl 22"));
        const QString ran = RebuildOrUpdate(rebuild);
        QVERIFY2(ran.isEmpty(), qPrintable(ran));
        QCOMPARE(Scalar(links), QString("hos 21, hos 23, skl 21, skl 22"));
        QCOMPARE(Scalar("SELECT string_agg(HOS_KATAL, '' ORDER BY HOS_ID) FROM HASLA_OS WHERE HOS_ID IN (21, 23)"), QString("TT"));
        QVERIFY(Scalar("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = 40").contains("700  a23"));
    }

    // Every document kind keeps its flag on the rows its description links, through the rebuild and
    // through the index update: a description of each kind with headings of its own.
    void everyKindKeepsItsFlags_data()
    {
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("database rebuild") << true;
        QTest::newRow("index update") << false;
    }
    void everyKindKeepsItsFlags()
    {
        QFETCH(bool, rebuild);
        // The flags each kind gives the title, the classification number, the author and the subject
        // heading of its description: the kind's digit counted from the right.
        const QStringList expected = {"100000001", "100000010", "100000100", "100001000",
                                      "100010000", "100100000", "101000000", "110000000"};
        QMap<int, int> ids;
        for (int major = 1; major <= 8; ++major) {
            const QString n = QString::number(major);
            ids[major] = Save(major, 0, "Tytuł rodzaju " + n, {"Autor" + QString(QChar('A' + major)) + ", Jan"},
                              {"Temat rodzaju " + n}, QString(), "00" + n);
            QVERIFY(ids[major] > 0);
        }
        const auto flags = [&](int id) {
            return Scalar(QString("SELECT concat_ws(' ',"
                                  " 'tytuł ' || (SELECT string_agg(k.KTYT_TYP_DOK, ',') FROM WYST_TYT w JOIN KAT_TYTUL k ON k.KTYT_ID = w.WST_KTYT_ID "
                                  "WHERE w.WST_OPIS_ID = %1),"
                                  " 'UKD ' || (SELECT string_agg(k.KUKD_TYP_DOK, ',') FROM WYST_UKD w JOIN KAT_UKD k ON k.KUKD_ID = w.WST_KUKD_ID "
                                  "WHERE w.WST_OPIS_ID = %1),"
                                  " 'hasło ' || (SELECT string_agg(k.HOS_KATAL || k.HOS_TYP_DOK, ',') FROM WYST_HOS w JOIN HASLA_OS k ON k.HOS_ID = "
                                  "w.WST_HOS_ID WHERE w.WST_OPIS_ID = %1),"
                                  " 'temat ' || (SELECT string_agg(k.SKL_KATAL || k.SKL_TYP_DOK, ',') FROM WYST_SKL w JOIN SLOWA_KL k ON k.SKL_ID = "
                                  "w.WST_SKL_ID WHERE w.WST_OPIS_ID = %1))")
                              .arg(id));
        };
        // The rebuild empties the UKD number of an article (kind 6) and of a periodical (type 70).
        const auto check = [&](const char* when, bool withArticleUkd) {
            for (int major = 1; major <= 8; ++major) {
                const QString f = expected[major - 1];
                const QString ukd = (major != 6 && major != 7) || withArticleUkd ? " UKD " + f : QString();
                const QString want = "tytuł " + f + ukd + " hasło T" + f + " temat T" + f;
                const QString got = flags(ids[major]);
                if (got != want)
                    return QString("%1, kind %2: %3, expected %4").arg(QString::fromUtf8(when), QString::number(major), got, want);
            }
            return QString();
        };
        QString differs = check("saved", true);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        const QString ran = RebuildOrUpdate(rebuild);
        QVERIFY2(ran.isEmpty(), qPrintable(ran));
        differs = check(rebuild ? "rebuilt" : "updated", !rebuild);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    void rebuildDialogRunsToItsEnd()
    {
        TestMessageBoxes boxes;
        CDatabaseRebuildDlg dlg(Conn(), true, true, true, true);
        dlg.show();
        // Before the work ends the window will not close.
        dlg.reject();
        QVERIFY(dlg.isVisible());
        QCOMPARE(boxes.texts(), QStringList{"Przebudowa bazy musi zostać wykonana w całości."});
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsDone(), 30000);
        QCOMPARE(dlg.Outcome(), int(CDatabaseRebuildJob::Done));
        QCOMPARE(dlg.CounterText()->text(), QString("Opisy: 3 / 3"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!dlg.isVisible());
    }

    // A rebuild stopped with "Przerwij" is not reported as done, so the application offers it again.
    void cancelledRebuildDialogIsNotDone()
    {
        CSQLConnection& main = VeyApp().m_mainConnection;
        main.SetDSN(m_db->connectionString());
        QVERIFY(main.Open());
        TestMessageBoxes boxes;
        bool hooked = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CDatabaseRebuildDlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            hooked = true;
            // What "Przerwij" does, on the worker at a known row.
            dlg->Job().m_onRow = [dlg](int pass, int done) {
                if (pass == CDatabaseRebuildJob::Descriptions && done == 1)
                    dlg->Job().Cancel();
            };
        });
        QCOMPARE(RunDatabaseRebuildDialog(true, true, true, true), 0);
        QVERIFY(hooked);
        QCOMPARE(boxes.texts(), QStringList{"Przebudowa bazy została przerwana. Baza pozostała bez zmian."});
        QCOMPARE(RunDatabaseRebuildDialog(true, true, true, true), 1);
        main.Close();
    }

    void indexUpdate()
    {
        const QString healthy = Index();
        // The descriptions saved by the program outside the jobs keep the texts beside their links.
        QCOMPARE(KeptTextsDiffer(), QString("0"));
        QVERIFY(m_db->exec("DELETE FROM WYST_UKD"));
        QVERIFY(AddStrayKeptText());
        const QString damaged = Index();
        {
            CIndexRebuildJob job(Conn());
            QCOMPARE(job.CountDescriptions(), 3);
            job.m_onRow = [&](int done) {
                if (done == 2)
                    job.Cancel();
            };
            QCOMPARE(RunJob(job), int(CIndexRebuildJob::Cancelled));
            QCOMPARE(Index(), damaged);
        }
        CIndexRebuildJob job(Conn());
        QCOMPARE(job.CountDescriptions(), 3);
        QCOMPARE(RunJob(job), int(CIndexRebuildJob::Done));
        QCOMPARE(Index(), healthy);
        QCOMPARE(KeptTextsDiffer(), QString("0"));
        // Series numbers in the records still name their series.
        QVERIFY(Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(m_ids[0])).contains("440  a"));
        QCOMPARE(Scalar("SELECT count(*) FROM SERIA WHERE SER_TEKST = 'Biblioteka Narodowa'"), QString("1"));
    }

    // The rebuild and the index update replace every title row and link in one transaction, so they need
    // the database alone: while another workstation is on it they do not start and name it, and one that
    // starts during the run is kept out until the run has ended.
    void rebuildsNeedTheDatabaseAlone_data()
    {
        QTest::addColumn<bool>("indexUpdate");
        QTest::newRow("database rebuild") << false;
        QTest::newRow("index update") << true;
    }
    void rebuildsNeedTheDatabaseAlone()
    {
        QFETCH(bool, indexUpdate);
        QVERIFY(WorkstationLock::Join(Conn()) == WorkstationLock::Joined); // the job's own workstation
        CSQLConnection other, later;
        for (CSQLConnection* c : {&other, &later}) {
            c->SetDSN(m_db->connectionString());
            QVERIFY(c->Open());
        }
        QVERIFY(Sql::Exec(&other, QStringLiteral("SET application_name = 'Wypozyczalnia-2'")));
        QCOMPARE(WorkstationLock::Join(&other), int(WorkstationLock::Joined));
        int keptOut = -2;
        QString error;
        const auto run = [&] {
            if (indexUpdate) {
                CIndexRebuildJob job(Conn());
                job.m_onRow = [&](int done) {
                    if (done == 1)
                        keptOut = WorkstationLock::Join(&later);
                };
                const int outcome = RunJob(job);
                error = job.Error();
                return outcome;
            }
            CDatabaseRebuildJob job(Conn(), true, true, true, true);
            job.m_onRow = [&](int pass, int done) {
                if (pass == CDatabaseRebuildJob::Descriptions && done == 1)
                    keptOut = WorkstationLock::Join(&later);
            };
            const int outcome = RunJob(job);
            error = job.Error();
            return outcome;
        };
        QCOMPARE(run(), -1);
        QVERIFY2(error.contains(QStringLiteral("wymaga wyłącznego dostępu")) && error.contains(QStringLiteral("Wypozyczalnia-2")),
                 qPrintable(error));
        QCOMPARE(keptOut, -2);
        // The other workstation leaves; the job starts once the server has seen its session go (a closed
        // link's server process ends a moment after the client has gone).
        QString otherPid;
        QVERIFY(Sql::Scalar(&other, "SELECT pg_backend_pid()", otherPid));
        other.Close();
        QTRY_COMPARE(Scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + otherPid), QString("0"));
        QCOMPARE(run(), 1);
        QCOMPARE(keptOut, int(WorkstationLock::KeptOut));
        QCOMPARE(WorkstationLock::Join(&later), int(WorkstationLock::Joined));
        later.Close();
    }

    // A workstation whose main connection is opened anew (the reconnection after the backup wizard and
    // after the restore wizard, the lending desk's after a lost link) still counts as one: a rebuild does not start while it is there,
    // and a new link while a rebuild has the database alone is refused.
    void reopenedMainConnectionStillCounts_data()
    {
        QTest::addColumn<QString>("reopen");
        QTest::newRow("after the backup wizard") << "backup";
        QTest::newRow("after the restore wizard") << "restore";
        QTest::newRow("lending desk after a lost link") << "lost link";
    }
    void reopenedMainConnectionStillCounts()
    {
        QFETCH(QString, reopen);
        CSQLConnection& main = VeyApp().m_mainConnection;
        main.Close();
        main.SetDSN(m_db->connectionString());
        QVERIFY(main.Open());
        QCOMPARE(WorkstationLock::Join(&main), int(WorkstationLock::Joined)); // at the login
        TestMessageBoxes boxes;
        if (reopen == "backup") {
            CVEY2000App app;
            app.RunBackupWizard(true);
        } else if (reopen == "restore") {
            AdminServicesHooks& hooks = AdminServices();
            const AdminServicesHooks saved = hooks;
            hooks.runRestoreWizard = [](QWidget*, RestoreParameters*) { return false; };
            hooks.checkDatabaseState = nullptr;
            hooks.checkDatabaseVersion = nullptr;
            hooks.restart = nullptr;
            AdminCommands::RestoreAfterConversionError();
            hooks = saved;
        } else {
            QString pid;
            QVERIFY(Sql::Scalar(&main, "SELECT pg_backend_pid()", pid));
            QVERIFY(m_db->exec("SELECT pg_terminate_backend(" + pid + ")"));
            QTRY_COMPARE(Scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid), QString("0"));
            main.MarkLinkLost();
            QVERIFY(COpenReaderMarks::Reconnect(&main));
        }
        QVERIFY(main.IsConnected());
        CIndexRebuildJob job(Conn());
        QCOMPARE(RunJob(job), -1);
        QVERIFY2(job.Error().contains(QStringLiteral("wymaga wyłącznego dostępu")), qPrintable(job.Error()));

        // While a job has the database alone, the workstation gets no new link (the job takes it once the
        // server has seen the closed link go).
        main.Close();
        bool alone = false;
        for (int i = 0; i < 100 && !alone; ++i) {
            alone = WorkstationLock::TakeAlone(Conn(), nullptr);
            if (!alone)
                QTest::qWait(100);
        }
        QVERIFY(alone);
        QVERIFY(!main.Open());
        QCOMPARE(main.m_lastConnectMessage, WorkstationLock::KeptOutMessage());
        WorkstationLock::Release(Conn());
        QVERIFY(main.Open());
        main.Close();
    }

    void descriptionUpdateTitles_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("title");
        QTest::newRow("a then b") << "245  aPan Tadeusz\rbczyli ostatni zajazd\rcAdam\r\n" << "Pan Tadeusz : czyli ostatni zajazd";
        QTest::newRow("a then c") << "245  aPan Tadeusz\rcAdam\r\n" << "";
        QTest::newRow("no 245") << "100  a1\r\n" << "";
        QTest::newRow("cut to 50") << QString("245  a") + QString(40, 'x') + "\rb" + QString(20, 'y') + "\r\n"
                                   << QString(40, 'x') + " : " + QString(7, 'y');
    }
    void descriptionUpdateTitles()
    {
        QFETCH(QString, record);
        QFETCH(QString, title);
        QCOMPARE(CDatabaseUpdateJob::TitleFromRecord("001  avey2000\r\n" + record), title);
    }

    void descriptionUpdateSeries()
    {
        // A record with two series written as text, one of them already in the dictionary.
        QVERIFY(m_db->exec(QString("UPDATE OPIS SET OPIS_DANE = '001  avey2000\r\n245  aDziady\r\n440  aBiblioteka Narodowa\r\n"
                                   "440  aNowa seria\rv3\r\n' WHERE OPIS_ID = %1; DELETE FROM WYST_SER WHERE WST_OPIS_ID = %1")
                               .arg(m_ids[1])));
        const QString known = Scalar("SELECT SER_ID FROM SERIA WHERE SER_TEKST = 'Biblioteka Narodowa'");
        CDatabaseUpdateJob job(Conn(), CDatabaseUpdateJob::Series);
        QCOMPARE(job.CountRows(), 2);
        QCOMPARE(RunJob(job), int(CDatabaseUpdateJob::Done));
        const QString added = Scalar("SELECT SER_ID FROM SERIA WHERE SER_TEKST = 'Nowa seria'");
        QVERIFY(!added.isEmpty());
        const QString text = Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(m_ids[1]));
        QVERIFY2(text.contains("440  a" + known + "\r\n440  a" + added + "\rv3"), qPrintable(text));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM WYST_SER WHERE WST_OPIS_ID = %1").arg(m_ids[1])), QString("2"));
        // A second run leaves the numbers alone.
        CDatabaseUpdateJob second(Conn(), CDatabaseUpdateJob::Series);
        QVERIFY(second.CountRows() > 0);
        QCOMPARE(RunJob(second), int(CDatabaseUpdateJob::Done));
        QCOMPARE(Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(m_ids[1])), text);
        QCOMPARE(Scalar("SELECT count(*) FROM SERIA"), QString("2"));
    }

    void headingInitialisation()
    {
        // Converted records: headings as text; one without field 001; one out of stock; a rejected form.
        QVERIFY(m_db->exec(
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
            "VALUES (900, (SELECT min(SKL_ID) FROM SLOWA_KL), 'F', '', 'Odrzucona forma', '100000000', 0, 4);"
            "INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES "
            "(10, 'A', '001  aK1\r\n100 1aNowak, Piotr\r\n245  aA\r\n650  aHistoria\rxPolska\ry19 w.\r\n650  aOdrzucona forma\r\n'),"
            "(10, 'B', '245  aB\r\n700  aMickiewicz, Adam\r\n'),"
            "(10, 'C', '003  aDOS\r\n100  aNie ruszać\r\n')"));
        const QString first = Scalar("SELECT OPIS_ID FROM OPIS WHERE OPIS_TYTUL = 'A'");
        const QString second = Scalar("SELECT OPIS_ID FROM OPIS WHERE OPIS_TYTUL = 'B'");
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_STATUS) "
                                   "VALUES (0, %1, 1, 5, 0)").arg(first)));
        CDatabaseInitJob job(Conn());
        job.m_logPath = m_home.path() + "/init.log";
        QVERIFY(job.ReadDescriptions());
        QCOMPARE(RunJob(job), int(CDatabaseInitJob::Done));

        const QString hos = Scalar("SELECT HOS_ID FROM HASLA_OS WHERE HOS_TEKST = 'Nowak, Piotr'");
        const QString skl = Scalar("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_TEKST = 'Historia - Polska - 19 w.'");
        QVERIFY(!hos.isEmpty() && !skl.isEmpty());
        QCOMPARE(Scalar("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = " + first),
                 QString("001  aK1\r\n003  aDOS\r\n100  a%1\r\n245  aA\r\n650  a%2\r\n650  aOdrzucona forma\r\n").arg(hos, skl));
        QCOMPARE(Scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = " + skl),
                 QString("001  avey2000\r\n150  aHistoria\rxPolska\rx19 w.\r\n"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1 AND WST_HOS_ID = %2").arg(first, hos)), QString("1"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM WYST_SKL WHERE WST_OPIS_ID = %1").arg(first)), QString("1"));
        // Out of stock: the heading is written as its number, without a link.
        const QString adam = Scalar("SELECT HOS_ID FROM HASLA_OS WHERE HOS_TEKST = 'Mickiewicz, Adam'");
        QCOMPARE(Scalar("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = " + second),
                 QString("001  avey2000\r\n003  aDOS\r\n245  aB\r\n700  a%1\r\n").arg(adam));
        QCOMPARE(Scalar("SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = " + second), QString("0"));
        QCOMPARE(Scalar("SELECT OPIS_DANE FROM OPIS WHERE OPIS_TYTUL = 'C'"), QString("003  aDOS\r\n100  aNie ruszać\r\n"));

        QFile log(job.m_logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()), QString("START650: Hasło >Odrzucona forma< nie zostało odnalezione\r\nKONIEC"));
    }

    void consistencyCheck()
    {
        QString report;
        QCOMPARE(CDatabaseCheck::Run(Conn(), report), CDatabaseCheck::Consistent);
        QVERIFY2(report.isEmpty(), qPrintable(report));
        QCOMPARE(Scalar("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'"), QString("1"));

        // A login that may not run the check is told so, not that the database is damaged.
        TestDb::Fresh other(TestDb::Kind::Empty);
        QVERIFY(other.ok());
        QVERIFY(TestDb::AdminExec("DROP ROLE IF EXISTS vey_admin_check; CREATE ROLE vey_admin_check LOGIN PASSWORD 'x1'"));
        CSQLConnection limited;
        limited.SetDSN(TestDb::ConnectionString(other.name(), "vey_admin_check", "x1"));
        QVERIFY(limited.Open());
        QCOMPARE(CDatabaseCheck::Run(&limited, report), CDatabaseCheck::CheckFailed);
        QVERIFY(!report.isEmpty());
        limited.Close();
        TestDb::AdminExec("DROP ROLE IF EXISTS vey_admin_check");
    }

    void restoreOnlyForTheAdministratorOnTheServer()
    {
        CProgramSettings settings;
        CProgramSettings* savedSettings = VeyApp().m_settings;
        VeyApp().m_settings = &settings;
        AdminServicesHooks saved = AdminServices();
        bool server = false, admin = true;
        int wizards = 0, restarts = 0;
        AdminServices().isServerMachine = [&] { return server; };
        AdminServices().isAdministrator = [&] { return admin; };
        bool closeWindows = true;
        AdminServices().closeAllChildWindows = [&](const QString&) { return closeWindows; };
        AdminServices().runRestoreWizard = [&](QWidget*, const RestoreParameters* p) {
            ++wizards;
            return p && p->programVersion == 1600 && p->schemaVersion == 227;
        };
        AdminServices().checkDatabaseState = [] { return 0; };
        AdminServices().checkDatabaseVersion = [] { return 1; };
        AdminServices().restart = [&] { ++restarts; };
        CSQLConnection& main = VeyApp().m_mainConnection;
        main.SetDSN(m_db->connectionString());
        QVERIFY(main.Open());

        TestMessageBoxes boxes;
        AdminCommands::RestoreDatabase(nullptr);
        // The refusal says where the restore is unlocked: the page and the box of the settings sheet.
        const QString locked = "Funkcja odtwarzania bazy danych jest zablokowana\n\nOdblokowuje ją pole „Zezwól na "
                               "odtworzenie danych” na stronie „Archiwizacja” ustawień programu („Inne” › „Ustawienia...”), "
                               "zatwierdzone przyciskiem OK. Jedno odblokowanie pozwala na jedno odtworzenie.";
        QCOMPARE(boxes.texts(), QStringList{locked});
        // The unlocking is used up when a restore starts, not by a refusal or by the answer No.
        settings.m_bRestoreAllowed = 1;
        AdminCommands::RestoreDatabase(nullptr); // a client workstation
        QVERIFY(boxes.texts().last().startsWith("Odtwarzanie bazy danych może wykonać tylko Administrator programu"));
        QCOMPARE(settings.m_bRestoreAllowed, 1);
        server = true;
        admin = false;
        AdminCommands::RestoreDatabase(nullptr);
        QCOMPARE(wizards, 0);
        QCOMPARE(settings.m_bRestoreAllowed, 1);
        admin = true;
        closeWindows = false;
        AdminCommands::RestoreDatabase(nullptr);
        QCOMPARE(wizards, 0);
        QCOMPARE(settings.m_bRestoreAllowed, 1);
        closeWindows = true;
        boxes.clear();
        AdminCommands::RestoreDatabase(nullptr);
        QCOMPARE(wizards, 1);
        QCOMPARE(settings.m_bRestoreAllowed, 0);
        QCOMPARE(restarts, 1);
        QCOMPARE(boxes.texts(), QStringList{"Program zostanie ponownie uruchomiony."});
        QVERIFY(main.IsConnected());
        // Once more without unlocking it in the settings: refused.
        AdminCommands::RestoreDatabase(nullptr);
        QCOMPARE(boxes.texts().last(), locked);

        boxes.clear();
        AdminCommands::CheckDatabase(nullptr);
        QCOMPARE(boxes.texts(), QStringList{"Operacja sprawdzania bazy zakończyła się sukcesem!"});
        AdminCommands::RepairServerName();
        QVERIFY(boxes.texts().last().startsWith("Poprawa nazwy serwera SQL nie jest potrzebna."));
        main.Close();
        AdminServices() = saved;
        VeyApp().m_settings = savedSettings;
    }

    void bankCards()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_PRZEJ) VALUES "
                          "(1, 61, 'a', 0), (2, 62, 'b', 1), (3, 11, 'c', 0), (4, 63, 'd', 0);"
                          "INSERT INTO HASLA_OS (HOS_ID, HOS_TEKST) VALUES (1, 'wspólne'), (2, 'tylko karta');"
                          "INSERT INTO WYST_HOS VALUES (1, 1), (2, 1), (1, 3);"
                          "INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA, ZST_WWW) VALUES (10, 'import', 0);"
                          "INSERT INTO WYST_ZST VALUES (10, 1), (10, 3)"));
        CSQLConnection& conn = VeyApp().m_bankConnection;
        conn.SetDSN(bank.connectionString());
        QVERIFY(conn.Open());
        QCOMPARE(CBankCards::CountCards(&conn, -1, CBankCards::Hide), 2);
        QCOMPARE(CBankCards::CountCards(&conn, -1, CBankCards::Delete), 3);
        QCOMPARE(CBankCards::CountCards(&conn, 10, CBankCards::Hide), 1);

        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        AdminCommands::HideBankCards();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().endsWith("Operacja będzie dotyczyć 2 opisów."));
        // Hidden: out of their statements, into "Usunięte opisy", no longer waiting for the take-over.
        QCOMPARE(bank.scalar("SELECT string_agg(OPIS_ID || ':' || OPIS_PRZEJ, ',' ORDER BY OPIS_ID) FROM OPIS"),
                 QString("1:2,2:1,3:0,4:2"));
        QCOMPARE(bank.scalar("SELECT string_agg(z.ZST_WWW || '/' || w.WST_OPIS_ID, ',' ORDER BY w.WST_OPIS_ID) "
                             "FROM WYST_ZST w JOIN ZESTAW z ON z.ZST_ID = w.WST_ZST_ID"),
                 QString("2/1,0/3,2/4"));
        boxes.clear();
        AdminCommands::HideBankCards();
        QCOMPARE(boxes.texts(), QStringList{"W banku opisów nie ma opisów kartotekowych do usunięcia!"});

        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        AdminCommands::DeleteBankCards();
        QVERIFY(boxes.texts().first().endsWith("Operacja będzie dotyczyć 3 opisów."));
        // Deleted with the headings only they used; the shared heading stays.
        QCOMPARE(bank.scalar("SELECT string_agg(OPIS_ID::text, ',' ORDER BY OPIS_ID) FROM OPIS"), QString("3"));
        QCOMPARE(bank.scalar("SELECT string_agg(HOS_TEKST, ',') FROM HASLA_OS"), QString("wspólne"));
        conn.Close();
    }
};

QTEST_MAIN(TestAdminMaintenance)
#include "tst_admin_maintenance.moc"
