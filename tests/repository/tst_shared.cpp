// A pupil shared by three libraries through the readers' repository, as a model: sequences of the users' work
// drawn from a seed (the desk's edit, deletion, taking back and loans, the year-end promotion, the import
// from the school office, the synchronisation with each answer to its questions, an answer given after
// another library changed the pupil again), each step checked against what each library and the repository
// may hold after it.
//
// VEY_SHARED_SEQUENCES sets the number of sequences (default below), VEY_SHARED_SEED the first seed; a
// failing sequence names its seed and its steps, and VEY_SHARED_SEED=<seed> VEY_SHARED_SEQUENCES=1 runs it
// again alone.

#include "SharedPupil.h"
#include "db/CSQLConnection.h"
#include "repository/CRepositoryReader.h"
#include "repository/CRepositorySync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>
#include <memory>

// A check of the model: on failure (only), the sequence's steps and what each side holds are told.
#define MODEL_CHECK(condition, what)                                                                                   \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QFAIL(qPrintable(fail(what)));                                                                             \
    } while (false)

namespace {

constexpr int kDefaultSequences = 200;
constexpr int kSteps = 14;
const QString kStamp = QStringLiteral("2026-12-01");
const QString kPesel = QStringLiteral("12345678903");
const QString kLockTimeout = QStringLiteral("SET lock_timeout = '20s'");
const QString kDeletionAsked = QStringLiteral("CENTRALNE REPOZYTORIUM\nCzytelnik Usunięty\n");

// A reader as one side holds him; exists false when the side has none.
struct Held {
    int id = 0;
    bool exists = false;
    int V = 0;
    QString KLASA, TEL, ADRES;
    bool operator==(const Held&) const = default;
    QString text() const
    {
        return exists ? QStringLiteral("V=%1 %2 tel=%3 adres=%4").arg(QString::number(V), KLASA, TEL, ADRES) : QStringLiteral("none");
    }
};

Held HeldOf(TestDb::Fresh& db, const QString& table, int id)
{
    Held h;
    if (id <= 0)
        return h;
    const QString row = db.scalar(QStringLiteral("SELECT V || '|' || COALESCE(KLASA, '') || '|' || COALESCE(TEL, '') || '|' || "
                                                 "COALESCE(ADRES, '') FROM %1 WHERE ID = %2")
                                      .arg(table, QString::number(id)));
    const QStringList c = row.split(QLatin1Char('|'));
    if (c.size() < 4)
        return h;
    h.id = id;
    h.exists = true;
    h.V = c[0].toInt();
    h.KLASA = c[1];
    h.TEL = c[2];
    h.ADRES = c[3];
    return h;
}

} // namespace

