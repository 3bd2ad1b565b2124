// Workstations that change links and headings at once, with the texts kept beside the links: a save, a
// heading edit and replacements of many links meet at a lock that one more session holds until all of
// them are seen waiting; then every one of them must end as it would alone, none cancelled by the
// server as a deadlock.

#include "authority/HeadingGroups.h"
#include "authority/HeadingListRules.h"
#include "authority/HeadingReplacement.h"
#include "authority/SeriesDictionary.h"
#include "catalog/Opis.h"
#include "AuthorityTestCase.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "db/SqlStatement.h"
#include "tests/support/TestDb.h"

#include <QtTest>
#include <functional>
#include <memory>
#include <thread>

class TestLinkTextLocks : public AuthorityTestCase {
    Q_OBJECT
private:
    struct Meeting {
        bool met = false;
        QList<bool> results;
        QStringList errors;
    };

    // Holds the rows of lockSql, starts the steps one by one (each once the ones before wait for a
    // lock), and lets go when all wait. Each step runs on a connection and thread of its own.
    Meeting Meet(const QString& lockSql, const QList<std::function<bool(CSQLConnection*, QString*)>>& steps)
    {
        Meeting m;
        CSQLConnection holder;
        holder.SetDSN(m_db->connectionString());
        std::vector<std::unique_ptr<CSQLConnection>> sessions;
        QStringList pids;
        for (int i = 0; i < steps.size(); ++i) {
            sessions.push_back(std::make_unique<CSQLConnection>());
            sessions.back()->SetDSN(m_db->connectionString());
            if (!sessions.back()->Open())
                return m;
            pids << LockWait::BackendPid(*sessions.back());
        }
        if (!holder.Open() || !holder.BeginTrans())
            return m;
        CSQLQuery lock;
        lock.SetConnection(&holder);
        lock.SetCursorType(SQL_CURSOR_FORWARD_ONLY);
        QString row;
        if (!lock.ExecScalarString(row, lockSql) || row.isEmpty())
            return m;
        std::vector<std::thread> threads;
        bool results[8] = {};
        QString errors[8];
        m.met = true;
        for (int i = 0; i < steps.size(); ++i) {
            CSQLConnection* c = sessions[size_t(i)].get();
            threads.emplace_back([&, i, c] { results[i] = steps[i](c, &errors[i]); });
            m.met = m.met && LockWait::AllWaiting(pids.mid(0, i + 1));
        }
        lock.Close();
        holder.RollbackTrans();
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < steps.size(); ++i) {
            m.results << results[i];
            m.errors << errors[i];
        }
        return m;
    }

    // The kept texts that differ from the views' pairs (0 when they agree).
    QString KeptDifferences()
    {
        const QString kept = "SELECT szk_rodzaj, szk_klucz, szk_opis_id, szk_tekst FROM wyst_szuk";
        QString pairs;
        for (const char* r : {"a", "t", "s", "p", "u"})
            pairs += QString("%1SELECT '%2'::\"char\", a.id, b.id2, lower(a.txt::text) FROM o_%2 a JOIN o_%2r b ON b.id = a.id")
                         .arg(pairs.isEmpty() ? "" : " UNION ALL ", r);
        return m_db->scalar("SELECT count(*) FROM ((" + kept + " EXCEPT ALL (" + pairs + ")) UNION ALL ((" + pairs + ") EXCEPT ALL " +
                            kept + ")) d");
    }

