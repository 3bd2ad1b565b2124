#pragma once
// Faults injected into the statements an import sends for its descriptions: a trigger refuses the
// statement with a chosen SQLSTATE, or ends the session's link (pg_terminate_backend), when it writes for
// one record of the file; at the commit, a deferred constraint trigger does the same. The table of them is
// generated: every kind of statement, at the first, a middle and the last record of a batch, refused or
// with the link ended, the refusals going round the states below.
//
// The records of the files: record i (from 1) has the number "q<i>", the author "Autor q<i>", the title
// "Tytuł q<i>" and the subject "Hasło q<i>".
//
// EveryStatementFaulted makes the statements themselves fail, one after another, through a
// StatementFaultProxy (with other faults in the same run where a turn asks for them).
// StatementDeletedMeanwhile deletes a save's statement from another session while the save runs.

#include "db/SqlStatement.h"
#include "import/Import.h"
#include "tests/import/StatementFaultProxy.h"
#include "tests/support/TestDb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <functional>

namespace ImportFaults {

enum class Statement {
    Description,    // the OPIS row
    NewTerm,        // a new row of a dictionary (a title)
    TermFlags,      // the document types of a heading already in its dictionary
    TermLink,       // the link of a description to a heading
    StatementLink,  // the link of a description to the import's statement
    StatementNotes, // the statement's notes that count the descriptions (the ISO 2709 command)
    Commit,         // the commit of the description's transaction
    StatementRow,   // the import's statement itself (before any record)
    FileNoted,      // the file noted as imported (the import from the descriptions server)
};

struct Fault {
    Statement statement = Statement::Description;
    int record = 0;  // the record whose statement fails (from 1); 0: a statement of no record
    QString state;   // the SQLSTATE of the refusal; empty: the link is ended
};

// The refusals' states, taken in turn: a full disk, a check, a right missing, a serialization failure, a
// deadlock, a lock not available, a unique key (not a number already in the bank), a plain exception, a
// text too long and a cancelled statement.
inline QStringList States()
{
    return {"53100", "23514", "42501", "40001", "40P01", "55P03", "23505", "P0001", "22001", "57014"};
}

inline QString Number(int i) { return QStringLiteral("q%1").arg(i); }
inline QString Title(int i) { return QStringLiteral("Tytuł q%1").arg(i); }
inline QString Author(int i) { return QStringLiteral("Autor q%1").arg(i); }

// The words of a refusal, which the closing note repeats.
inline QString RefusalText(const QString& state) { return QStringLiteral("odmowa testowa %1").arg(state); }

inline QString Name(Statement s)
{
    switch (s) {
    case Statement::Description: return QStringLiteral("description");
    case Statement::NewTerm: return QStringLiteral("new term");
    case Statement::TermFlags: return QStringLiteral("term flags");
    case Statement::TermLink: return QStringLiteral("term link");
    case Statement::StatementLink: return QStringLiteral("statement link");
    case Statement::StatementNotes: return QStringLiteral("statement notes");
    case Statement::Commit: return QStringLiteral("commit");
    case Statement::StatementRow: return QStringLiteral("statement");
    case Statement::FileNoted: return QStringLiteral("file noted");
    }
    return QString();
}

inline QString Name(const Fault& f)
{
    return QStringLiteral("%1, record %2, %3")
        .arg(Name(f.statement), QString::number(f.record), f.state.isEmpty() ? QStringLiteral("link ended") : f.state);
}

// The faults of the statements given: each statement of a record at records 1, the middle and the last,
// refused and with the link ended; each statement of no record once each way.
inline QList<Fault> Table(const QList<Statement>& statements, int records)
{
    QList<Fault> faults;
    const QStringList states = States();
    qsizetype next = 0;
    for (Statement s : statements) {
        const bool ofRecord = s != Statement::StatementRow && s != Statement::FileNoted;
        const QList<int> at = ofRecord ? QList<int>{1, (records + 1) / 2, records} : QList<int>{0};
        for (int record : at) {
            faults.append({s, record, states.at(next++ % states.size())});
            faults.append({s, record, QString()});
        }
    }
    return faults;
}

// The statements that install the fault (on a bank emptied before), and those that take it away.
inline QString Install(const Fault& f)
{
    const QString title = QStringLiteral("'%1'").arg(Title(f.record));
    const QString ofRecord = QStringLiteral("NEW.WST_OPIS_ID IN (SELECT OPIS_ID FROM OPIS WHERE OPIS_TYTUL = %1)").arg(title);
    QString table, when = QStringLiteral("BEFORE INSERT"), condition, before;
    switch (f.statement) {
    case Statement::Description: table = "OPIS"; condition = "NEW.OPIS_TYTUL = " + title; break;
    case Statement::NewTerm: table = "KAT_TYTUL"; condition = "NEW.KTYT_TEKST = " + title; break;
    case Statement::TermFlags:
        // The heading is in the dictionary already, for another type of document: its types are updated.
        before = QStringLiteral("INSERT INTO HASLA_OS (HOS_DODAT, HOS_TEKST, HOS_TYP_DOK) VALUES ('', '%1', '100000000'); ").arg(Author(f.record));
        table = "HASLA_OS";
        when = "BEFORE UPDATE";
        condition = QStringLiteral("NEW.HOS_TEKST = '%1'").arg(Author(f.record));
        break;
    case Statement::TermLink: table = "WYST_HOS"; condition = ofRecord; break;
    case Statement::StatementLink: table = "WYST_ZST"; condition = ofRecord; break;
    case Statement::StatementNotes:
        // The notes that count the record's description, just linked to the statement.
        table = "ZESTAW";
        when = "BEFORE UPDATE";
        condition = QStringLiteral("EXISTS (SELECT 1 FROM WYST_ZST w JOIN OPIS o ON o.OPIS_ID = w.WST_OPIS_ID "
                                   "WHERE w.WST_ZST_ID = NEW.ZST_ID AND o.OPIS_TYTUL = %1)")
                        .arg(title);
        break;
    case Statement::Commit: table = "OPIS"; when = "AFTER INSERT"; condition = "NEW.OPIS_TYTUL = " + title; break;
    case Statement::StatementRow: table = "ZESTAW"; condition = "true"; break;
    case Statement::FileNoted: table = "FTP_LIST"; condition = "true"; break;
    }
    const QString act = f.state.isEmpty()
                            ? QStringLiteral("PERFORM pg_terminate_backend(pg_backend_pid());")
                            : QStringLiteral("RAISE EXCEPTION '%1' USING ERRCODE = '%2';").arg(RefusalText(f.state), f.state);
    const QString trigger =
        f.statement == Statement::Commit
            ? QStringLiteral("CREATE CONSTRAINT TRIGGER vey_fault AFTER INSERT ON %1 DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                             "EXECUTE FUNCTION vey_fault()")
                  .arg(table)
            : QStringLiteral("CREATE TRIGGER vey_fault %1 ON %2 FOR EACH ROW EXECUTE FUNCTION vey_fault()").arg(when, table);
    return before
           + QStringLiteral("CREATE FUNCTION vey_fault() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN IF %1 THEN %2 END IF; "
                            "RETURN NEW; END $f$; ")
                 .arg(condition, act)
           + trigger;
}

inline QString Clear()
{
    QStringList drops;
    for (const char* table : {"OPIS", "KAT_TYTUL", "HASLA_OS", "WYST_HOS", "WYST_ZST", "ZESTAW", "FTP_LIST"})
        drops << QStringLiteral("DROP TRIGGER IF EXISTS vey_fault ON %1").arg(QLatin1String(table));
    return drops.join(QStringLiteral("; ")) + QStringLiteral("; DROP FUNCTION IF EXISTS vey_fault()");
}

using Work = std::function<void()>;

// The faults of one turn: the statement numbered at (from 1) of the clean run failing as kind says (state:
// the refusal's), with any others the turn needs.
using Turn = std::function<QList<StatementFaultProxy::Fault>(qsizetype at, StatementFaultProxy::Kind kind, const QString& state)>;
// The statement at counted among all the statements of the run.
inline Turn AtNumber()
{
    return [](qsizetype at, StatementFaultProxy::Kind kind, const QString& state) {
        return QList<StatementFaultProxy::Fault>{{QString(), int(at), kind, state}};
    };
}
// The statement at of the clean run's statements counted among those of its class (the third batch's
// COMMIT is the third COMMIT, however the batches before were cut), after the faults given.
inline Turn OfItsClass(const QStringList& statements, const QList<StatementFaultProxy::Fault>& before = {})
{
    return [statements, before](qsizetype at, StatementFaultProxy::Kind kind, const QString& state) {
        QList<StatementFaultProxy::Fault> faults = before;
        faults.append({StatementFaultProxy::ClassOf(statements.at(at - 1)), StatementFaultProxy::OccurrenceOf(statements, at), kind, state});
        return faults;
    };
}
// Runs the work with the statement of the turn failing, and leaves the proxy and the connection settled.
using Faulted = std::function<void(const Work& work)>;

// Another workstation deletes the newest statement of the bank (the save's own) while a save of several
// descriptions runs: the description that comes after `before` + 1 descriptions are in the bank waits at
// its insert on a lock the test holds until Delete has deleted the statement.
class StatementDeletedMeanwhile {
public:
    StatementDeletedMeanwhile(TestDb::Fresh& bank, int before) : m_bank(bank)
    {
        m_holder.SetDSN(bank.connectionString());
        m_ok = m_holder.Open() && Sql::Exec(&m_holder, QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kLock))
               && bank.exec(QStringLiteral("CREATE FUNCTION vey_held() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                           "IF (SELECT count(*) FROM OPIS) > %1 THEN PERFORM pg_advisory_xact_lock_shared(%2); END IF; "
                                           "RETURN NEW; END $$; "
                                           "CREATE TRIGGER vey_held BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION vey_held()")
                                .arg(QString::number(before), QString::number(kLock)));
    }
    ~StatementDeletedMeanwhile()
    {
        Release();
        (void)m_bank.exec(QStringLiteral("DROP TRIGGER IF EXISTS vey_held ON OPIS; DROP FUNCTION IF EXISTS vey_held()"));
    }
    StatementDeletedMeanwhile(const StatementDeletedMeanwhile&) = delete;
    StatementDeletedMeanwhile& operator=(const StatementDeletedMeanwhile&) = delete;
    bool ok() const { return m_ok; }
    // Waits (ten seconds at most) until a description waits at the lock, deletes the newest statement and
    // lets the save go on: the statement's id, 0 when no description came to wait.
    int Delete()
    {
        int id = 0;
        for (int i = 0; i < 200 && id == 0; ++i) {
            if (TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND objid = %1")
                                        .arg(kLock))
                != QLatin1String("0")) {
                id = m_bank.scalar(QStringLiteral("SELECT max(ZST_ID) FROM ZESTAW")).toInt();
                if (!m_bank.exec(QStringLiteral("DELETE FROM ZESTAW WHERE ZST_ID = %1").arg(id)))
                    id = 0;
                break;
            }
            QThread::msleep(50);
        }
        Release();
        return id;
    }

private:
    static constexpr int kLock = 71312;
    void Release()
    {
        if (m_holder.IsConnected()) {
            (void)Sql::Exec(&m_holder, QStringLiteral("SELECT pg_advisory_unlock_all()"));
            m_holder.Close();
        }
    }
    TestDb::Fresh& m_bank;
    CSQLConnection m_holder;
    bool m_ok = false;
};

