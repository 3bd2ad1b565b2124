// Scenarios of the five indexes on a real database: each saved, rewritten or deleted description must
// leave the dictionaries, their document-type flags and use marks, and the link tables in step.

#include "CatalogTestDb.h"
#include "catalog/Opis.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs descriptions through save, rewrite and delete against a real database and then reads the
// tables with plain SQL, so the checks do not rest on the code under test. A typical scenario
// fills an Opis after SetNewType(), stores it through SaveNew(), fetches a second object with
// Loaded(), changes that one and calls SaveAndRebuildIndexes() or Delete(). The expected values
// follow one pattern: type n sets the n-th digit from the right of the nine-digit flags, and an
// entry in use shows its resting icon plus one. init() builds a new database before each scenario,
// so none sees the rows of another.
class TestIndexWriter : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object; QTemporaryDir deletes the directory with its contents when
    // destroyed.
    QTemporaryDir m_home;
    // Set by init() and dropped by cleanup(), so the helpers below work only while a scenario
    // runs.
    std::unique_ptr<TestDb::Fresh> m_db;

    QString Scalar(const QString& sql) { return m_db->scalar(sql); }
    // Taken from the current m_db, so do not keep the pointer from one scenario to the next.
    CSQLConnection* Conn() { return &m_db->connection(); }
    // Counts the link rows of one description. The table name goes into the SQL as it stands, so
    // the table must have a WST_OPIS_ID column. Both values are passed to one arg() call, which
    // fills the two places in a single pass.
    int Links(const QString& table, int opisId)
    {
        return Scalar(QString("SELECT count(*) FROM %1 WHERE WST_OPIS_ID = %2").arg(table, QString::number(opisId))).toInt();
    }
    // A new description of the type, saved; the caller fills it first.
    int SaveNew(Opis& o)
    {
        const bool ok = o.Save();
        // -1 marks a failed save, which is why scenarios can test the number with > 0.
        return ok ? o.GetId() : -1;
    }
    // The description read back from the database, ready for a rewrite.
    std::unique_ptr<Opis> Loaded(int id)
    {
        auto o = std::make_unique<Opis>();
        // Before :: the compiler looks up only types, namespaces and templates, so Loaded::Row
        // does not clash with this method's own name. Any other result gives null.
        if (o->Load(id, Conn()) != Loaded::Row)
            return nullptr;
        return o;
    }