class TestSharedPupil : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb::Fresh> repo;
    QTemporaryDir home;

    // One library: its database, its school and the model's record of what its users did.
    struct Side {
        QString name;
        std::unique_ptr<TestDb::Fresh> db;
        CSQLConnection repoLink, libLink;
        int school = 0;
        int id = 0;                  // its reader of the pupil (0: none yet)
        bool promoted = false;       // its promotion of the year made
        bool promotedHim = false;    // ... with its reader active (moved him)
        int loans = 0;
        QStringList lent;            // the barcodes of the copies its desk lent him
        QSet<QString> dirty;         // columns its users changed that the repository has not agreed on yet
        bool ownDeletion = false;    // its desk deleted him (and he was not taken back there)
        bool deletionToCarry = false; // ... and a synchronisation has not carried it yet
        bool decided = false;        // it answered Tak or Nie to the repository's deletion in force
    };
    Side sides[3];
    QStringList steps;
    int counter = 0;
    // The time each kind of step took (milliseconds), shown at the end.
    QHash<QString, qint64> spent;
    QHash<QString, int> taken;

    Held held(Side& s) { return HeldOf(*s.db, QStringLiteral("uCZYTL"), s.id); }
    int linkOf(const Side& s)
    {
        return s.id > 0 ? repo->scalar(QStringLiteral("SELECT ID_CZ FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ_LOKAL = %2")
                                           .arg(QString::number(s.school), QString::number(s.id)))
                              .toInt()
                        : 0;
    }
    // The repository reader each library is linked to.
    QList<Held> repositoryHeld()
    {
        QList<Held> all;
        for (Side& s : sides)
            all << HeldOf(*repo, QStringLiteral("uCzytl"), linkOf(s));
        return all;
    }
    void agreeWithRepository(int k)
    {
        const Held mine = held(sides[k]);
        const Held there = repositoryHeld().value(k);
        if (mine.TEL == there.TEL)
            sides[k].dirty.remove(QStringLiteral("TEL"));
        if (mine.ADRES == there.ADRES)
            sides[k].dirty.remove(QStringLiteral("ADRES"));
    }

    QString fail(const QString& what)
    {
        QString now;
        for (Side& s : sides)
            now += QStringLiteral("\n %1: %2; repository %3 (link %4)")
                       .arg(s.name, held(s).text(), HeldOf(*repo, QStringLiteral("uCzytl"), linkOf(s)).text(),
                            repo->scalar(QStringLiteral("SELECT COALESCE(DANE_SYNC, '') FROM uSzkCzytl WHERE ID_SZK = %1 AND "
                                                        "ID_CZ_LOKAL = %2").arg(QString::number(s.school), QString::number(s.id))));
        return what + QStringLiteral("\n steps: ") + steps.join(QStringLiteral("; ")) + now +
               QStringLiteral("\n promotions: ") + repo->scalar("SELECT string_agg(ID_CZ || ':' || ROK, ',') FROM uPromocja");
    }

    bool reset()
    {
        bool ok = repo->exec("DELETE FROM uSzkCzytl; DELETE FROM uCzytl; DELETE FROM uPromocja; DELETE FROM uZaleglosci; "
                             "UPDATE uSzkola SET DATAM = '2026-12-01'");
        for (Side& s : sides) {
            ok = ok && s.db->exec("DELETE FROM uWYPOZ; DELETE FROM uSTWYP; DELETE FROM uODW; DELETE FROM uCZYTL; DELETE FROM ZASOB; DELETE FROM OPIS; DELETE FROM "
                                  "PARAM WHERE PAR_ID IN (43, 46)");
            s.id = s.loans = 0;
            s.promoted = s.promotedHim = s.ownDeletion = s.deletionToCarry = s.decided = false;
            s.dirty.clear();
            s.lent.clear();
        }
        return ok;
    }

    // One synchronisation of side i through the librarian's command: each question answered with answer;
    // onAsked runs at the first question. What it asked; its errors go to errors.
    QStringList synchronise(int i, int answer, QStringList& notes, QStringList& errors, const std::function<void()>& onAsked = {})
    {
        Side& s = sides[i];
        CRepositorySync sync(&s.repoLink, &s.libLink, s.school, kStamp);
        QStringList asked;
        sync.m_ask = [&](const QString& text, unsigned flags) {
            if ((flags & Vey::MB_YESNOCANCEL) != Vey::MB_YESNOCANCEL)
                return Vey::DefaultAnswer(flags);
            asked << text;
            if (asked.size() == 1 && onAsked)
                onAsked();
            return answer;
        };
        if (!sync.Run())
            errors << QStringLiteral("the run did not end");
        errors += sync.m_errors;
        notes = sync.m_notes;
        return asked;
    }

