// The save of a new description on a real database: the OPIS row, the dictionaries and the five indexes
// written in one transaction; a failing step leaves nothing behind; the quiet save shows no box and runs
// on a worker thread; the take-over of a bank description.

#include "CatalogTestDb.h"
#include "catalog/Opis.h"
#include "db/SqlStatement.h"
#include "tests/import/StatementFaultProxy.h"
#include "tests/support/TestMessageBoxes.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// The tests fill an Opis or load one, save it through Save, SaveQuiet or SaveAndRebuildIndexes,
// and then question the database itself rather than the object. Failures are brought about by
// triggers or by a proxy that refuses one statement, and the row counts before and after show
// whether anything stayed behind. Each test, and each data row, gets a new main database with the
// dictionaries filled; the log directory is shared by the whole class.
class TestOpisSave : public QObject {
    Q_OBJECT
private:
    // Takes the place of the user's data directory, so the log is written here and is removed
    // together with this object.
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;

    QString Scalar(const QString& sql) { return m_db->scalar(sql); }
    // The saves run on this connection, and so does m_db->exec: a statement given to exec after
    // BeginTrans belongs to the same transaction.
    CSQLConnection* Conn() { return &m_db->connection(); }

    // Mixes headings the dictionaries already have ("Mickiewicz, Adam", "Poezja polska") with new
    // ones ("Nowak, Piotr", "Nowy temat - Podtemat", "Nowa seria"), so one save has to both find
    // rows and add them. The counts expected from Written depend on this mix.
    static void FillBook(Opis& o)
    {
        o.title = "Pan Tadeusz";
        o.titleAddition = "czyli Ostatni zajazd na Litwie";
        o.responsibility = "Adam Mickiewicz";
        o.variantTitle = "Tadeusz";
        o.authors << "Mickiewicz, Adam" << "Nowak, Piotr";
        o.subjects << "Poezja polska" << "Nowy temat - Podtemat";
        // The id -1 says that no series row is known yet; the save has to find or add one by the
        // title.
        o.series.Add({-1, "Nowa seria", "", "3"});
        o.ukd = "821.162.1";
        o.place = "Warszawa";
        // Longer than the 30 characters that OPIS_WYDAWCA keeps, to show the cut in the column.
        o.publisher = "Wydawnictwo Literackie o nazwie dłuższej niż trzydzieści znaków";
        o.date = "2005";
        o.isbn = "978-83-08-03456-7";
    }
    // Every row the save of FillBook writes.
    QString Written()
    {
        // In PostgreSQL + binds tighter than ||, so the last part is one number, the sum of the
        // five link tables, and not five numbers in a row.
        return Scalar("SELECT (SELECT count(*) FROM OPIS) || '/' || (SELECT count(*) FROM HASLA_OS) || '/' || "
                      "(SELECT count(*) FROM SLOWA_KL) || '/' || (SELECT count(*) FROM SERIA) || '/' || "
                      "(SELECT count(*) FROM KAT_TYTUL) || '/' || (SELECT count(*) FROM KAT_UKD) || '/' || "
                      "(SELECT count(*) FROM WYST_TYT) + (SELECT count(*) FROM WYST_UKD) + (SELECT count(*) FROM WYST_SER) "
                      "+ (SELECT count(*) FROM WYST_HOS) + (SELECT count(*) FROM WYST_SKL)");
    }
    QString LogText()
    {
        // An unreadable log gives an empty text, so a check that it contains a message fails as it
        // should.
        QFile f(m_home.path() + "/Korfin/VEY Lumetra/LOG/vey.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        // Set before any save runs, because the log's place is derived from this variable. LogText
        // reads the same path below it.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        VeyApp().m_schemaVersion = 227;
    }
    void init()
    {
        // A new database for each run keeps the triggers, dropped indexes and rows of one test
        // away from the next, and lets the tests expect exact numbers such as 101 for the first
        // heading added.
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        QVERIFY(CatalogTestDb::AddDictionaries(*m_db));
    }
    void cleanup() { m_db.reset(); }

    void saveNewBook()
    {
        TestMessageBoxes boxes;
        Opis o;
        // The two arguments become the two digits of the type code: 1 and 0 give 10, 1 and 1 give
        // 11, 7 and 0 give 70.
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(o.Save());
        QCOMPARE(boxes.count(), 0);
        const int id = o.GetId();
        QVERIFY(id > 0);
        // After a successful save the object stands for a stored row: it has the row's id and is
        // no longer new.
        QVERIFY(!o.isNew);
        const QString where = QString(" WHERE OPIS_ID = %1").arg(id);

        // COALESCE is needed because a NULL joined with || would turn the whole result into NULL.
        // The title column holds title and addition joined by " : ", the author column the first
        // author alone, and the publisher is cut to "Wydawnictwo Literackie o nazwi", 30
        // characters.
        QCOMPARE(Scalar("SELECT OPIS_TYP || '|' || OPIS_TYTUL || '|' || OPIS_AUTOR || '|' || OPIS_MWYD || '|' || "
                        "OPIS_WYDAWCA || '|' || OPIS_RWYD || '|' || COALESCE(OPIS_RKS_ID::text, 'NULL') FROM OPIS" + where),
                 QString("10|Pan Tadeusz : czyli Ostatni zajazd na Litwie|Mickiewicz, Adam|Warszawa|"
                         "Wydawnictwo Literackie o nazwi|2005|NULL"));
        // The record holds the numbers of heading rows, not their texts. The first author is the
        // existing row 1 and goes into 100; the second is new, gets 101 and goes into 700. The
        // series is new too, 101 in its own table, and its empty x subfield is still written.
        const QString stored = Scalar("SELECT OPIS_DANE FROM OPIS" + where);
        QCOMPARE(stored, o.recordText);
        QVERIFY(stored.startsWith("001  avey2000\r\n"));
        QVERIFY(stored.contains("\r\n100  a1\r\n"));
        QVERIFY(stored.contains("\r\n700  a101\r\n"));
        QVERIFY(stored.contains("\r\n440  a101\rx\rv3\r\n"));

        // The new heading heads its own group, is used by a book and marked used; the new subject heading
        // got its authority record.
        QCOMPARE(Scalar("SELECT HOS_ID || '|' || HOS_NUM_GR || '|' || HOS_KATAL || '|' || HOS_TYP_DOK || '|' || HOS_ICON "
                        "FROM HASLA_OS WHERE HOS_TEKST = 'Nowak, Piotr'"),
                 QString("101|101|T|100000001|3"));
        // The heading is split at " - " for its authority record: the first part becomes subfield
        // a, the second subfield x.
        QCOMPARE(Scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_TEKST = 'Nowy temat - Podtemat'"),
                 QString("001  avey2000\r\n150  aNowy temat\rxPodtemat\r\n"));
        // The three columns are joined without separators: "T", "100000001" and "1". Row 1 was
        // there before the save, so a heading that is found is marked as used just like one that
        // is added.
        QCOMPARE(Scalar("SELECT SKL_KATAL || SKL_TYP_DOK || SKL_ICON FROM SLOWA_KL WHERE SKL_ID = 1"), QString("T1000000011"));
        QCOMPARE(Scalar("SELECT SER_TYP_DOK || '|' || SER_ICON FROM SERIA WHERE SER_TEKST = 'Nowa seria'"),
                 QString("100000001|1"));
        // Two title terms are indexed for this book: the title with its addition, and the variant
        // title.
        QCOMPARE(Scalar("SELECT string_agg(KTYT_TEKST || '=' || KTYT_TYP_DOK, ';' ORDER BY KTYT_TEKST) FROM KAT_TYTUL k "
                        "JOIN WYST_TYT w ON w.WST_KTYT_ID = k.KTYT_ID WHERE w.WST_OPIS_ID = " + QString::number(id)),
                 QString("Pan Tadeusz : czyli Ostatni zajazd na Litwie=100000001;Tadeusz=100000001"));
        QCOMPARE(Scalar(QString("SELECT OPIS_TYTUL_ODMIENNY_ID = (SELECT KTYT_ID FROM KAT_TYTUL WHERE KTYT_TEKST = "
                                "'Tadeusz') FROM OPIS WHERE OPIS_ID = %1").arg(id)),
                 QString("1"));
        // One description; one heading more than before in each of the person, subject and series
        // dictionaries, giving 4, 4 and 2; two titles and one classification number. The 8 links
        // are 2 titles, 1 classification number, 1 series, 2 persons and 2 subjects.
        QCOMPARE(Written(), QString("1/4/4/2/2/1/8"));

        // Read back, the description has what was saved.
        Opis back;
        // The authors and subjects compared below were stored as numbers, so equal texts show that
        // the numbers lead to the right rows.
        QVERIFY(back.Load(id, Conn()) == Loaded::Row);
        QCOMPARE(back.authors, o.authors);
        QCOMPARE(back.subjects, o.subjects);
        QCOMPARE(back.series.GetAt(0).title, QString("Nowa seria"));
        QCOMPARE(back.variantTitleId, o.variantTitleId);

        // Saving it as a description of its own (a copy) inserts a second row and links only it.
        back.isCopy = true;
        back.title = "Pan Tadeusz (wyd. 2)";
        QVERIFY(back.Save());
        // The object moves on to the new row; the first row stays as it was.
        QVERIFY(back.GetId() != id);
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("2"));
        // Two links, one for each author: the copy gets a full set of its own.
        QCOMPARE(Scalar(QString("SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1").arg(back.GetId())), QString("2"));
        QCOMPARE(boxes.count(), 0);
    }