private slots:
    // Qt Test calls this once, before the first scenario. The environment must be set here because
    // QStandardPaths reads XDG_DATA_HOME on Linux when asked for the user's data directory, and
    // then answers with the temporary one. mkpath() also creates the missing parent directories.
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        VeyApp().m_schemaVersion = 227;
    }
    // Runs before each scenario and before each data row of a data-driven one. If a check fails
    // here, Qt Test does not go on to the test function.
    void init()
    {
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        QVERIFY(CatalogTestDb::AddDictionaries(*m_db));
    }
    // Runs after each scenario. Without the reset, init() would create the next database while the
    // old object still existed, because make_unique() finishes before the assignment frees the old
    // value.
    void cleanup() { m_db.reset(); }

    // A classification number: new, shared by two types, dropped by one, then by the last one.
    void classificationNewSharedAndLast()
    {
        // Created before the first save, so the zero expected at the end covers every step of the
        // scenario.
        TestMessageBoxes boxes;
        Opis book;
        book.SetNewType(1, 0, Conn());
        book.title = "Lalka";
        book.ukd = "821.162.1-3";
        const int bookId = SaveNew(book);
        QVERIFY(bookId > 0);
        // Type 1 turns the last digit on: 100000000 becomes 100000001.
        QCOMPARE(Scalar("SELECT KUKD_TYP_DOK FROM KAT_UKD WHERE KUKD_TEKST = '821.162.1-3'"), QString("100000001"));

        Opis film;
        film.SetNewType(3, 0, Conn());
        film.title = "Lalka (film)";
        film.ukd = "821.162.1-3";
        const int filmId = SaveNew(film);
        // One row for both descriptions: the film, type 3, adds the third digit from the right to
        // the book's, giving 100000101.
        QCOMPARE(Scalar("SELECT count(*) || '|' || min(KUKD_TYP_DOK) FROM KAT_UKD"), QString("1|100000101"));

        auto loadedFilm = Loaded(filmId);
        loadedFilm->ukd.clear();
        QVERIFY(loadedFilm->SaveAndRebuildIndexes());
        QCOMPARE(Links("WYST_UKD", filmId), 0);
        // The film was the only description of type 3 with this number, so its digit goes; the
        // book's digit and the row stay.
        QCOMPARE(Scalar("SELECT KUKD_TYP_DOK FROM KAT_UKD"), QString("100000001"));

        auto loadedBook = Loaded(bookId);
        loadedBook->ukd = "821.162.1-31";
        QVERIFY(loadedBook->SaveAndRebuildIndexes());
        // string_agg() would list a leftover 821.162.1-3 as a second item, so this checks both
        // that the new number came in and that the unlinked one was deleted.
        QCOMPARE(Scalar("SELECT string_agg(KUKD_TEKST || '=' || KUKD_TYP_DOK, ';') FROM KAT_UKD"),
                 QString("821.162.1-31=100000001"));
        QCOMPARE(Links("WYST_UKD", bookId), 1);
        QCOMPARE(boxes.count(), 0);
    }

    // A series used by a book and a periodical: dropped by the periodical, the row keeps the book's flag;
    // dropped by the book too, the row stays unused.
    void seriesFlagsAndUseMark()
    {
        Opis book;
        book.SetNewType(1, 0, Conn());
        book.title = "Ferdydurke";
        // No row number is given (-1); the name alone has to lead to SERIA row 1.
        book.series.Add({-1, "Biblioteka Narodowa", "", "5"});
        const int bookId = SaveNew(book);
        Opis periodical;
        periodical.SetNewType(7, 0, Conn());
        periodical.title = "Rocznik";
        // Lower case on purpose: the name must still match row 1 and not create a second series.
        periodical.series.Add({-1, "biblioteka narodowa", "", ""});
        const int periodicalId = SaveNew(periodical);
        // Types 1 and 7 give 101000001, and the icon goes from 0 to 1 once the series is in use.
        QCOMPARE(Scalar("SELECT SER_TYP_DOK || '|' || SER_ICON FROM SERIA WHERE SER_ID = 1"), QString("101000001|1"));

        auto p = Loaded(periodicalId);
        p->series.RemoveAll();
        QVERIFY(p->SaveAndRebuildIndexes());
        QCOMPARE(Scalar("SELECT SER_TYP_DOK || '|' || SER_ICON FROM SERIA WHERE SER_ID = 1"), QString("100000001|1"));

        auto b = Loaded(bookId);
        b->series.RemoveAll();
        QVERIFY(b->SaveAndRebuildIndexes());
        // Unlike title and classification entries, a series without links is not deleted; it
        // returns to the flags and icon it had in the fixture.
        QCOMPARE(Scalar("SELECT SER_TYP_DOK || '|' || SER_ICON FROM SERIA WHERE SER_ID = 1"), QString("100000000|0"));
        QCOMPARE(Scalar("SELECT count(*) FROM WYST_SER"), QString("0"));
    }

    // Titles: a case-only change renames the entry in place (also with a filing-skip count); another
    // skip count is another entry; the old one goes when nothing links it.
    void titleRenameAndSkipCount()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = "Ta Lalka";
        // The first three characters, "Ta " with its space, are kept apart in KTYT_DODAT, and
        // KTYT_TEKST holds "Lalka".
        o.titleSkipChars = "3";
        const int id = SaveNew(o);
        const QString entry = Scalar("SELECT KTYT_ID || '|' || KTYT_DODAT || '|' || KTYT_TEKST FROM KAT_TYTUL");
        // Field 0 is the row number, which is not known in advance, so only the fields from 1 on
        // are compared.
        QCOMPARE(entry.section('|', 1), QString("Ta |Lalka"));

        auto l = Loaded(id);
        l->title = "Ta LALKA";
        QVERIFY(l->SaveAndRebuildIndexes());
        // The number from the first save is put in front of the new text, so a delete followed by
        // an insert under another number would fail here.
        QCOMPARE(Scalar("SELECT KTYT_ID || '|' || KTYT_DODAT || '|' || KTYT_TEKST FROM KAT_TYTUL"),
                 entry.section('|', 0, 0) + "|Ta |LALKA");

        auto again = Loaded(id);
        again->titleSkipChars = "0";
        QVERIFY(again->SaveAndRebuildIndexes());
        // With a skip count of 0 nothing is split off: KTYT_DODAT is empty and the whole title
        // stands in KTYT_TEKST. The former "Ta " entry must be gone, or it would be listed too.
        QCOMPARE(Scalar("SELECT string_agg(KTYT_DODAT || '|' || KTYT_TEKST, ';') FROM KAT_TYTUL"), QString("|Ta LALKA"));
        QCOMPARE(Links("WYST_TYT", id), 1);
    }

    // The title entry holds a shortened text, so a search with the full title would miss it. Both
    // finding and unlinking the entry must shorten the title in the same way as the first save
    // did.
    void longTitleIsFoundAgain()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = QString("Bardzo długi tytuł ").repeated(20);
        o.titleSkipChars = "0";
        const int id = SaveNew(o);
        QVERIFY(id > 0);
        const QString stored = Scalar("SELECT KTYT_TEKST FROM KAT_TYTUL");
        // The phrase has 19 characters, so 20 copies make 380, or 379 once trimmed. The entry
        // keeps the first 296 and adds three dots, 299 in all.
        QCOMPARE(stored, o.title.trimmed().left(296) + "...");

        // Rewritten unchanged, the entry is found again; another title unlinks and removes it.
        auto l = Loaded(id);
        QVERIFY(l->SaveAndRebuildIndexes());
        QCOMPARE(Scalar("SELECT count(*) FROM KAT_TYTUL"), QString("1"));
        l = Loaded(id);
        l->title = "Krótki";
        QVERIFY(l->SaveAndRebuildIndexes());
        QCOMPARE(Scalar("SELECT string_agg(KTYT_TEKST, ';') FROM KAT_TYTUL"), QString("Krótki"));
    }

    // A variant title has its own entry in KAT_TYTUL, and OPIS also holds that entry's number. The
    // scenario sets, changes and clears the variant, and after each step the column has to agree
    // with the entries.
    void variantTitleMoves()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = "Quo vadis";
        o.variantTitle = "Dokąd idziesz";
        const int id = SaveNew(o);
        const QString first = Scalar("SELECT KTYT_ID FROM KAT_TYTUL WHERE KTYT_TEKST = 'Dokąd idziesz'");
        QCOMPARE(Scalar(QString("SELECT OPIS_TYTUL_ODMIENNY_ID FROM OPIS WHERE OPIS_ID = %1").arg(id)), first);

        auto l = Loaded(id);
        QCOMPARE(QString::number(l->variantTitleId), first);
        l->variantTitle = "Dokąd zmierzasz";
        QVERIFY(l->SaveAndRebuildIndexes());
        const QString second = Scalar("SELECT KTYT_ID FROM KAT_TYTUL WHERE KTYT_TEKST = 'Dokąd zmierzasz'");
        // Nothing else links the former variant, so its entry goes and OPIS must not keep the old
        // number.
        QCOMPARE(Scalar("SELECT count(*) FROM KAT_TYTUL WHERE KTYT_TEKST = 'Dokąd idziesz'"), QString("0"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM WYST_TYT WHERE WST_KTYT_ID = %1 AND WST_OPIS_ID = %2").arg(second, QString::number(id))),
                 QString("1"));
        QCOMPARE(Scalar(QString("SELECT OPIS_TYTUL_ODMIENNY_ID FROM OPIS WHERE OPIS_ID = %1").arg(id)), second);

        l = Loaded(id);
        l->variantTitle.clear();
        QVERIFY(l->SaveAndRebuildIndexes());
        // The saved object itself is brought up to date too: -1 in memory corresponds to NULL in
        // the column.
        QCOMPARE(l->variantTitleId, -1);
        // COALESCE turns NULL into a visible word, so the comparison does not depend on how a null
        // result is returned.
        QCOMPARE(Scalar(QString("SELECT COALESCE(OPIS_TYTUL_ODMIENNY_ID::text, 'NULL') FROM OPIS WHERE OPIS_ID = %1").arg(id)),
                 QString("NULL"));
        QCOMPARE(Scalar("SELECT string_agg(KTYT_TEKST, ';') FROM KAT_TYTUL"), QString("Quo vadis"));
    }

    // A group of personal headings: the accepted form (icon 2) and another form of it (icon 0).
    void personalHeadingGroup()
    {
        // HOS_NUM_GR 10 ties the two rows together as forms of one person.
        QVERIFY(m_db->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, "
                           "HOS_TYP_DOK, HOS_ICON) VALUES (10, 'F', 10, 'F', '', 'Prus, Bolesław', '100000000', 2), "
                           "(11, 'F', 10, 'F', '', 'Głowacki, Aleksander', '100000000', 0)"));
        Opis a;
        a.SetNewType(1, 0, Conn());
        a.title = "Lalka";
        a.authors << "Prus, Bolesław";
        const int aId = SaveNew(a);
        Opis b;
        b.SetNewType(8, 0, Conn());
        b.title = "Mapa";
        b.authors << "Głowacki, Aleksander";
        const int bId = SaveNew(b);
        const QString state = "SELECT string_agg(HOS_ID || ':' || HOS_KATAL || ':' || HOS_TYP_DOK || ':' || HOS_ICON, ' ' "
                              "ORDER BY HOS_ID) FROM HASLA_OS WHERE HOS_NUM_GR = 10";
        // The whole group takes the flags of the heading linked last.
        QCOMPARE(Scalar(state), QString("10:T:110000001:3 11:T:110000001:1"));
        // The link stores the group number 10, although the description named row 11.
        QCOMPARE(Scalar(QString("SELECT WST_HOS_NUM_GR FROM WYST_HOS WHERE WST_OPIS_ID = %1").arg(bId)), QString("10"));

        // The other form dropped while the group is still linked: that heading alone is marked unused.
        auto lb = Loaded(bId);
        lb->authors.clear();
        lb->subjects << "Poezja polska";
        QVERIFY(lb->SaveAndRebuildIndexes());
        // Row 11 returns to its inserted values. Row 10 is not touched by this rewrite and still
        // carries the digits of types 1 and 8.
        QCOMPARE(Scalar(state), QString("10:T:110000001:3 11:F:100000000:0"));

        // The description deleted: its accepted form is unlinked by number and the group leaves the catalogue.
        auto la = Loaded(aId);
        QVERIFY(la->Delete());
        // With the last link gone both rows are back to the values they were inserted with: not in
        // the catalogue, no type digits, icons 2 and 0.
        QCOMPARE(Scalar(state), QString("10:F:100000000:2 11:F:100000000:0"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM OPIS WHERE OPIS_ID = %1").arg(aId)), QString("0"));
    }

    // A heading edited only in its letter case stays one row of its dictionary and keeps its link, in a
    // save as the editor makes it and in a rewrite.
    void headingEditedInCaseKeepsItsLink_data()
    {
        QTest::addColumn<bool>("subject");
        QTest::addColumn<bool>("rewrite");
        // Each row of this table runs on its own database, as init() is called for each of them.
        QTest::newRow("personal heading, save") << false << false;
        QTest::newRow("personal heading, rewrite") << false << true;
        QTest::newRow("subject heading, save") << true << false;
        QTest::newRow("subject heading, rewrite") << true << true;
    }
    void headingEditedInCaseKeepsItsLink()
    {
        QFETCH(bool, subject);
        QFETCH(bool, rewrite);
        const QString before = subject ? "Poezja polska" : "Kowalski, Jan";
        const QString after = subject ? "POEZJA POLSKA" : "KOWALSKI, JAN";
        const QString links = subject ? "WYST_SKL" : "WYST_HOS";
        // The literal is in lower case and the column compares without regard to case, so the same
        // query finds the row before and after the edit. A second row created for the capitals
        // would raise the count to 2.
        const QString rows = subject ? "SELECT count(*) FROM SLOWA_KL WHERE SKL_TEKST = 'poezja polska'"
                                     : "SELECT count(*) FROM HASLA_OS WHERE HOS_TEKST = 'kowalski, jan'";
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = "Wiersze";
        (subject ? o.subjects : o.authors) << before;
        const int id = SaveNew(o);
        QVERIFY(id > 0);
        QCOMPARE(Links(links, id), 1);
        QCOMPARE(Scalar(rows), QString("1"));
        auto l = Loaded(id);
        QVERIFY(l);
        (subject ? l->subjects : l->authors) = QStringList{after};
        // Both ways of storing are covered: the plain save and the one that rebuilds the indexes.
        QVERIFY(rewrite ? l->SaveAndRebuildIndexes() : l->Save());
        QCOMPARE(Links(links, id), 1);
        QCOMPARE(Scalar(rows), QString("1"));
    }

    // A subject heading with a rejected form and a heading whose accepted form is not named (NULL).
    void subjectHeadingWithForms()
    {
        // SKL_WLASC holds the number of the accepted form: 20 names itself, 21 points to 20, and
        // 22 is inserted with its own number and then set to NULL.
        QVERIFY(m_db->exec("INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, "
                           "SKL_ODSYLACZ, SKL_ICON) VALUES (20, 20, 'F', '', 'Samochody', '100000000', 1, 2), "
                           "(21, 20, 'F', '', 'Auta', '100000000', 0, 4), (22, 22, 'F', '', 'Rowery', '100000000', 0, 0);"
                           "UPDATE SLOWA_KL SET SKL_WLASC = NULL WHERE SKL_ID = 22"));
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(4, 0, Conn());
        o.title = "Pojazdy";
        // The first heading matches row 20 except for its capital letter, the second is the
        // rejected form and the third is the one with NULL.
        o.subjects << "samochody" << "Auta" << "Rowery";
        const int id = SaveNew(o);
        QVERIFY(id > 0);
        // The rejected form stays out of the record and the index; the accepted form took the capitals typed.
        QCOMPARE(boxes.texts(), QStringList{"'Auta' jest formą odrzuconą, nie można jej użyć w opisie"});
        QCOMPARE(Scalar(QString("SELECT string_agg(WST_SKL_ID::text, ',' ORDER BY WST_SKL_ID) FROM WYST_SKL "
                                "WHERE WST_OPIS_ID = %1").arg(id)),
                 QString("20,22"));
        const QString forms = "SELECT string_agg(SKL_ID || ':' || SKL_KATAL || ':' || SKL_TYP_DOK || ':' || SKL_ICON, ' ' "
                              "ORDER BY SKL_ID) FROM SLOWA_KL WHERE SKL_ID >= 20";
        // Type 4 gives 100001000. Row 21 has no link but follows its accepted form into the
        // catalogue, keeping icon 4; the icons of the linked rows go up by one, 2 to 3 and 0 to 1.
        QCOMPARE(Scalar(forms), QString("20:T:100001000:3 21:T:100001000:4 22:T:100001000:1"));
        QCOMPARE(Scalar("SELECT SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = 20"), QString("samochody"));

        auto l = Loaded(id);
        // The rejected form was left out of the stored record, not only out of the index. The
        // parentheses around the list keep its comma from splitting the macro's arguments.
        QCOMPARE(l->subjects, (QStringList{"samochody", "Rowery"}));
        l->subjects.clear();
        QVERIFY(l->SaveAndRebuildIndexes());
        QCOMPARE(Scalar(forms), QString("20:F:100000000:2 21:F:100000000:4 22:F:100000000:0"));
        QCOMPARE(Links("WYST_SKL", id), 0);
    }

    // Headings with leading marks, apostrophes and characters the driver might take for its own syntax.
    void headingsWithMarks()
    {
        // The brackets must be split off as leading marks, while the apostrophe inside a name must
        // stay in the text.
        const QStringList authors{"((((((((((Anonim", "O'Brien, Flann"};
        // In ODBC a question mark stands for a parameter and {fn ...} for an escape sequence; here
        // both must be stored as plain characters.
        const QStringList subjects{"Pytania? {fn now()} i 'cytaty'", "[Nawias] - 20 w."};
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = "Zagadka";
        o.authors = authors;
        o.subjects = subjects;
        const int id = SaveNew(o);
        // setval(..., 100) makes the next number 101, so the first new author gets 101, and the
        // second new subject below gets 102.
        QCOMPARE(Scalar("SELECT HOS_DODAT || '|' || HOS_TEKST FROM HASLA_OS WHERE HOS_ID = 101"), QString("((((((((((|Anonim"));
        QCOMPARE(Scalar("SELECT SKL_DODAT || '|' || SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = 102"), QString("[|Nawias] - 20 w."));
        QCOMPARE(Links("WYST_HOS", id), 2);
        QCOMPARE(Links("WYST_SKL", id), 2);
        auto l = Loaded(id);
        // Loading must give back each heading as typed, marks included, and in the same order.
        QCOMPARE(l->authors, authors);
        QCOMPARE(l->subjects, subjects);
        l->authors.removeLast();
        l->subjects.removeFirst();
        QVERIFY(l->SaveAndRebuildIndexes());
        // A new heading that loses its last link stays in the dictionary, out of the catalogue and
        // with icon 2. The doubled apostrophe is SQL's way of writing one.
        QCOMPARE(Scalar("SELECT HOS_KATAL || HOS_ICON FROM HASLA_OS WHERE HOS_TEKST = 'O''Brien, Flann'"), QString("F2"));
        QCOMPARE(Links("WYST_HOS", id), 1);
        QCOMPARE(Links("WYST_SKL", id), 1);
    }

    // A delete whose row cannot go (a copy still refers to it) keeps the description with every link.
    void deleteIsAllOrNothing()
    {
        Opis a;
        a.SetNewType(1, 0, Conn());
        a.title = "Chłopi";
        a.ukd = "821";
        a.series.Add({-1, "Biblioteka Narodowa", "", ""});
        a.authors << "Kowalski, Jan";
        a.subjects << "Poezja polska";
        const int aId = SaveNew(a);
        Opis b;
        b.SetNewType(1, 0, Conn());
        b.title = "Wesele";
        b.series.Add({-1, "Biblioteka Narodowa", "", ""});
        const int bId = SaveNew(b);
        // The row in ZASOB refers to the first description and so blocks the deletion of its OPIS
        // row.
        QVERIFY(m_db->exec(QString("INSERT INTO ZASOB (ZAS_OPIS_ID) VALUES (%1)").arg(aId)));
        const QString links = "SELECT (SELECT count(*) FROM WYST_TYT) + (SELECT count(*) FROM WYST_UKD) + "
                              "(SELECT count(*) FROM WYST_SER) + (SELECT count(*) FROM WYST_HOS) + (SELECT count(*) FROM WYST_SKL)";
        // Five links belong to the first description, one in each table, and two to the second:
        // its title and its series.
        QCOMPARE(Scalar(links), QString("7"));

        TestMessageBoxes boxes;
        auto la = Loaded(aId);
        // The links may be removed only together with the OPIS row; when that row cannot go, the
        // count must still be 7 afterwards.
        QVERIFY(!la->Delete());
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Opis::Delete : DELETE(OPIS)"));
        QCOMPARE(Scalar(links), QString("7"));
        QCOMPARE(Scalar("SELECT count(*) FROM KAT_UKD"), QString("1"));

        QVERIFY(m_db->exec("DELETE FROM ZASOB"));
        la = Loaded(aId);
        QVERIFY(la->Delete());
        // Only the title and series links of the second description remain.
        QCOMPARE(Scalar(links), QString("2"));
        QCOMPARE(Scalar("SELECT count(*) FROM KAT_UKD"), QString("0"));
        // The series stays, still used by a book.
        QCOMPARE(Scalar("SELECT SER_TYP_DOK || '|' || SER_ICON FROM SERIA WHERE SER_ID = 1"), QString("100000001|1"));
        // Three columns are joined without a separator: F, then 100000000, then icon 2.
        QCOMPARE(Scalar("SELECT HOS_KATAL || HOS_TYP_DOK || HOS_ICON FROM HASLA_OS WHERE HOS_ID = 2"), QString("F1000000002"));
        QCOMPARE(Links("WYST_TYT", bId), 1);

        Opis fresh;
        fresh.SetNewType(1, 0, Conn());
        // A description that was never saved has no row to delete, and Delete() reports that as
        // false.
        QVERIFY(!fresh.Delete());
    }

    // A failing unlink step is not swallowed: the rewrite is rolled back whole and reported.
    void failingRewriteLeavesDescriptionAsItWas()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = "Noce i dnie";
        o.ukd = "821";
        const int id = SaveNew(o);
        const QString before = Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(id));
        // The trigger makes each delete from WYST_UKD raise an error. Clearing the classification
        // below forces the rewrite to delete such a row.
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'refused by test'; END $$;"
                           "CREATE TRIGGER refuse BEFORE DELETE ON WYST_UKD FOR EACH ROW EXECUTE FUNCTION refuse();"));
        TestMessageBoxes boxes;
        auto l = Loaded(id);
        l->ukd.clear();
        // A second change, in another index, shows whether the work on the titles is undone
        // together with the failed step.
        l->title = "Noce";
        // With quiet set, the error is to be read from GetLastError() and no message box appears.
        l->quiet = true;
        QVERIFY(!l->SaveAndRebuildIndexes());
        QCOMPARE(boxes.count(), 0);
        QVERIFY(l->GetLastError().contains("refused by test"));
        QCOMPARE(Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(id)), before);
        QCOMPARE(Scalar("SELECT string_agg(KTYT_TEKST, ';') FROM KAT_TYTUL"), QString("Noce i dnie"));
        QCOMPARE(Links("WYST_UKD", id), 1);

        // With the step working again the same object rewrites the description.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON WYST_UKD"));
        // The object still holds the new title and the empty classification, so a failed attempt
        // must not leave it in a state that prevents a retry.
        QVERIFY(l->SaveAndRebuildIndexes());
        QCOMPARE(Links("WYST_UKD", id), 0);
        QCOMPARE(Scalar("SELECT string_agg(KTYT_TEKST, ';') FROM KAT_TYTUL"), QString("Noce"));
    }

    // Takes a description out of the indexes and puts it back while its OPIS row stays, as the
    // second Loaded() relies on.
    void withdrawnAndReturnedToStock()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = "Potop";
        o.authors << "Mickiewicz, Adam";
        const int id = SaveNew(o);
        auto l = Loaded(id);
        QVERIFY(l->RemoveIndexLinks());
        QCOMPARE(Links("WYST_TYT", id) + Links("WYST_HOS", id), 0);
        // The title entry was used by this description alone, so it goes with its link.
        QCOMPARE(Scalar("SELECT count(*) FROM KAT_TYTUL"), QString("0"));
        l = Loaded(id);
        QVERIFY(l->UpdateAllIndexes());
        // The repeat is deliberate: a second update must find the links in place and not double
        // them.
        QVERIFY(l->UpdateAllIndexes());
        // One title link and one heading link; doubled links would give 4.
        QCOMPARE(Links("WYST_TYT", id) + Links("WYST_HOS", id), 2);
        QCOMPARE(Scalar("SELECT HOS_KATAL || HOS_ICON FROM HASLA_OS WHERE HOS_ID = 1"), QString("T3"));
    }

    // The title is the only index term here, so clearing it would leave the description impossible
    // to find through any index. The rewrite has to be refused with a message, and the existing
    // link must survive.
    void rewriteWithoutIndexTerm()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.title = "Solaris";
        const int id = SaveNew(o);
        TestMessageBoxes boxes;
        auto l = Loaded(id);
        l->title.clear();
        QVERIFY(!l->SaveAndRebuildIndexes());
        QCOMPARE(boxes.texts(), QStringList{"Opis musi posiadać przynajmniej jeden indeks"});
        QCOMPARE(Links("WYST_TYT", id), 1);
    }
};

// Starts a QCoreApplication without the GUI part, so the tests need no display. The .moc include
// below is required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestIndexWriter)
#include "tst_index_writer.moc"