private slots:
    // Two replacements of headings of 300 descriptions each, which both reach the held link rows after
    // their first statements: each writes more links than the lock of each entry is kept for, and the
    // one that comes second waits for the first from its beginning instead of holding half the table.
    void twoLargeReplacementsBothEnd()
    {
        QVERIFY(m_db->exec(
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) VALUES "
            "(1, 1, 'T', '', 'Stary, Adam', '100000010', 3), (2, 2, 'F', '', 'Nowy, Adam', '100000000', 2), "
            "(3, 3, 'T', '', 'Stary, Jan', '100000010', 3), (4, 4, 'F', '', 'Nowy, Jan', '100000000', 2);"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) SELECT d, 10, 'Opis ' || d, 'a', "
            "E'001  avey2000\\r\\n100  a' || CASE WHEN d <= 300 THEN 1 ELSE 3 END || E'\\r\\n245  aOpis\\r\\n' "
            "FROM generate_series(1, 600) d;"
            "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) SELECT CASE WHEN d <= 300 THEN 1 ELSE 3 END, d, "
            "CASE WHEN d <= 300 THEN 1 ELSE 3 END FROM generate_series(1, 600) d"));
        const auto replace = [](int oldId, int newId) {
            return [oldId, newId](CSQLConnection* c, QString* error) {
                HeadingReplacement r(c);
                const bool ok = r.Replace(true, oldId, newId);
                *error = r.Message() + QLatin1Char(' ') + r.LastError();
                return ok;
            };
        };
        const Meeting m = Meet("SELECT count(*) FROM (SELECT 1 FROM WYST_HOS WHERE WST_OPIS_ID IN (300, 600) FOR UPDATE) held",
                               {replace(1, 2), replace(3, 4)});
        QVERIFY(m.met);
        QVERIFY2(m.results == QList<bool>({true, true}), qPrintable(m.errors.join(" | ")));
        QCOMPARE(m_db->scalar("SELECT string_agg(WST_HOS_ID || ':' || n, ',' ORDER BY WST_HOS_ID) FROM "
                              "(SELECT WST_HOS_ID, count(*) n FROM WYST_HOS GROUP BY 1) g"),
                 QStringLiteral("2:300,4:300"));
        QCOMPARE(KeptDifferences(), QStringLiteral("0"));
    }

    // A librarian saves a description by another form of a heading whose group is being edited at the
    // same moment: the edit reaches the group's row first, the save links the form and then wants the
    // same row for the group's flags. Both end, and the kept text is the edited group's.
    void headingEditAndSaveOfTheSameGroupBothEnd()
    {
        QVERIFY(m_db->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, HOS_ICON) "
                           "VALUES (7, 7, 'F', '', 'Kowalski, Adam', 'Kowalski, Adam', '100000000', 2), "
                           "(8, 7, 'F', '', 'Kowalski, A.', 'Kowalski, A.', '100000000', 0)"));
        const auto edit = [](CSQLConnection* c, QString* error) {
            HeadingGroups g(c);
            HeadingListRules list(c);
            list.Append("Kowalski, A.", 8); // the other form stays as it is
            const bool ok = g.SaveModifiedFormal(7, "Kowalski, Adam", "Kowalski, Adam Jan", {{"Kowalski, A.", 8}}, list, "100000000", false);
            *error = g.Message() + QLatin1Char(' ') + g.LastError();
            return ok;
        };
        int id = 0;
        const auto save = [&id](CSQLConnection* c, QString* error) {
            Opis o;
            o.SetNewType(1, 0, c);
            o.title = QStringLiteral("Pamiętnik");
            o.authors = QStringList{QStringLiteral("Kowalski, A.")};
            const bool ok = o.SaveQuiet();
            id = o.GetId();
            *error = o.GetLastError();
            return ok;
        };
        const Meeting m = Meet("SELECT HOS_ID FROM HASLA_OS WHERE HOS_ID = 7 FOR UPDATE", {edit, save});
        QVERIFY(m.met);
        QVERIFY2(m.results == QList<bool>({true, true}), qPrintable(m.errors.join(" | ")));
        QCOMPARE(m_db->scalar(QString("SELECT string_agg(szk_tekst, ',' ORDER BY szk_tekst) FROM wyst_szuk WHERE szk_rodzaj = 'a' "
                                      "AND szk_opis_id = %1").arg(id)),
                 QStringLiteral("kowalski, a.,kowalski, adam jan"));
        QCOMPARE(m_db->scalar("SELECT HOS_KATAL FROM HASLA_OS WHERE HOS_ID = 7"), QStringLiteral("T"));
        QCOMPARE(KeptDifferences(), QStringLiteral("0"));
    }

    // A save that the server cancels as a deadlock is run once more, whole, before the librarian is told
    // anything: another session holds the author's group row that the save waits for, then asks for the
    // title row the save has just updated; the save, which waits the shorter time before the server looks
    // for a deadlock, is the one cancelled, and runs again after the pause.
    void saveCancelledAsADeadlockRunsAgain()
    {
        QVERIFY(m_db->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, HOS_ICON) "
                           "VALUES (7, 7, 'F', '', 'Kowalski, Adam', 'Kowalski, Adam', '100000000', 2);"
                           "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) VALUES (201, '', 'Pamiętnik', '100000000')"));
        CSQLConnection saving;
        saving.SetDSN(m_db->connectionString());
        QVERIFY(saving.Open());
        DeadlockCross other(m_db->connectionString(), saving, "UPDATE HASLA_OS SET HOS_ICON = 2 WHERE HOS_ID = 7",
                            "UPDATE KAT_TYTUL SET KTYT_DODAT = '' WHERE KTYT_ID = 201");
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, &saving);
        o.title = QStringLiteral("Pamiętnik");
        o.authors = QStringList{QStringLiteral("Kowalski, Adam")};
        const bool saved = o.Save();
        const bool crossed = other.Finish();
        QVERIFY2(saved, qPrintable(o.GetLastError()));
        QVERIFY2(crossed, qPrintable(other.State()));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM WYST_HOS WHERE WST_HOS_ID = 7 AND WST_OPIS_ID = %1").arg(o.GetId())),
                 QStringLiteral("1"));
        QCOMPARE(KeptDifferences(), QStringLiteral("0"));
    }

    // A series is renamed at one workstation while it is the target of a merge of series at another: the
    // merge holds the kept texts' table and waits for a link row, the rename comes next; then the merge
    // goes on to the series row. Both end, the rename after the merge, and the kept texts are the new
    // title's.
    void seriesRenameBesideAMergeBothEnd()
    {
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES "
                           "(1, '', 'Stara', '100000010', 1), (2, '', 'Nowa', '100000010', 1);"
                           "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) SELECT d, 10, 'Opis ' || d, 'a', "
                           "E'001  avey2000\\r\\n245  aOpis\\r\\n440  a' || d || E'\\r\\n' FROM generate_series(1, 2) d;"
                           "INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) VALUES (1, 1), (2, 2)"));
        const auto merge = [](CSQLConnection* c, QString* error) {
            SeriesDictionary s(c);
            const bool ok = s.Replace(1, 2);
            *error = s.Message() + QLatin1Char(' ') + s.LastError();
            return ok;
        };
        const auto rename = [](CSQLConnection* c, QString* error) {
            SeriesDictionary s(c);
            const bool ok = s.Rename("Nowa", "Nowsza");
            *error = s.Message() + QLatin1Char(' ') + s.LastError();
            return ok;
        };
        const Meeting m = Meet("SELECT WST_OPIS_ID FROM WYST_SER WHERE WST_SER_ID = 1 FOR UPDATE", {merge, rename});
        QVERIFY(m.met);
        QVERIFY2(m.results == QList<bool>({true, true}), qPrintable(m.errors.join(" | ")));
        QCOMPARE(m_db->scalar("SELECT string_agg(SER_ID || ':' || SER_TEKST, ',' ORDER BY SER_ID) FROM SERIA"), QStringLiteral("2:Nowsza"));
        QCOMPARE(m_db->scalar("SELECT string_agg(WST_SER_ID || ':' || WST_OPIS_ID, ',' ORDER BY WST_OPIS_ID) FROM WYST_SER"),
                 QStringLiteral("2:1,2:2"));
        QCOMPARE(m_db->scalar("SELECT string_agg(szk_tekst, ',') FROM wyst_szuk WHERE szk_rodzaj = 's'"),
                 QStringLiteral("nowsza,nowsza"));
        QCOMPARE(KeptDifferences(), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestLinkTextLocks)
#include "tst_link_text_locks.moc"