    void refusedWithoutIndex()
    {
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        // A place feeds none of the indexes, so a description with nothing else could not be found
        // again and is refused before a row is written.
        o.place = "Kraków";
        QVERIFY(!o.Save());
        QCOMPARE(boxes.texts(), QStringList{"Opis musi posiadać przynajmniej jeden indeks."});
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("0"));
        QVERIFY(o.isNew);
    }

    void failingIndexStepLeavesNothing_data()
    {
        // Both ways of saving must undo their work alike; they differ in how the failure is told,
        // by a message box or in the log.
        QTest::addColumn<bool>("quiet");
        QTest::newRow("editor's save") << false;
        QTest::newRow("quiet save") << true;
    }
    void failingIndexStepLeavesNothing()
    {
        QFETCH(bool, quiet);
        // Taken after the dictionaries were filled, so the comparison below also covers headings
        // the failed save had added.
        const QString before = Written();
        // The exception makes the INSERT of the classification link fail inside the server, with a
        // text that can be looked for in the log. The save has a description row, headings and
        // other links to write as well, and none of them may stay.
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'refused by test'; END $$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON WYST_UKD FOR EACH ROW EXECUTE FUNCTION refuse();"));
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(!(quiet ? o.SaveQuiet() : o.Save()));
        QCOMPARE(Written(), before);
        QVERIFY(o.isNew);
        // The id must go back to 0 along with isNew: an object that kept the id of a row taken
        // back would later try to update a row that does not exist.
        QCOMPARE(o.GetId(), 0);
        QVERIFY(o.GetLastError().startsWith("Błąd zapisu opisu"));
        if (quiet) {
            QCOMPARE(boxes.count(), 0);
            // The quiet save shows nothing to a user, so the server's own message has to reach the
            // log.
            QVERIFY(LogText().contains("refused by test"));
        } else {
            // Tested with contains, as a failing step may show a message of its own before this
            // one.
            QVERIFY(boxes.texts().contains("Błąd zapisu opisu"));
        }
        // A transaction left open here would swallow whatever the connection does next.
        QVERIFY(!Conn()->InTransaction());

        // Once the step works again, the same object saves with every link, each once.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON WYST_UKD"));
        // The numbers the failed attempt had given to new headings went with its rows, so this
        // save has to find or add the headings afresh. The full counts show that it neither skips
        // a link it believes done nor makes one twice.
        QVERIFY(quiet ? o.SaveQuiet() : o.Save());
        QCOMPARE(Written(), QString("1/4/4/2/2/1/8"));
    }

    // The server refuses the save's commit (a check it makes only then): the save does not say the
    // description is saved, and nothing of it is stored.
    void refusedCommitFailsTheSave_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("editor's save") << false;
        QTest::newRow("quiet save") << true;
    }
    void refusedCommitFailsTheSave()
    {
        QFETCH(bool, quiet);
        const QString before = Written();
        // A deferred constraint trigger is run at COMMIT. Every statement of the save therefore
        // succeeds, and the refusal comes at the last moment, when a save that ignores the result
        // of its commit would already report success.
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'refused by test'; END $$;"
                           "CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON OPIS DEFERRABLE INITIALLY DEFERRED "
                           "FOR EACH ROW EXECUTE FUNCTION refuse();"));
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        const bool saved = quiet ? o.SaveQuiet() : o.Save();
        QCOMPARE(o.GetLastError(), QString("Błąd zapisu opisu"));
        // One box in the ordinary save and none in the quiet one; no dictionary or index step
        // complains, as all of them succeeded.
        QCOMPARE(boxes.texts(), quiet ? QStringList() : QStringList{"Błąd zapisu opisu"});
        QVERIFY(!saved);
        QCOMPARE(Written(), before);
        QVERIFY(o.isNew);
        // The row did have an id inside the transaction; after the refused commit the object must
        // not keep it.
        QCOMPARE(o.GetId(), 0);
        QVERIFY(!Conn()->InTransaction());
    }

    void failingDictionaryStepLeavesNothing()
    {
        // The trigger sits on the series dictionary, so the failure comes while "Nowa seria" is
        // being added as a heading, not while a link is made.
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'refused by test'; END $$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON SERIA FOR EACH ROW EXECUTE FUNCTION refuse();"));
        const QString before = Written();
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(!o.Save());
        QCOMPARE(Written(), before);
        // Two boxes in this order: the dictionary step names what went wrong, then the save
        // reports that the whole description was not stored.
        QCOMPARE(boxes.texts(), (QStringList{"Opis: Błąd dodania tytułu serii", "Błąd zapisu opisu"}));
    }

    // A rewrite that fails half-way inside a transaction the caller holds takes back all of its own work
    // (the row update, the headings it added, the links it made) and none of the caller's, which commits.
    void failingRewriteInsideCallersTransaction()
    {
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(o.Save());
        const int id = o.GetId();
        // arg replaces every %1 with the id. The result holds the five link counts of this
        // description and then its title and record text, so a change in any of them shows in one
        // comparison.
        const QString linksOf = QString("SELECT (SELECT count(*) FROM WYST_TYT WHERE WST_OPIS_ID = %1) || '/' || "
                                        "(SELECT count(*) FROM WYST_UKD WHERE WST_OPIS_ID = %1) || '/' || "
                                        "(SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1) || '/' || "
                                        "(SELECT count(*) FROM WYST_SKL WHERE WST_OPIS_ID = %1) || '/' || "
                                        "(SELECT count(*) FROM WYST_SER WHERE WST_OPIS_ID = %1) || '|' || "
                                        "(SELECT OPIS_TYTUL || OPIS_DANE FROM OPIS WHERE OPIS_ID = %1)")
                                    .arg(id);
        const QString before = Scalar(linksOf);
        const QString headings = Scalar("SELECT count(*) FROM HASLA_OS");
        // Created after the first save, which needed to insert its own classification link.
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'refused by test'; END $$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON WYST_UKD FOR EACH ROW EXECUTE FUNCTION refuse();"));

        // Within a transaction held by the caller, a failing save may not roll everything back. In
        // PostgreSQL, taking back one part of a transaction needs a savepoint set before that
        // part.
        QVERIFY(Conn()->BeginTrans());
        // The caller's own work: a statement and a new description saved in the same transaction.
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) "
                           "VALUES ('', 'Praca obok', '100000000', 0)"));
        Opis other;
        other.SetNewType(1, 0, Conn());
        // This description has no classification number, so it never meets the trigger and its
        // save succeeds.
        other.title = "Inna książka";
        // "Kowalski, Jan" is already in the dictionary, so this save adds no heading and the
        // heading count taken above still holds at the end.
        other.authors << "Kowalski, Jan";
        QVERIFY(other.SaveQuiet());
        // The rewrite changes the title, adds a heading and a classification number whose link fails.
        Opis loaded;
        QVERIFY(loaded.Load(id, Conn()) == Loaded::Row);
        // SaveAndRebuildIndexes has no quiet variant of its own; this flag keeps it from showing
        // boxes.
        loaded.quiet = true;
        loaded.title = "Zmieniony tytuł";
        loaded.authors << "Zupełnie Nowy, Autor";
        loaded.ukd = "94(438)";
        QVERIFY(!loaded.SaveAndRebuildIndexes());
        // The failed save must leave the caller's transaction open and still usable. Had the
        // server held it as failed, the commit would have ended as a rollback, and the caller's
        // rows looked for below would be gone.
        QVERIFY(Conn()->InTransaction());
        QVERIFY(Conn()->CommitTrans());

        // Read from a connection of its own: what was committed.
        CSQLConnection reader;
        reader.SetDSN(m_db->connectionString());
        QVERIFY(reader.Open());
        // Questions are put through the second connection, which sees committed rows only; the
        // saving connection would also see its own uncommitted work.
        auto committed = [&](const QString& sql) {
            CSQLQuery q;
            q.SetConnection(&reader);
            QString out;
            if (!q.ExecScalarString(out, sql))
                out.clear(); // a failure reads as no value
            return out;
        };
        QCOMPARE(committed(linksOf), before);
        // "Zupełnie Nowy, Autor" was added as a heading by the failed rewrite and must be gone
        // again.
        QCOMPARE(committed("SELECT count(*) FROM HASLA_OS"), headings);
        QCOMPARE(committed("SELECT count(*) FROM SERIA WHERE SER_TEKST = 'Praca obok'"), QString("1"));
        QCOMPARE(committed(QString("SELECT OPIS_TYTUL || '|' || (SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1) "
                                   "FROM OPIS WHERE OPIS_ID = %1").arg(other.GetId())),
                 QString("Inna książka|1"));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!Conn()->InTransaction());
    }

    // A save inside the caller's transaction, whose last question whether the transaction still holds its
    // work the server refuses: the save cannot tell that its work is there, so it does not say it is saved;
    // the caller's commit fails too, and nothing of either is stored.
    void refusedMarkQuestionFailsTheSave()
    {
        TestMessageBoxes boxes;
        const QString before = Written();
        // Statements of the saving connection pass through this proxy, which can list them and
        // refuse a chosen one. The route has to stay in scope for as long as that is wanted.
        StatementFaultProxy proxy;
        const StatementFaultProxy::Route route(proxy, *Conn());
        QVERIFY(route.Opened());
        // Builds a new object on each call, so that the counted run and the run with the fault
        // send the same statements in the same order.
        const auto save = [&] {
            Opis o;
            o.SetNewType(1, 0, Conn());
            FillBook(o);
            return o.SaveQuiet();
        };
        // The statements of such a save, counted in a transaction taken back.
        QVERIFY(Conn()->BeginTrans());
        bool saved = false;
        const QStringList statements = proxy.Counted([&] { saved = save(); });
        proxy.Disarm();
        QVERIFY(saved);
        // Taking the counted run back restores the starting state: a save that found its headings
        // already stored would send other statements, and the position worked out below would
        // point at the wrong one.
        QVERIFY(Conn()->RollbackTrans());
        // Holds a position counted from 1, so 0 can mean that no such statement was seen. With
        // three statements of which the second and third match, it ends as 3, and the statement
        // itself is at index 2.
        qsizetype last = 0;
        for (qsizetype i = 0; i < statements.size(); ++i)
            if (statements.at(i).startsWith(QStringLiteral("SELECT current_setting('vey.transakcja'")))
                last = i + 1;
        QVERIFY2(last > 0, qPrintable(statements.join('\n').left(4000)));
        // The fault is not given by its overall position but by the class of the statement and
        // which occurrence within the class it is. Both are worked out from the counted list.
        const StatementFaultProxy::Fault refused{StatementFaultProxy::ClassOf(statements.at(last - 1)),
                                                 StatementFaultProxy::OccurrenceOf(statements, last),
                                                 StatementFaultProxy::Kind::Refuse, QStringLiteral("53100")};

        QVERIFY(Conn()->BeginTrans());
        proxy.Arm({refused});
        // From here to the commit the results are just kept in variables. A failing QVERIFY
        // returns at once, which would leave the fault armed and the transaction open.
        saved = save();
        const bool fired = proxy.Fired();
        proxy.Disarm();
        const bool committed = Conn()->CommitTrans();
        QCOMPARE(Written(), before);
        // Without this check the test could pass for a reason other than the refused question.
        QVERIFY(fired);
        QVERIFY(!saved);
        QVERIFY(!committed);
        QVERIFY(!Conn()->InTransaction());
        QCOMPARE(boxes.count(), 0);
    }

    // The connection belongs to the main thread's fixture but is used by the worker while the main
    // thread does nothing but wait, so the two never use it at the same time. The results come
    // back through captured variables and are checked here after the wait, since the test macros
    // return from the function they stand in.
    void quietSaveOnWorkerThread()
    {
        TestMessageBoxes boxes;
        CSQLConnection* conn = Conn();
        bool ok = false;
        int id = 0;
        QThread* worker = QThread::create([&]() {
            Opis o;
            o.SetNewType(7, 0, conn);
            o.title = "Przegląd Historyczny";
            // A book kind is set on purpose: the row of a periodical must hold NULL in that column
            // all the same.
            o.bookKindNull = false;
            o.bookKindId = 1;
            o.issn = "0033-2186";
            ok = o.SaveQuiet();
            id = o.GetId();
        });
        worker->start();
        QVERIFY(worker->wait(60000));
        delete worker;
        QVERIFY(ok);
        QCOMPARE(boxes.count(), 0);
        // The expected text is 'NULL', an empty volume number and the type 70, joined by bars.
        QCOMPARE(Scalar(QString("SELECT COALESCE(OPIS_RKS_ID::text, 'NULL') || '|' || OPIS_OZN_TOMU || '|' || OPIS_TYP "
                                "FROM OPIS WHERE OPIS_ID = %1").arg(id)),
                 QString("NULL||70"));
    }

    void storedColumnsByType()
    {
        TestMessageBoxes boxes;
        Opis article;
        article.SetNewType(6, 0, Conn());
        // Longer than 50 characters, which is what OPIS_TYTUL keeps of it.
        article.title = QString("Bardzo długi tytuł artykułu, który nie mieści się w pięćdziesięciu znakach");
        article.hostTitle = "Pamiętnik Literacki";
        // For an article the volume column is taken from the host volume and cut to 10 characters:
        // "R. 95, z. 3 i dalsze" is stored as "R. 95, z. ". The volumeNumber set below must not be
        // used.
        article.hostVolume = "R. 95, z. 3 i dalsze";
        article.volumeNumber = "nie ten";
        article.bookKindNull = false;
        // Unlike the periodical's, the article's book kind is stored.
        article.bookKindId = 2;
        QVERIFY(article.Save());
        QCOMPARE(Scalar(QString("SELECT OPIS_TYTUL || '|' || OPIS_OZN_TOMU || '|' || OPIS_RKS_ID FROM OPIS WHERE OPIS_ID = %1")
                            .arg(article.GetId())),
                 article.title.left(50) + "|R. 95, z. |2");
        // The host title is a title term of an article.
        QCOMPARE(Scalar("SELECT count(*) FROM KAT_TYTUL WHERE KTYT_TEKST = 'Pamiętnik Literacki'"), QString("1"));

        // A work with no main entry and no title takes both from its first co-published item.
        Opis together;
        together.SetNewType(1, 0, Conn());
        auto* item = new CCoPublishedItem;
        // The item has all there is to index and store: the title becomes the title column, and
        // its one identifier the author column.
        item->SetTitle("Pierwszy utwór");
        item->SetResponsibility("oprac. Anna Nowak");
        item->AddIdentifier("Kowalski, Jan");
        together.coPublished.append(item);
        QVERIFY(together.Save());
        const QString stored = QString("SELECT OPIS_TYTUL || '|' || OPIS_AUTOR FROM OPIS WHERE OPIS_ID = %1").arg(together.GetId());
        QCOMPARE(Scalar(stored), QString("Pierwszy utwór|Kowalski, Jan"));
        // Saved again as it was loaded, unchanged, it keeps both.
        Opis again;
        QVERIFY(again.Load(together.GetId(), Conn()) == Loaded::Row);
        QVERIFY(again.SaveAndRebuildIndexes());
        QCOMPARE(Scalar(stored), QString("Pierwszy utwór|Kowalski, Jan"));
        QCOMPARE(boxes.count(), 0);
    }

    void volumeResponsibilitySurvivesSave()
    {
        Opis o;
        // Level 1 makes this a volume of a multi-volume work, the case in which the volume fields
        // are written to the record.
        o.SetNewType(1, 1, Conn());
        o.title = "Dzieła";
        o.volumeNumber = "T. 3";
        o.volumeTitle = "Dramaty";
        o.volumeResponsibility = "oprac. Anna Nowak";
        QVERIFY(o.Save());
        Opis back;
        QVERIFY(back.Load(o.GetId(), Conn()) == Loaded::Row);
        QCOMPARE(back.typeCode, 11);
        QCOMPARE(back.volumeResponsibility, QString("oprac. Anna Nowak"));
        QCOMPARE(back.volumeTitle, QString("Dramaty"));
        // Here the volume column comes from volumeNumber, where an article takes it from its host.
        QCOMPARE(Scalar(QString("SELECT OPIS_OZN_TOMU FROM OPIS WHERE OPIS_ID = %1").arg(o.GetId())), QString("T. 3"));
    }

    void storedDescriptionIsNotWrittenAgain()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(o.Save());
        // The counts and the record text are joined into one value; the table has a single
        // description, so the scalar is surely that one's text.
        const QString before = Written() + Scalar("SELECT OPIS_DANE FROM OPIS");
        Opis loaded;
        QVERIFY(loaded.Load(o.GetId(), Conn()) == Loaded::Row);
        loaded.authors << "Zupełnie Nowy, Autor";
        // Called with false on a stored description, it reports success and writes nothing: the
        // author added above gets neither a heading row nor a link, and the record text stays.
        QVERIFY(loaded.ZapiszOpis(false));
        QCOMPARE(Written() + Scalar("SELECT OPIS_DANE FROM OPIS"), before);
    }

    // A stored record text saved again from its numbers, as the rebuilds do: a heading whose row is gone
    // is refused with its number, never made a heading without a name, in the clean-up reading too (where
    // it would otherwise become the stored main author); of two headings that differ only in letter case
    // the record's own row is linked and neither text changes; a series number that names no series
    // stays the series' text.
    void savedAgainFromRecordText_data()
    {
        // "links" is what the saved description must be linked to, and is looked at only when
        // "saved" is true. "logged" is the message expected in the log; for a refused save it must
        // be in the last error too.
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("cleanUp");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("links");
        QTest::addColumn<QString>("logged");
        // The main author, row 2, exists and 99 does not. One lost co-author is enough to refuse
        // the whole save.
        QTest::newRow("co-author gone, clean-up") << "100  a2\r\n245  aDziady\r\n700  a99\r\n" << true << false << ""
                                                  << "Opis o id = 50 wskazuje hasło, którego nie ma w bazie (HASLA_OS 99). Opisu nie zapisano.";
        QTest::newRow("main author gone") << "100  a99\r\n245  aDziady\r\n650  a1\r\n" << false << false << ""
                                          << "Opis o id = 50 wskazuje hasło, którego nie ma w bazie (HASLA_OS 99). Opisu nie zapisano.";
        QTest::newRow("subject gone") << "100  a2\r\n245  aDziady\r\n650  a98\r\n" << false << false << ""
                                      << "Opis o id = 50 wskazuje hasło, którego nie ma w bazie (SLOWA_KL 98). Opisu nie zapisano.";
        // Row 4 is "mickiewicz, adam" and row 1 "Mickiewicz, Adam". The record says 4, so a search
        // by text that ignores case could land on row 1 and change the link.
        QTest::newRow("letter case") << "100  a4\r\n245  aDziady\r\n650  a5\r\n" << false << true
                                     << "hos 4 mickiewicz, adam; skl 5 POEZJA POLSKA" << "";
        // The same pair the other way round: the record says 1 and must not end at row 4, even
        // when the reading cleans up texts.
        QTest::newRow("letter case, clean-up") << "100  a1\r\n245  aDziady\r\n650  a5\r\n" << true << true
                                               << "hos 1 Mickiewicz, Adam; skl 5 POEZJA POLSKA" << "";
        // The one case that is both saved and logged: no series row has the number 77, so "77"
        // becomes the title of the series linked.
        QTest::newRow("series number of no series") << "100  a2\r\n245  aDziady\r\n440  a77\rv3\r\n" << false << true
                                                    << "hos 2 Kowalski, Jan; ser 77" 
                                                    << "[Opis] Opis o id = 50 wskazuje serię o numerze 77, której nie ma w bazie: "
                                                       "numer pozostaje tekstem serii.";
    }
    void savedAgainFromRecordText()
    {
        QFETCH(QString, record);
        QFETCH(bool, cleanUp);
        QFETCH(bool, saved);
        QFETCH(QString, links);
        QFETCH(QString, logged);
        // Spellings of one heading in another letter case, as an old database keeps them.
        QVERIFY(m_db->exec("DROP INDEX IF EXISTS IX_UNIQUE_HASLO_OS; DROP INDEX IF EXISTS IX_UNIQUE_HASLO_PRZED;"
                           "INSERT INTO HASLA_OS (HOS_ID, HOS_FLAGA, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) VALUES "
                           "(4, 'F', 'F', '', 'mickiewicz, adam', '100000000', 2);"
                           "INSERT INTO SLOWA_KL (SKL_ID, SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
                           "VALUES (5, 'F', 'POEZJA POLSKA', '', 'POEZJA POLSKA', '100000000', 0, 0)"));
        // The stored author column is filled with "Kowalski, Jan", as an earlier save would have
        // left it. The record's CR LF are real characters in the statement, not escapes for the
        // server.
        QVERIFY(m_db->exec(QString("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES "
                                   "(50, 11, 'Dziady', 'Kowalski, Jan', '001  avey2000\r\n%1')")
                               .arg(record)));
        // Lists each heading with its number, so an added, renamed or removed heading changes the
        // text. Series are left out, because the last data row rightly adds one.
        const QString dictionaries = "SELECT (SELECT string_agg(HOS_ID || ' ' || HOS_TEKST, ', ' ORDER BY HOS_ID) FROM HASLA_OS) || ' | ' || "
                                     "(SELECT string_agg(SKL_ID || ' ' || SKL_TEKST, ', ' ORDER BY SKL_ID) FROM SLOWA_KL)";
        const QString before = Scalar(dictionaries);
        // The log is one file for the whole class. It is emptied so that a message written for an
        // earlier data row cannot satisfy the check at the end.
        QFile::resize(m_home.path() + "/Korfin/VEY Lumetra/LOG/vey.log", 0);
        TestMessageBoxes boxes;
        Opis o;
        o.quiet = true;
        // Set before Load, because it changes how the record is read.
        o.stripPunctuation = cleanUp;
        QVERIFY(o.Load(50, Conn()) == Loaded::Row);
        // As the rebuilds save it: the five indexes, then the description itself.
        QCOMPARE(o.UpdateAllIndexes() && o.SaveAndRebuildIndexes(), saved);
        QCOMPARE(boxes.count(), 0);
        // No heading or series without a name; the dictionaries' texts as they were.
        QCOMPARE(Scalar("SELECT (SELECT count(*) FROM HASLA_OS WHERE COALESCE(HOS_TEKST, '') = '') + "
                        "(SELECT count(*) FROM SLOWA_KL WHERE COALESCE(SKL_TEKST, '') = '') + "
                        "(SELECT count(*) FROM SERIA WHERE COALESCE(SER_TEKST, '') = '')"),
                 QString("0"));
        QCOMPARE(Scalar(dictionaries), before);
        if (saved) {
            // Persons, subjects and series are gathered into one sorted list. Title links are not
            // listed, as the data rows say nothing of them.
            QCOMPARE(Scalar("SELECT string_agg(t, '; ' ORDER BY t) FROM ("
                            "SELECT 'hos ' || h.HOS_ID || ' ' || h.HOS_TEKST AS t FROM WYST_HOS w JOIN HASLA_OS h ON h.HOS_ID = w.WST_HOS_ID "
                            "WHERE w.WST_OPIS_ID = 50 UNION ALL "
                            "SELECT 'skl ' || k.SKL_ID || ' ' || k.SKL_TEKST FROM WYST_SKL w JOIN SLOWA_KL k ON k.SKL_ID = w.WST_SKL_ID "
                            "WHERE w.WST_OPIS_ID = 50 UNION ALL "
                            "SELECT 'ser ' || s.SER_TEKST FROM WYST_SER w JOIN SERIA s ON s.SER_ID = w.WST_SER_ID WHERE w.WST_OPIS_ID = 50) x"),
                     links);
        } else {
            QVERIFY2(o.GetLastError().contains(logged), qPrintable(o.GetLastError()));
            // The refused save must leave the record text untouched, with the dead number still in
            // it.
            QCOMPARE(Scalar("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = 50"), "001  avey2000\r\n" + record);
        }
        // An empty text means that the row expects nothing in particular; the log is then not
        // examined.
        if (!logged.isEmpty())
            QVERIFY2(LogText().contains(logged), qPrintable(LogText()));
    }

    // A line break inside any value is folded into a blank when the description is written: no value
    // ends its field or opens a subfield of its own, and every field comes back as its own. A volume of a
    // multi-volume work (level 1) writes its number, title and responsibility into 245 as well.
    void lineBreaksInValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("level");
        // Three kinds of line break at two levels give six rows.
        for (const int level : {0, 1}) {
            const QString volume = level ? QStringLiteral(", volume") : QString();
            // CR LF counts as one break and leaves one blank, not two.
            QTest::newRow(qPrintable("CR LF" + volume)) << "wiersz1\r\nwiersz2" << "wiersz1 wiersz2" << level;
            // The dangerous form: a CR followed by a letter looks just like the start of subfield
            // b. The CR becomes a blank and the letter stays part of the value.
            QTest::newRow(qPrintable("CR and a letter" + volume)) << "wiersz1\rbwiersz2" << "wiersz1 bwiersz2" << level;
            QTest::newRow(qPrintable("LF" + volume)) << "wiersz1\nwiersz2" << "wiersz1 wiersz2" << level;
        }
    }
    void lineBreaksInValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QFETCH(int, level);
        // Every field by name; each gets the value followed by its own name.
        auto fields = [level](Opis& o) {
            // The map holds pointers into the object, so the object must outlive it and its lists
            // may not grow or shrink meanwhile. authors[0], authors[1] and subjects[1] have to
            // exist already; FillBook provides them.
            QMap<QString, QString*> m{{"title", &o.title}, {"titleAddition", &o.titleAddition},
                                      {"responsibility", &o.responsibility}, {"place", &o.place},
                                      {"publisher", &o.publisher}, {"date", &o.date}, {"extent", &o.extent},
                                      {"illustrations", &o.illustrations}, {"dimensions", &o.dimensions},
                                      {"accompanying", &o.accompanying}, {"edition", &o.edition},
                                      {"notes", &o.notes}, {"isbn", &o.isbn}, {"ukd", &o.ukd},
                                      {"annotation", &o.annotation}, {"callNumber", &o.callNumber},
                                      {"variantTitle", &o.variantTitle}, {"author", &o.authors[0]},
                                      {"addedEntry", &o.authors[1]}, {"subject", &o.subjects[1]}};
            if (level == 1) {
                m.insert("volumeNumber", &o.volumeNumber);
                m.insert("volumeTitle", &o.volumeTitle);
                m.insert("volumeResponsibility", &o.volumeResponsibility);
            }
            return m;
        };
        // The series is read apart from the map, because it is an entry of an array that is
        // replaced whole and has two values to check.
        auto series = [](const Opis& o) {
            return o.series.IsEmpty() ? QString() : o.series.GetAt(0).title + "|" + o.series.GetAt(0).number;
        };
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, level, Conn());
        FillBook(o);
        QMap<QString, QString> want;
        const QMap<QString, QString*> set = fields(o);
        // Adding the field's name makes all values different: the title is written as
        // "wiersz1\r\nwiersz2 title" and expected back as "wiersz1 wiersz2 title". A value that
        // strays into another field is noticed by its name.
        for (auto it = set.cbegin(); it != set.cend(); ++it) {
            *it.value() = value + " " + it.key();
            want[it.key()] = expected + " " + it.key();
        }
        o.series.SetAt(0, {-1, value + " seria", "", value + " numer"});
        QVERIFY(o.Save());
        QCOMPARE(boxes.count(), 0);
        Opis back;
        QVERIFY(back.Load(o.GetId(), Conn()) == Loaded::Row);
        QMap<QString, QString> read;
        // If an author or subject was lost, the lists are filled up with empty texts. The test
        // then fails in the comparison, which names the field, and not on an index past the end.
        while (back.authors.size() < 2)
            back.authors << QString();
        while (back.subjects.size() < 2)
            back.subjects << QString();
        const QMap<QString, QString*> got = fields(back);
        for (auto it = got.cbegin(); it != got.cend(); ++it)
            read[it.key()] = *it.value();
        QCOMPARE(read, want);
        QCOMPARE(series(back), expected + " seria|" + expected + " numer");
        // Every line of the stored record is a field of its own.
        const QStringList stored = Scalar("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = " + QString::number(o.GetId()))
                                       .split("\r\n", Qt::SkipEmptyParts);
        // A break that survived inside a value would start a line with that value's text instead
        // of three digits.
        for (const QString& line : stored)
            QVERIFY2(QRegularExpression("^[0-9]{3}").match(line).hasMatch(), qPrintable(line));
        // The stored rows carry no line break either: the headings and the record's columns.
        QCOMPARE(Scalar("SELECT (SELECT count(*) FROM HASLA_OS WHERE HOS_TEKST ~ '[\\r\\n]') + (SELECT count(*) FROM SLOWA_KL "
                        "WHERE SKL_TEKST ~ '[\\r\\n]') + (SELECT count(*) FROM SERIA WHERE SER_TEKST ~ '[\\r\\n]') + "
                        "(SELECT count(*) FROM OPIS WHERE OPIS_TYTUL ~ '[\\r\\n]' OR OPIS_WYDAWCA ~ '[\\r\\n]')"),
                 QString("0"));
    }

    // A series title of digits in a bank record is a title, not the number of a series row of the main
    // database: taken over, it stays the title it was.
    void bankSeriesTitleOfDigits()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        // The title "1" is chosen to clash: the main database has a series row with the number 1.
        // "1984" is a title of digits that matches no row there.
        const QString text = "001  avey2000\r\n245  aRok 1984\r\n440  a1\rv7\r\n440  a1984\r\n";
        const QString bankId = bank.scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (10, 'Rok', '" + text +
                                           "') RETURNING OPIS_ID");
        TestMessageBoxes boxes;
        Opis o;
        // The id is that of the bank's row; the first connection is the main database the
        // description will be saved to, the second the bank it is read from.
        QVERIFY(o.LoadFromBank(bankId.toInt(), Conn(), &bank.connection(), 1) == Loaded::Row);
        QCOMPARE(o.series.GetSize(), 2);
        QCOMPARE(o.series.GetAt(0).title, QString("1"));
        QCOMPARE(o.series.GetAt(1).title, QString("1984"));
        QVERIFY(o.SaveQuiet());
        QCOMPARE(boxes.count(), 0);
        Opis back;
        QVERIFY(back.Load(o.GetId(), Conn()) == Loaded::Row);
        // After the save the main record holds numbers again, so "1" comes back through a new
        // series row that bears this title.
        QCOMPARE(back.series.GetAt(0).title, QString("1"));
        QCOMPARE(back.series.GetAt(0).number, QString("7"));
        QCOMPARE(back.series.GetAt(1).title, QString("1984"));
        // The main database's series 1 ("Biblioteka Narodowa") is not used; no empty series was made.
        QCOMPARE(Scalar("SELECT string_agg(s.SER_TEKST, '#' ORDER BY s.SER_TEKST) FROM WYST_SER w JOIN SERIA s "
                        "ON s.SER_ID = w.WST_SER_ID WHERE w.WST_OPIS_ID = " + QString::number(o.GetId())),
                 QString("1#1984"));
        QCOMPARE(Scalar("SELECT count(*) FROM SERIA WHERE SER_TEKST = ''"), QString("0"));
    }

    // A heading or series longer than its dictionary column is refused with the limit named, never cut:
    // two texts alike in their first 100 characters would become one heading. 100 characters are kept.
    void headingsOverTheLimit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("bank");
        // Lengths 100 and 101 stand on either side of the limit, and 116 is well beyond it. Each
        // kind is tried because persons, subjects and series have dictionaries of their own.
        for (const QString kind : {"author", "added entry", "subject", "series"}) {
            QTest::newRow(qPrintable(kind + ", 116")) << kind << 116 << false;
            QTest::newRow(qPrintable(kind + ", 101")) << kind << 101 << false;
            QTest::newRow(qPrintable(kind + ", 100")) << kind << 100 << false;
        }
        QTest::newRow("author taken over from the bank, 119") << "author" << 119 << true;
        QTest::newRow("subject taken over from the bank, 119") << "subject" << 119 << true;
        QTest::newRow("series taken over from the bank, 119") << "series" << 119 << true;
    }
    void headingsOverTheLimit()
    {
        QFETCH(QString, kind);
        QFETCH(int, length);
        QFETCH(bool, bank);
        // Seven characters of "Długi, " and then as many "ż" as the length needs: 93 of them for
        // 100. As "ż" takes two bytes in UTF-8, the case of 100 passes only if characters are
        // counted and not bytes.
        const QString text = ("Długi, " + QString(200, QChar(u'ż'))).left(length);
        TestMessageBoxes boxes;
        const QString before = Written();
        Opis o;
        std::unique_ptr<TestDb::Fresh> bankDb;
        if (bank) {
            bankDb = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
            QVERIFY(bankDb->ok());
            // The text goes into the field its kind is read from: 100 for the main author, 650 for
            // a subject, 440 for a series.
            const QString field = kind == "author" ? "100  a" : kind == "subject" ? "650  a" : "440  a";
            const QString record = "001  avey2000\r\n" + field + text + "\r\n245  aTytuł\r\n";
            const int bankId = bankDb->scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (10, 'T', '" +
                                              record + "') RETURNING OPIS_ID").toInt();
            QVERIFY(o.LoadFromBank(bankId, Conn(), &bankDb->connection(), 1) == Loaded::Row);
        } else {
            o.SetNewType(1, 0, Conn());
            o.title = "Tytuł";
            if (kind == "author")
                o.authors << text;
            else if (kind == "added entry")
                o.authors << "Mickiewicz, Adam" << text;
            else if (kind == "subject")
                o.subjects << text;
            else
                o.series.Add({-1, text, "", ""});
        }
        const bool saved = o.SaveQuiet();
        // At the limit the heading must come back whole, which also shows that nothing was cut on
        // the way.
        if (length <= Opis::kHeadingLimit) {
            QVERIFY2(saved, qPrintable(o.GetLastError()));
            Opis back;
            QVERIFY(back.Load(o.GetId(), Conn()) == Loaded::Row);
            // The added entry was put behind "Mickiewicz, Adam", so it is the second author read
            // back.
            const QString read = kind == "subject" ? back.subjects.value(0)
                                 : kind == "series" ? back.series.GetAt(0).title
                                                    : back.authors.value(kind == "author" ? 0 : 1);
            QCOMPARE(read, text);
            return;
        }
        QVERIFY(!saved);
        // The message must quote the entire text along with the limit, so that the user can tell
        // which heading to shorten.
        QVERIFY2(o.GetLastError().contains("najwyżej 100 znaków") && o.GetLastError().contains(text),
                 qPrintable(o.GetLastError()));
        QCOMPARE(Written(), before);
        QCOMPARE(boxes.count(), 0);
    }

    // A description read before its headings were renamed names the same rows when it is saved: the
    // renamed headings are not made again under their old texts, and the record and its links agree.
    void renamedHeadingsKeptBySave()
    {
        TestMessageBoxes boxes;
        Opis d2;
        d2.SetNewType(1, 0, Conn());
        d2.title = "D2";
        // "Nowak, Piotr" is new and gets the number 101; "Kowalski, Jan", the subject and the
        // series are the existing rows 2, 1 and 1. These are the numbers expected again after the
        // renaming.
        d2.authors << "Nowak, Piotr" << "Kowalski, Jan";
        d2.subjects << "Poezja polska";
        d2.series.Add({-1, "Biblioteka Narodowa", "", "5"});
        QVERIFY(d2.Save());
        const int id = d2.GetId();
        Opis open;
        // This object now holds the old texts along with what it read from the record, while the
        // rows are renamed behind its back.
        QVERIFY(open.Load(id, Conn()) == Loaded::Row);
        // Another workstation renames them.
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        // Sent outside any transaction, so it is committed at once and the connection of the open
        // description can see it.
        QVERIFY(Sql::Exec(&other, "UPDATE HASLA_OS SET HOS_TEKST = 'Kowalski, Jan Maria' WHERE HOS_ID = 2;"
                                 "UPDATE SLOWA_KL SET SKL_TEKST = 'Poezja polska 20 w.' WHERE SKL_ID = 1;"
                                 "UPDATE SERIA SET SER_TEKST = 'Biblioteka Narodowa. Seria I' WHERE SER_ID = 1"));
        // Counted after the renaming and before the save. A save that searched by the old text
        // would find no row and add one, raising a count.
        const QString rows = Scalar("SELECT (SELECT count(*) FROM HASLA_OS) || '/' || (SELECT count(*) FROM SLOWA_KL) || '/' "
                                    "|| (SELECT count(*) FROM SERIA)");
        QVERIFY(open.SaveAndRebuildIndexes());
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(Scalar("SELECT (SELECT count(*) FROM HASLA_OS) || '/' || (SELECT count(*) FROM SLOWA_KL) || '/' "
                        "|| (SELECT count(*) FROM SERIA)"),
                 rows);
        const QString stored = Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(id));
        QVERIFY2(stored.contains("\r\n700  a2\r\n") && stored.contains("\r\n650  a1\r\n") && stored.contains("\r\n440  a1\r"),
                 qPrintable(stored));
        QCOMPARE(Scalar(QString("SELECT string_agg(WST_HOS_ID::text, ',' ORDER BY WST_HOS_ID) FROM WYST_HOS WHERE WST_OPIS_ID = %1").arg(id)),
                 QString("2,101"));
        QCOMPARE(Scalar(QString("SELECT string_agg(WST_SKL_ID::text, ',') FROM WYST_SKL WHERE WST_OPIS_ID = %1").arg(id)), QString("1"));
        QCOMPARE(Scalar(QString("SELECT string_agg(WST_SER_ID::text, ',') FROM WYST_SER WHERE WST_OPIS_ID = %1").arg(id)), QString("1"));
        // The object takes over the new name as well, so what it shows agrees with what is stored.
        QCOMPARE(open.authors, (QStringList{"Nowak, Piotr", "Kowalski, Jan Maria"}));
        other.Close();
    }

    // A bank record from another catalogue carries its ISBNs in 020: taken over, the description keeps
    // them where the catalogue's records carry them (920); a record with a 920 of its own keeps that.
    void takeOverKeepsTheIsbn_data()
    {
        // "fields" is the ISBN part of the bank's record, and "isbn" the text expected both in the
        // object and in field 920.
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("isbn");
        QTest::newRow("one 020") << "020  a8301000011\r\n" << "8301000011";
        // Several 020 fields are joined by ". - " into one value, which is then written as a
        // single 920.
        QTest::newRow("two 020") << "020  a8301000011\r\n020  a978-83-01-00002-2\r\n" << "8301000011. - 978-83-01-00002-2";
        QTest::newRow("020 and 920") << "020  a8301000011\r\n920  a83-01-00001-1\r\n" << "83-01-00001-1";
    }
    void takeOverKeepsTheIsbn()
    {
        QFETCH(QString, fields);
        QFETCH(QString, isbn);
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        // The 001 field does not have the value "avey2000" found in the catalogue's own records,
        // as befits a record from elsewhere.
        const QString text = "001  aE2C1\r\n" + fields + "245  aTytuł\r\n";
        const QString bankId = bank.scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (11, 'Tytuł', '" + text +
                                           "') RETURNING OPIS_ID");
        TestMessageBoxes boxes;
        Opis o;
        QVERIFY(o.LoadFromBank(bankId.toInt(), Conn(), &bank.connection(), 1) == Loaded::Row);
        QCOMPARE(o.isbn, isbn);
        QVERIFY(o.SaveQuiet());
        QCOMPARE(boxes.count(), 0);
        const QString stored = Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(o.GetId()));
        // The stored record is checked too, not just the object: the value must have moved from
        // 020 to 920.
        QVERIFY2(stored.contains("\r\n920  a" + isbn + "\r\n"), qPrintable(stored));
        Opis back;
        QVERIFY(back.Load(o.GetId(), Conn()) == Loaded::Row);
        QCOMPARE(back.isbn, isbn);
    }

    void takeOverOfBankDescription()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        // The bank's record has texts where the main database keeps numbers. "Mickiewicz, Adam"
        // and "Poezja polska" are known there already; "Nowak, Piotr" and the subject with the
        // subdivision are not.
        const QString text = "001  avey2000\r\n100  aNowak, Piotr\r\n245  aKamienie na szaniec\rcAleksander Kamiński\r\n"
                             "650  aHarcerstwo\rxhistoria\r\n650  aPoezja polska\r\n700  aMickiewicz, Adam\r\n";
        const QString bankId = bank.scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (10, 'Kamienie', '" +
                                           QString(text).replace("'", "''") + "') RETURNING OPIS_ID");
        TestMessageBoxes boxes;
        Opis o;
        QVERIFY(o.LoadFromBank(bankId.toInt(), Conn(), &bank.connection(), 1) == Loaded::Row);
        QCOMPARE(o.authors, (QStringList{"Nowak, Piotr", "Mickiewicz, Adam"}));
        // The subdivision in subfield x is joined to its heading by " - ", unlike in OpisBank,
        // which leaves it out.
        QCOMPARE(o.subjects, (QStringList{"Harcerstwo - historia", "Poezja polska"}));
        QVERIFY(o.SaveQuiet());
        QCOMPARE(boxes.count(), 0);
        const QString stored = Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(o.GetId()));
        // Each text has become the number of its row. "Nowak, Piotr" and "Harcerstwo - historia"
        // both show 101 because each is the first row added to a dictionary of its own; the two
        // known headings show their old number 1.
        QCOMPARE(stored, QString("001  avey2000\r\n100  a101\r\n245  aKamienie na szaniec\rcAleksander Kamiński\r\n"
                                 "650  a101\r\n650  a1\r\n700  a1\r\n"));

        Opis missing;
        // Loading from the bank does show a message for an id with no row, where Load on the main
        // database returns silently.
        QVERIFY(missing.LoadFromBank(999999, Conn(), &bank.connection(), 1) == Loaded::NoRow);
        QCOMPARE(boxes.texts(), QStringList{"Opis.Init: Opis o id = 999999 nie istnieje."});
    }
};

QTEST_GUILESS_MAIN(TestOpisSave)
#include "tst_opis_save.moc"