private slots:
    void initTestCase()
    {
        VeyApp().m_workingFolder = home.path() + "/Korfin/VEY Lumetra";
        QDir().mkpath(VeyApp().m_workingFolder + "/LOG");
        QVERIFY(QFile::copy(ImportFiles::SchemaSource(), home.filePath(QStringLiteral("Standard opisu ucznia 1_00.xsd"))));
        qputenv("VEY_PROGRAM_DIR", QFile::encodeName(home.path()));
        SharedPupil::KeepOpen() = true;
        SharedPupil::OnOpen() = kLockTimeout;
        repo = std::make_unique<TestDb::Fresh>(TestDb::Kind::Repository);
        QVERIFY(repo->ok());
        QVERIFY(repo->exec("TRUNCATE uCzytl, uSzkola, uSzkCzytl, uZaleglosci, uPromocja RESTART IDENTITY"));
        // Repository ids must not coincide with library ids.
        QVERIFY(repo->exec("ALTER TABLE uCzytl ALTER COLUMN ID RESTART WITH 1000000"));
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            Side& s = sides[i];
            s.name = QString::fromLatin1(names[i]);
            s.db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
            QVERIFY(s.db->ok());
            s.school = repo->scalar(QStringLiteral("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('Szkoła %1', '%2') RETURNING id")
                                        .arg(s.name, kStamp))
                           .toInt();
            QVERIFY(s.school > 0);
            // Each library's synchronisation on connections of its own, open for the whole program.
            s.repoLink.SetDSN(repo->connectionString());
            s.libLink.SetDSN(s.db->connectionString());
            QVERIFY(s.repoLink.Open() && s.libLink.Open());
            // A lock waited for longer than any step takes is a fault the sequence names (its run's error).
            QVERIFY(Sql::Exec(&s.repoLink, kLockTimeout) && Sql::Exec(&s.libLink, kLockTimeout) && s.db->exec(kLockTimeout));
        }
    }
    void cleanupTestCase()
    {
        SharedPupil::KeepOpen() = false;
        SharedPupil::OnOpen().clear();
        VeyApp().m_mainConnection.Close();
        VeyApp().m_repositoryConnection.Close();
        for (Side& s : sides) {
            s.repoLink.Close();
            s.libLink.Close();
            s.db.reset();
        }
        repo.reset();
    }

    // Each step compared with the model: a library's reader changes by another library's work only in a
    // column the repository holds otherwise and that the library's users did not change since it last agreed
    // with the repository, or after its librarian's "Tak"; his deletion reaches a library only by its
    // "Tak", is asked about once by each library (never by the one that made it) and, once undone by a
    // library's "Nie" or loans, is not made again by any run but that of a library whose own deletion is
    // still to go; a library's promotion moves him once (4b), no side ever holds a class moved twice; a reader
    // who holds a loan is never deleted; the school office's data of today stay at the library that imported
    // them. Every run ends without errors.
    // The sequences in rows of twenty seeds (each row well within a test function's time limit on a loaded machine).
    void model_data()
    {
        QTest::addColumn<quint32>("first");
        QTest::addColumn<int>("sequences");
        const int all = qEnvironmentVariableIsSet("VEY_SHARED_SEQUENCES") ? qEnvironmentVariableIntValue("VEY_SHARED_SEQUENCES")
                                                                         : kDefaultSequences;
        const quint32 seed = qEnvironmentVariableIsSet("VEY_SHARED_SEED") ? quint32(qEnvironmentVariableIntValue("VEY_SHARED_SEED"))
                                                                         : 1u;
        constexpr int kRow = 20;
        for (int start = 0; start < all; start += kRow) {
            const int n = qMin(kRow, all - start);
            QTest::addRow("seeds %u-%u", seed + quint32(start), seed + quint32(start + n - 1)) << seed + quint32(start) << n;
        }
    }
    void model()
    {
        QFETCH(quint32, first);
        QFETCH(int, sequences);
        QElapsedTimer timer;
        timer.start();
        for (int n = 0; n < sequences; ++n) {
            const quint32 seed = first + quint32(n);
            runSequence(seed);
            if (QTest::currentTestFailed()) {
                qWarning("failing sequence: VEY_SHARED_SEED=%u VEY_SHARED_SEQUENCES=1", seed);
                return;
            }
        }
        QStringList costs;
        for (auto it = spent.cbegin(); it != spent.cend(); ++it)
            costs << QStringLiteral("%1 %2x %3 ms").arg(it.key(), QString::number(taken.value(it.key())), QString::number(it.value()));
        qInfo("%d sequences in %lld ms; %s", sequences, timer.elapsed(), qPrintable(costs.join(QStringLiteral(", "))));
    }