// Each statement of an import made to fail in turn, as kind says, through the proxy that the connection
// goes through: statements are those a clean run of the import sent, from the one numbered from on; turn
// names the faults of each (by default the statement of that number). For each, attempt(at, refusal,
// faulted) (at: the statement's number, from 1) prepares the run, calls faulted with the import's work and
// says what went wrong (an empty text: nothing). faulted opens the connection again when its link was lost, runs the work with the
// statement failing (refused with the next of States(), whose words refusal holds; empty when the link is
// what fails), and then, after a run that stopped the server, brings it back; with reopen, the connection
// is then opened again at once and what the stopped server kept is dropped, as the next import drops it.
// The runs that went wrong are told, and fail the test.
inline void EveryStatementFaulted(StatementFaultProxy& proxy, CSQLConnection& connection, const QStringList& statements,
                                  StatementFaultProxy::Kind kind, bool reopen,
                                  const std::function<QString(qsizetype at, const QString& refusal, const Faulted& faulted)>& attempt,
                                  const Turn& turn = AtNumber(), qsizetype from = 1)
{
    const QStringList states = States();
    QStringList failures;
    for (qsizetype at = from; at <= statements.size(); ++at) {
        const QString state = states.at(at % states.size());
        const Faulted faulted = [&](const Work& work) {
            if (!connection.IsConnected() || connection.m_linkLost) {
                connection.Close();
                QVERIFY(connection.Open());
            }
            proxy.Arm(turn(at, kind, state));
            work();
            proxy.Disarm();
            if (!proxy.Down())
                return;
            proxy.Restart();
            if (reopen) {
                connection.Close();
                QVERIFY(connection.Open());
                Import::DropLeftStatements(&connection);
            }
        };
        const QString wrong = attempt(at, kind == StatementFaultProxy::Kind::Refuse ? StatementFaultProxy::Words(state) : QString(), faulted);
        if (QTest::currentTestFailed())
            return;
        if (!wrong.isEmpty())
            failures << QStringLiteral("statement %1 of %2: %3\n").arg(QString::number(at), QString::number(statements.size()),
                                                                       statements.at(at - 1).left(200))
                            + wrong;
    }
    for (const QString& failure : std::as_const(failures))
        qInfo().noquote() << failure << "\n";
    QVERIFY2(failures.isEmpty(),
             qPrintable(QStringLiteral("%1 statements of %2 (told above)").arg(QString::number(failures.size()), QString::number(statements.size()))));
}

} // namespace ImportFaults