private:
    void runSequence(quint32 seed)
    {
        QRandomGenerator random(seed);
        steps.clear();
        steps << QStringLiteral("seed %1").arg(seed);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(reset());
        spent[QStringLiteral("(reset)")] += timer.elapsed();
        // The pupil at A and B, each synchronised once: one repository reader linked to both.
        for (int i : {0, 1}) {
            Side& s = sides[i];
            s.id = s.db->scalar(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, ADRES, PESEL, DATAAM, V) VALUES "
                                               "('Wspólny', 'Jan', 'Wspólny Jan', '3b', 'SP', 'Polna 1', '%1', '2026-11-20', 1) "
                                               "RETURNING ID").arg(kPesel))
                       .toInt();
            QStringList notes, errors;
            synchronise(i, Vey::IDCANCEL, notes, errors);
            MODEL_CHECK(errors.isEmpty(), errors.join('\n'));
        }
        QVERIFY(linkOf(sides[0]) > 0 && linkOf(sides[0]) == linkOf(sides[1]));
        spent[QStringLiteral("(set-up)")] += timer.elapsed();
        ++taken[QStringLiteral("(set-up)")];
        for (int step = 0; step < kSteps; ++step) {
            this->step(random);
            if (QTest::currentTestFailed())
                return;
            if (qEnvironmentVariableIsSet("VEY_SHARED_TRACE"))
                qInfo("%s", qPrintable(fail(QString())));
        }
    }

    void step(QRandomGenerator& random)
    {
        QElapsedTimer timer;
        timer.start();
        const qsizetype known = steps.size();
        stepOnce(random);
        if (steps.size() > known) {
            const QString kind = steps.last().section(QLatin1Char(' '), 1, 1);
            spent[kind] += timer.elapsed();
            ++taken[kind];
        }
    }

    void stepOnce(QRandomGenerator& random)
    {
        const int i = int(random.bounded(3));
        Side& s = sides[i];
        const int op = int(random.bounded(100));
        Held before[3], after[3];
        for (int k = 0; k < 3; ++k)
            before[k] = held(sides[k]);
        QList<Held> repoBefore = repositoryHeld();
        QSet<int> touched{i};
        QString fresh = QString::number(++counter);
        if (op < 18) {
            // The desk's edit (of a deleted reader: his taking back).
            if (s.id == 0)
                return;
            const bool tel = random.bounded(2) == 0;
            steps << s.name + (tel ? QStringLiteral(" edits tel ") : QStringLiteral(" edits adres ")) + fresh;
            MODEL_CHECK(SharedPupil::DeskEdit(*s.db, s.id, tel ? QStringLiteral("T") + fresh : QString(),
                                           tel ? QString() : QStringLiteral("Adres ") + fresh), QStringLiteral("the desk's save failed"));
            s.dirty << (tel ? QStringLiteral("TEL") : QStringLiteral("ADRES"));
            s.ownDeletion = s.deletionToCarry = false;
            // Taken back at the desk: the repository's deletion is this library's to decide again.
            if (before[i].V == 0)
                s.decided = false;
        } else if (op < 28) {
            if (s.id == 0 || before[i].V == 0)
                return;
            steps << s.name + QStringLiteral(" deletes at the desk");
            const bool deleted = SharedPupil::DeskDelete(*s.db, s.id);
            MODEL_CHECK(deleted == (s.loans == 0), QStringLiteral("the desk's deletion with %1 loans").arg(s.loans));
            if (deleted)
                s.ownDeletion = s.deletionToCarry = true;
        } else if (op < 36) {
            // A second promotion in the same school year moves nobody.
            steps << s.name + (s.promoted ? QStringLiteral(" promotes again") : QStringLiteral(" promotes"));
            const QStringList said = SharedPupil::Promote(*s.db, *repo, s.school);
            if (s.promoted) {
                MODEL_CHECK(said.filter(QStringLiteral("została już wykonana")).size() == 1, said.join('\n'));
            } else {
                s.promoted = !said.isEmpty() && said.last() == QStringLiteral("Promocja zakończona.");
                s.promotedHim = s.promoted && before[i].exists && before[i].V == 1;
            }
        } else if (op < 44) {
            if (s.id == 0 || before[i].V == 0)
                return;
            steps << s.name + QStringLiteral(" lends");
            const QString code = SharedPupil::DeskLend(*s.db, s.id);
            MODEL_CHECK(!code.isEmpty(), QStringLiteral("the desk's loan failed"));
            s.lent << code;
            ++s.loans;
        } else if (op < 50) {
            if (s.loans == 0)
                return;
            steps << s.name + QStringLiteral(" takes the loans back");
            for (const QString& code : std::as_const(s.lent))
                MODEL_CHECK(SharedPupil::DeskReturn(*s.db, s.id, code), QStringLiteral("the desk's return of %1 failed").arg(code));
            s.lent.clear();
            s.loans = 0;
        } else if (op < 56) {
            // A pupil the library does not hold yet, or holds deleted (entered anew with his PESEL).
            if (s.id != 0 && before[i].V != 0)
                return;
            // The school office's data of today: this year's class (the next one after the library's promotion).
            steps << s.name + QStringLiteral(" imports from the school office ") + fresh;
            MODEL_CHECK(SharedPupil::ImportPupil(*s.db, home, "Wspólny", "Jan", s.promoted ? "4" : "3", kPesel.toLatin1(),
                                              "ulica=\"Szkolna " + fresh.toLatin1() + "\" tel=\"6" + fresh.toLatin1() + "\""), QStringLiteral("the import failed"));
            s.id = s.db->scalar(QStringLiteral("SELECT ID FROM uCZYTL WHERE PESEL = '%1' AND V = 1").arg(kPesel)).toInt();
            QVERIFY(s.id > 0);
            s.dirty = {QStringLiteral("TEL"), QStringLiteral("ADRES")};
            // Held again: the repository's deletion is this library's to decide again; his own deletion, when
            // the import took back the same reader, goes nowhere now.
            if (before[i].exists) {
                steps.last() += s.id == before[i].id ? QStringLiteral(" (taken back)") : QStringLiteral(" (entered anew)");
                s.ownDeletion = s.decided = false;
                if (s.id == before[i].id)
                    s.deletionToCarry = false;
            }
        } else {
            if (s.id == 0)
                return;
            const int answers[] = {Vey::IDYES, Vey::IDNO, Vey::IDCANCEL};
            const int answer = answers[random.bounded(3)];
            // While this one's question is open: another library changes him and synchronises, or another
            // desk of this library lends him a book.
            int other = -1;
            const int meanwhile = int(random.bounded(6));
            if (meanwhile == 0) {
                const int o = (i + 1 + int(random.bounded(2))) % 3;
                if (sides[o].id != 0 && before[o].V == 1)
                    other = o;
            }
            const bool lendsMeanwhile = meanwhile == 1 && before[i].V == 1;
            // Before it, the librarian takes the pupil deleted in the repository back there in the repository
            // window (a note written): no other library is changed by it, and no library whose deletion of
            // him is decided deletes him there again.
            if (meanwhile == 2 && repoBefore.value(i).exists && repoBefore.value(i).V == 0) {
                steps << s.name + QStringLiteral(" takes him back in the repository window");
                TestMessageBoxes boxes;
                CRepositoryReader window(&s.repoLink, &s.libLink, s.school);
                MODEL_CHECK(window.LoadById(repoBefore.value(i).id) == Loaded::Row, QStringLiteral("the window did not read him"));
                window.SetUwagi(QStringLiteral("wraca ") + fresh);
                MODEL_CHECK(window.Save() == 1, QStringLiteral("the window's save failed: ") + boxes.texts().join('\n'));
                for (int k = 0; k < 3; ++k)
                    MODEL_CHECK(k == i || held(sides[k]) == before[k], QStringLiteral("%1 changed by %2's repository window").arg(sides[k].name, s.name));
                MODEL_CHECK(repositoryHeld().value(i).V == 1, QStringLiteral("not taken back in the repository window"));
                for (int k = 0; k < 3; ++k)
                    before[k] = held(sides[k]);
                repoBefore = repositoryHeld();
                // Taken back: a later deletion is asked about anew.
                for (Side& o : sides)
                    o.decided = false;
            }
            steps << s.name + QStringLiteral(" synchronises, ") +
                         (answer == Vey::IDYES ? QStringLiteral("Tak") : answer == Vey::IDNO ? QStringLiteral("Nie") : QStringLiteral("Anuluj")) +
                         (other >= 0 ? QStringLiteral(", meanwhile %1 edits tel and synchronises").arg(sides[other].name) : QString()) +
                         (lendsMeanwhile ? QStringLiteral(", meanwhile another desk lends") : QString());
            QStringList notes, errors, otherErrors;
            QList<Held> repoMeanwhile = repoBefore;
            const QStringList asked = synchronise(i, answer, notes, errors, other < 0 && !lendsMeanwhile ? std::function<void()>() : [&] {
                if (lendsMeanwhile) {
                    const QString code = SharedPupil::DeskLend(*s.db, s.id);
                    if (code.isEmpty()) {
                        otherErrors << QStringLiteral("the loan failed");
                    } else {
                        s.lent << code;
                        ++s.loans;
                    }
                    return;
                }
                Side& o = sides[other];
                if (!SharedPupil::DeskEdit(*o.db, o.id, QStringLiteral("M") + fresh)) {
                    otherErrors << QStringLiteral("the desk's save failed");
                    return;
                }
                o.dirty << QStringLiteral("TEL");
                QStringList otherNotes;
                synchronise(other, Vey::IDCANCEL, otherNotes, otherErrors);
                repoMeanwhile = repositoryHeld();
                touched << other;
                agreeWithRepository(other);
            });
            steps.last() += QStringLiteral(" (asked %1)").arg(asked.size());
            MODEL_CHECK(errors.isEmpty() && otherErrors.isEmpty(), (errors + otherErrors).join('\n'));
            for (int k = 0; k < 3; ++k)
                after[k] = held(sides[k]);
            const QList<Held> repoAfter = repositoryHeld();
            const bool deletionAsked = !asked.filter(kDeletionAsked).isEmpty();
            // A deletion is asked about once by each library, never by the one that made it.
            MODEL_CHECK(!deletionAsked || (!s.decided && !s.ownDeletion), s.name + QStringLiteral(" asked about the deletion again:\n") + asked.join("\n---\n"));
            // The library's reader.
            const Held& b = before[i];
            const Held& a = after[i];
            MODEL_CHECK(!(b.V == 0 && a.V == 1), s.name + QStringLiteral(" brought back by a synchronisation"));
            MODEL_CHECK(!(b.V == 1 && a.V == 0) || (deletionAsked && answer == Vey::IDYES), s.name + QStringLiteral(" deleted unasked"));
            if (b.V == 1 && a.V == 1 && answer != Vey::IDYES) {
                for (const auto& [column, was, now] : {std::tuple{QStringLiteral("TEL"), b.TEL, a.TEL},
                                                       std::tuple{QStringLiteral("ADRES"), b.ADRES, a.ADRES}}) {
                    if (was == now)
                        continue;
                    MODEL_CHECK(!s.dirty.contains(column), QStringLiteral("%1's own %2 %3 overwritten by %4 unasked").arg(s.name, column, was, now));
                    bool fromRepository = false;
                    for (const Held& r : repoBefore + repoMeanwhile)
                        fromRepository = fromRepository || (column == QStringLiteral("TEL") ? r.TEL : r.ADRES) == now;
                    MODEL_CHECK(fromRepository, QStringLiteral("%1's %2 became %3, held nowhere").arg(s.name, column, now));
                }
            }
            // The repository's deletion: made only by a library whose own deletion is still to go, undone only
            // by a library's "Nie" or its loans.
            const Held& rb = repoBefore.value(i);
            const Held& ra = repoAfter.value(i);
            if (rb.exists && ra.exists && rb.id == ra.id && other < 0) {
                MODEL_CHECK(!(rb.V == 1 && ra.V == 0) || s.deletionToCarry, QStringLiteral("the repository's reader deleted again by %1").arg(s.name));
                MODEL_CHECK(!(rb.V == 0 && ra.V == 1) || (deletionAsked && answer == Vey::IDNO) || s.loans > 0, QStringLiteral("the repository's reader taken back by %1 unasked").arg(s.name));
            }
            if (deletionAsked && answer != Vey::IDCANCEL)
                s.decided = true;
            s.deletionToCarry = false;
            // A deletion carried to the repository now is one the libraries decide anew.
            for (qsizetype k = 0; k < repoAfter.size(); ++k)
                if (repoBefore.value(k).exists && repoBefore.value(k).V == 1 && repoAfter.value(k).V == 0)
                    for (Side& o : sides)
                        o.decided = false;
            // What the library and the repository agree on, or what its "Tak" took, is no longer its own change.
            agreeWithRepository(i);
            if (answer == Vey::IDYES && !asked.isEmpty()) {
                if (a.TEL != b.TEL)
                    s.dirty.remove(QStringLiteral("TEL"));
                if (a.ADRES != b.ADRES)
                    s.dirty.remove(QStringLiteral("ADRES"));
            }
        }
        for (int k = 0; k < 3; ++k)
            after[k] = held(sides[k]);
        // Libraries whose users did nothing in this step hold what they held.
        for (int k = 0; k < 3; ++k)
            MODEL_CHECK(touched.contains(k) || after[k] == before[k], QStringLiteral("%1 changed by another library's work: %2 -> %3")
                                         .arg(sides[k].name, before[k].text(), after[k].text()));
        for (int k = 0; k < 3; ++k) {
            const Side& o = sides[k];
            const Held& h = after[k];
            if (!h.exists)
                continue;
            MODEL_CHECK(o.loans == 0 || h.V == 1, o.name + QStringLiteral(" deleted with a loan"));
            MODEL_CHECK(h.KLASA == QStringLiteral("3b") || h.KLASA == QStringLiteral("4b"), QStringLiteral("%1 holds class %2").arg(o.name, h.KLASA));
            MODEL_CHECK(!o.promotedHim || h.KLASA == QStringLiteral("4b"), QStringLiteral("%1's promotion undone: %2").arg(o.name, h.KLASA));
        }
        for (const Held& r : repositoryHeld())
            MODEL_CHECK(!r.exists || r.KLASA == QStringLiteral("3b") || r.KLASA == QStringLiteral("4b"), QStringLiteral("the repository holds class ") + r.KLASA);
    }
};

// QtTest's time limit of a test function (QTEST_FUNCTION_TIMEOUT, 300 s by default) runs over all the rows of a
// data-driven function together, not row by row: the model's rows are one function, so its limit is set from
// the number of sequences (5 s each, several times what one takes on a loaded machine) unless given.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT")) {
        const int sequences = qEnvironmentVariableIsSet("VEY_SHARED_SEQUENCES") ? qEnvironmentVariableIntValue("VEY_SHARED_SEQUENCES")
                                                                               : kDefaultSequences;
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qMax(300, 60 + 5 * sequences) * 1000LL));
    }
    QApplication app(argc, argv);
    TestSharedPupil test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shared.moc"
