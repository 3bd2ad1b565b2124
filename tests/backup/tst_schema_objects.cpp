// The texts the schema steps install come from the schema script built into the program: every object
// a step asks for is there, and each earlier form really differs from the final one it is made from.
#include "backup/ArchiveCode.h"
#include "backup/SchemaObjects.h"

#include <QFile>
#include <QtTest>

using namespace SchemaObjects;

// Qt Test pairs a slot with the _data slot of the same name and runs it once per row. The first
// two tests read the schema texts, one of them against the script on disk. The last two hand
// ArchiveCode entries built in memory, so no database is opened and pg_restore is never started.
class TestSchemaObjects : public QObject {
    Q_OBJECT

private slots:
    void objectsOfTheStepsComeFromTheScript_data()
    {
        // A plain C string streamed into a row is stored as a QString, so these two columns must
        // be of that type.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        for (const char* v : {"ZASOB_KSINW", "UBYTEK_KSINW", "zasob_czas", "czasopisma", "Sygnatura", "ZASOB_BARCOD", "O_ZAS_K",
                              "O_ZAS_C", "KARWYP", "KARANA", "KARANA2", "KARZAM", "LSTZAM", "RAPZAL1", "RAPZAL2", "LSTCZYT1",
                              "LSTCZYT2", "SLOWA_KL_VW", "o_ar", "SK_LISTA_2", "znacznik_konca"})
            QTest::newRow(v) << "VIEW" << v;
        for (const char* f : {"Date2Str", "get_from_usmarc", "trig_hasla", "trig_wlasc", "nadaj_numer_ksinw", "nadaj_numer_rks",
                              "nadaj_numer_rub", "nadaj_numer_spn", "nadaj_numer_svr", "nadaj_numer_usr", "trig_rejestr"})
            QTest::newRow(f) << "FUNCTION" << f;
        QTest::newRow("BACKUP_HISTORY") << "TABLE" << "BACKUP_HISTORY";
        QTest::newRow("IX_BACKUP_HISTORY") << "INDEX" << "IX_BACKUP_HISTORY";
        // The kind goes into the expected opening as it stands, so this row asks for "CREATE
        // UNIQUE INDEX IX_uCZYTL_NAZIM". A plain "INDEX" here would fail, as the word UNIQUE comes
        // first.
        QTest::newRow("IX_uCZYTL_NAZIM") << "UNIQUE INDEX" << "IX_uCZYTL_NAZIM";
    }
    void objectsOfTheStepsComeFromTheScript()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // Both index kinds, "INDEX" and "UNIQUE INDEX", end in the last branch. A new kind without
        // a branch of its own would be looked up as an index.
        const QString sql = kind == QLatin1String("VIEW")       ? View(name)
                            : kind == QLatin1String("FUNCTION") ? Function(name)
                            : kind == QLatin1String("TABLE")    ? Table(name)
                                                                : Index(name);
        // This also catches a name the script lacks: an empty text has no such opening. The
        // comparison ignores case, and the message shows the first 80 characters, as a view's text
        // can be long.
        QVERIFY2(sql.startsWith(QStringLiteral("CREATE %1 %2").arg(kind, name), Qt::CaseInsensitive), qPrintable(sql.left(80)));
        // The whole statement and nothing after it.
        QVERIFY(!sql.contains(QLatin1String("\nGO")));
        // The accessors hand out a statement without its closing semicolon; the comparison with
        // the script below adds it back.
        QVERIFY(!sql.trimmed().endsWith(QLatin1Char(';')));
        // Exactly the text of the script file the program was built from.
        QFile script(QStringLiteral(VEY_SOURCE_DIR "/sql/vey2000.sql"));
        // The file is read from the source tree when the test runs, so the tree must still be
        // where VEY_SOURCE_DIR pointed at build time. Opened without the text flag, its line ends
        // reach the comparison as they are.
        QVERIFY(script.open(QIODevice::ReadOnly));
        // The added semicolon ties the end of the text to a semicolon in the script, so a text
        // with a trailing blank or line end that the script lacks there would fail.
        QVERIFY(QString::fromUtf8(script.readAll()).contains(sql + QLatin1Char(';')));
    }

    void earlierFormsDifferFromTheFinalOnes()
    {
        for (const char* v : {"KARWYP", "KARZAM", "LSTZAM", "czasopisma", "zasob_czas"}) {
            const QString earlier = ViewWithoutYearlyVolumes(QString::fromLatin1(v));
            // Both halves are needed. An empty text also differs from the final form and would
            // pass the next check too, since it contains no column name.
            QVERIFY2(!earlier.isEmpty() && earlier != View(QString::fromLatin1(v)), v);
            QVERIFY2(!earlier.contains(QLatin1String("ZCZ_ISROCZNIK")) && !earlier.contains(QLatin1String("ZAS_RCZ_ID")), v);
        }
        // Checked before the column is looked for: an empty result would make the next line pass
        // without proving anything. The ZASOB_KSINW pair below follows the same pattern.
        QVERIFY(!KarwypBeforeRemarks().isEmpty());
        QVERIFY(!KarwypBeforeRemarks().contains(QLatin1String("ZAS_UWAGI")));
        QVERIFY(!ZasobKsinwBeforeOwnTitles().isEmpty());
        QVERIFY(!ZasobKsinwBeforeOwnTitles().contains(QLatin1String("ZAS_TYTUL")));
        // The name passed in ends in k, while the script's function is get_from_usmarc. The
        // opening bracket makes sure that the view calls the function under the name given, and
        // the next line creates the function under that same name.
        QVERIFY(SlowaKlVw(QStringLiteral("get_from_usmark")).contains(QLatin1String("get_from_usmark(")));
        QVERIFY(GetFromUsmarcAs(QStringLiteral("get_from_usmark")).startsWith(QLatin1String("CREATE FUNCTION get_from_usmark(")));
        // A view without the parts of later versions has no earlier form: the step would fail, not
        // install the final form.
        QVERIFY(ViewWithoutYearlyVolumes(QStringLiteral("O_ZAS_C")).isEmpty());
        // An unknown name gives an empty text, not a stop, so callers have to look for emptiness
        // themselves, as the checks above do.
        QVERIFY(View(QStringLiteral("no_such_view")).isEmpty());
    }

    // An archive's entries against the reference's, entry by entry as the table of contents holds them:
    // pg_restore is given exactly the entries that pass, in the archive's order; any entry that does not
    // pass refuses the archive by name.
    void archiveEntriesAgainstTheReference_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasData");
        // Rows must wrap their texts in QByteArray: a bare literal would be stored as a QString
        // and not fit the column. QByteArray() stands for "no such text", which differs from an
        // empty one.
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<bool>("restored"); // given to pg_restore
        // With restored also false this gives a third outcome: the entry is passed over, neither
        // listed for pg_restore nor a reason to refuse. "rights" and "the database" are such rows.
        // No row sets both to true.
        QTest::addColumn<bool>("refused");
        // This text and the table below repeat the reference's entries 3 and 4 in the test itself.
        // Change them together, or the rows meant to match the reference stop matching.
        const QByteArray function("CREATE FUNCTION public.f() RETURNS integer\n    LANGUAGE sql\n    AS $$\nSELECT 1\n$$;\n");
        const QByteArray table("CREATE TABLE public.t (\n    a integer NOT NULL,\n    \"B c\" text,\n"
                               "    d integer GENERATED ALWAYS AS ((a * 2)) STORED\n);\n");
        // Column d is absent because it is generated, and "B c" keeps its quotes because of its
        // space and capital letter.
        const QByteArray copy("COPY public.t (a, \"B c\") FROM stdin;\n");
        QTest::newRow("the reference's function") << "FUNCTION" << "public" << "f()" << false << function << QByteArray() << true << false;
        QTest::newRow("other line ends") << "FUNCTION" << "public" << "f()" << false << QByteArray(function).replace("SELECT 1\n", "SELECT 1\r\n")
                                         << QByteArray() << true << false;
        // Only the pair \r\n counts as another form of a line end. Here \r replaces the \n after
        // SELECT 1, and the text no longer equals the reference's.
        QTest::newRow("a lone carriage return") << "FUNCTION" << "public" << "f()" << false
                                                << QByteArray(function).replace("SELECT 1\n", "SELECT 1\r") << QByteArray() << false << true;
        // The length 5 is given because the bytes hold a NUL, at which a plain C string would end.
        // A comparison that stopped there would see the reference's function short of its last
        // line end, and let the x behind it through.
        QTest::newRow("a NUL") << "FUNCTION" << "public" << "f()" << false << QByteArray(function).replace("$$;", QByteArray("$$;\0x", 5))
                               << QByteArray() << false << true;
        QTest::newRow("another body") << "FUNCTION" << "public" << "f()" << false << QByteArray(function).replace("SELECT 1", "SELECT 2")
                                      << QByteArray() << false << true;
        // Unlike a function, a table need not equal the reference's text: here a is smallint
        // instead of integer, and the other two columns are missing.
        QTest::newRow("a table of an older version")
            << "TABLE" << "public" << "t" << false
            << QByteArray("CREATE TABLE public.t (\n    a smallint NOT NULL\n);\n") << QByteArray() << true << false;
        // Types may carry brackets, a comma, a schema or several words. The comma in numeric(15,2)
        // does not end the column, and d may be an ordinary column where the reference has a
        // generated one.
        QTest::newRow("older types") << "TABLE" << "public" << "t" << false
                                     << QByteArray("CREATE TABLE public.t (\n    a numeric(15,2) NOT NULL,\n    \"B c\" public.vc10,\n"
                                                   "    d timestamp(0) without time zone\n);\n")
                                     << QByteArray() << true << false;
        // A column's line carries its type alone: what follows the type is the table's own.
        QTest::newRow("a table's clause on a column's line")
            << "TABLE" << "public" << "t" << false << QByteArray("CREATE TABLE public.t (\n    a smallint) WITH (fillfactor='10'\n);\n")
            << QByteArray() << false << true;
        QTest::newRow("a constraint on a column's line") << "TABLE" << "public" << "t" << false
                                                         << QByteArray("CREATE TABLE public.t (\n    a smallint UNIQUE\n);\n")
                                                         << QByteArray() << false << true;
        // In SQL two dashes turn the rest of the line into a comment, so they are no part of a
        // type.
        QTest::newRow("a comment on a column's line") << "TABLE" << "public" << "t" << false
                                                      << QByteArray("CREATE TABLE public.t (\n    a smallint --\n);\n")
                                                      << QByteArray() << false << true;
        // The columns stay exactly the reference's, so the refusal comes from the clause after the
        // closing bracket alone.
        QTest::newRow("a storage parameter") << "TABLE" << "public" << "t" << false
                                             << QByteArray(table).replace(");\n", ")\nWITH (fillfactor='10');\n") << QByteArray() << false
                                             << true;
        // Joined by spaces, kind, schema and name read "TABLE DATA public t", just as for the rows
        // of table t. The definition is the reference's own, so the misleading name alone has to
        // refuse it.
        QTest::newRow("a table named as a table's rows") << "TABLE" << "DATA" << "public t" << false << table << QByteArray() << false
                                                         << true;
        // The first statement is the reference's own for citext. What follows imitates the header
        // of another entry, yet belongs to this definition, so the whole entry is refused.
        QTest::newRow("statements under another header")
            << "EXTENSION" << "" << "citext" << false
            << QByteArray("CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public;\n\n--\n-- Name: amcheck; Type: EXTENSION; "
                          "Schema: -; Owner: -\n--\n\nCREATE SCHEMA x;\n")
            << QByteArray() << false << true;
        // Passed over even though its text is not the extension's, since the entry is never given
        // to pg_restore.
        QTest::newRow("the check's own extension") << "EXTENSION" << "" << "amcheck" << false << QByteArray("CREATE SCHEMA x;\n")
                                                   << QByteArray() << false << false;
        QTest::newRow("a comment of its own") << "COMMENT" << "public" << "TABLE t" << false << QByteArray("COMMENT ON TABLE public.t IS 'x';\n")
                                              << QByteArray() << false << true;
        QTest::newRow("rights") << "ACL" << "public" << "TABLE t" << false << QByteArray("GRANT ALL ON TABLE public.t TO PUBLIC;\n")
                                << QByteArray() << false << false;
        QTest::newRow("the database") << "DATABASE" << "" << "lib" << false << QByteArray("CREATE DATABASE lib;\n") << QByteArray() << false
                                      << false;
        QTest::newRow("a large object") << "BLOB" << "" << "123" << false << QByteArray("SELECT pg_catalog.lo_create('123');\n")
                                        << QByteArray() << false << true;
        // A table's rows start with exactly the copy statement pg_dump writes for a table the archive
        // creates (generated columns left out); nothing else carries rows or a copy statement.
        QTest::newRow("pg_dump's rows") << "TABLE DATA" << "public" << "t" << true << QByteArray() << copy << true << false;
        QTest::newRow("statements before the copy") << "TABLE DATA" << "public" << "t" << true << QByteArray()
                                                    << QByteArray("COMMIT; DROP TABLE public.t; ") + copy << false << true;
        QTest::newRow("rows without their columns") << "TABLE DATA" << "public" << "t" << true << QByteArray()
                                                    << QByteArray("COPY public.t FROM stdin;\n") << false << true;
        // With no copy statement, an entry's rows would be run as SQL, so rows without one are
        // refused.
        QTest::newRow("rows run as statements") << "TABLE DATA" << "public" << "t" << true << QByteArray() << QByteArray() << false << true;
        QTest::newRow("a definition before the rows") << "TABLE DATA" << "public" << "t" << true << QByteArray("DROP TABLE public.u;\n")
                                                      << copy << false << true;
        QTest::newRow("rows of a table the archive does not create")
            << "TABLE DATA" << "public" << "u" << true << QByteArray() << QByteArray("COPY public.u (a) FROM stdin;\n") << false << true;
        QTest::newRow("rows of a comment") << "COMMENT" << "public" << "TABLE t" << true << QByteArray("COMMENT ON TABLE public.t IS 'x';\n")
                                           << QByteArray() << false << true;
        // A sequence's value is only its own setval.
        QTest::newRow("a sequence's value") << "SEQUENCE SET" << "public" << "s" << false
                                            << QByteArray("SELECT pg_catalog.setval('public.s', 5, true);\n") << QByteArray() << true << false;
        // The text is a proper setval for r, but the archive in the test holds only the sequence
        // s.
        QTest::newRow("a value of a sequence the archive does not make")
            << "SEQUENCE SET" << "public" << "r" << false << QByteArray("SELECT pg_catalog.setval('public.r', 5, true);\n") << QByteArray()
            << false << true;
        QTest::newRow("another sequence's value") << "SEQUENCE SET" << "public" << "s" << false
                                                  << QByteArray("SELECT pg_catalog.setval('public.r', 5, true);\n") << QByteArray() << false
                                                  << true;
        QTest::newRow("a statement after the value") << "SEQUENCE SET" << "public" << "s" << false
                                                     << QByteArray("SELECT pg_catalog.setval('public.s', 5, true);\nDROP TABLE public.t;\n")
                                                     << QByteArray() << false << true;
        QTest::newRow("copy of a sequence's value") << "SEQUENCE SET" << "public" << "s" << false
                                                    << QByteArray("SELECT pg_catalog.setval('public.s', 5, true);\n") << copy << false << true;
        // The settings pg_restore takes itself are never listed, and must be pg_dump's.
        QTest::newRow("pg_dump's search path") << "SEARCHPATH" << "" << "SEARCHPATH" << false
                                               << QByteArray("SELECT pg_catalog.set_config('search_path', '', false);\n") << QByteArray()
                                               << false << false;
        QTest::newRow("another search path") << "SEARCHPATH" << "" << "SEARCHPATH" << false
                                             << QByteArray("SELECT pg_catalog.set_config('search_path', 'public', false);\n")
                                             << QByteArray() << false << true;
    }

    void archiveEntriesAgainstTheReference()
    {
        QFETCH(QString, kind);
        QFETCH(QString, schema);
        QFETCH(QString, name);
        QFETCH(bool, hasData);
        QFETCH(QByteArray, definition);
        QFETCH(QByteArray, copy);
        QFETCH(bool, restored);
        QFETCH(bool, refused);
        auto entry = [](int id, const char* kind, const char* schema, const char* name, const QByteArray& definition) {
            ArchiveToc::Entry e;
            e.id = id;
            e.kind = QString::fromLatin1(kind);
            e.schema = QString::fromLatin1(schema);
            e.name = QString::fromLatin1(name);
            e.definition = definition;
            e.definitionNull = false;
            return e;
        };
        // Ids 1 to 5 are what the expected lists below refer to: the table is 4 and the sequence
        // 5.
        const QList<ArchiveToc::Entry> reference = {
            entry(1, "SEARCHPATH", "", "SEARCHPATH", "SELECT pg_catalog.set_config('search_path', '', false);\n"),
            entry(2, "EXTENSION", "", "citext", "CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public;\n"),
            entry(3, "FUNCTION", "public", "f()", "CREATE FUNCTION public.f() RETURNS integer\n    LANGUAGE sql\n    AS $$\nSELECT 1\n$$;\n"),
            entry(4, "TABLE", "public", "t",
                  "CREATE TABLE public.t (\n    a integer NOT NULL,\n    \"B c\" text,\n    d integer GENERATED ALWAYS AS ((a * 2)) STORED\n);\n"),
            entry(5, "SEQUENCE", "public", "s", "CREATE SEQUENCE public.s\n    START WITH 1;\n"),
        };
        // The archive: the reference's table and sequence, then the entry.
        ArchiveToc::Entry e = entry(9, "", "", "", definition);
        e.kind = kind;
        e.schema = schema;
        e.name = name;
        e.hasData = hasData;
        // Null, not empty, marks a text as missing, so the flag follows from the row's
        // QByteArray().
        e.definitionNull = definition.isNull();
        e.copy = copy;
        e.copyNull = copy.isNull();
        // The table and sequence come first so that rows and setval entries find what they belong
        // to. The reference's function and extension are left out, which is no reason to refuse.
        const QList<ArchiveToc::Entry> archive = {reference[3], reference[4], e};
        const ArchiveCode::Checked checked = ArchiveCode::Check(archive, reference);
        // Exactly one name is expected, so a refusal of the table or the sequence would fail the
        // test too.
        QCOMPARE(checked.refused, refused ? QStringList{ArchiveToc::Named(e)} : QStringList());
        // A refused or passed-over entry leaves 4 and 5 listed; one that passes adds 9 at the end,
        // in the archive's order.
        QCOMPARE(checked.restored, restored ? (QList<int>{4, 5, 9}) : (QList<int>{4, 5}));
    }

    // What the restored database's tables are compared with: both ways, by kind, schema and name.
    void changedTables()
    {
        auto entry = [](const char* kind, const char* name, const QByteArray& definition) {
            ArchiveToc::Entry e;
            e.kind = QString::fromLatin1(kind);
            e.schema = QStringLiteral("public");
            e.name = QString::fromLatin1(name);
            e.definition = definition;
            return e;
        };
        const QList<ArchiveToc::Entry> expected = {entry("TABLE", "t", "CREATE TABLE public.t (\n    a integer NOT NULL\n);\n"),
                                                   entry("SEQUENCE", "s", "CREATE SEQUENCE public.s;\n"),
                                                   entry("COMMENT", "TABLE t", "COMMENT ON TABLE public.t IS 'x';\n")};
        QCOMPARE(ArchiveCode::ChangedTables(expected, expected), QStringList());
        QList<ArchiveToc::Entry> restored = expected;
        restored[0].definition = "CREATE TABLE public.t (\n    a integer\n);\n";
        // Removing index 1 twice takes out the sequence and then the comment, which has moved up
        // into its place.
        restored.removeAt(1);
        restored.removeAt(1);
        restored << entry("TABLE", "u", "CREATE TABLE public.u (\n    a integer\n);\n");
        // The sequence is missing, t lost its NOT NULL and u is new, so each is named once. The
        // missing comment is not reported. The order counts: the sequence comes first although t
        // leads both lists.
        QCOMPARE(ArchiveCode::ChangedTables(restored, expected),
                 (QStringList{QStringLiteral("SEQUENCE public.s"), QStringLiteral("TABLE public.t"), QStringLiteral("TABLE public.u")}));
    }
};

QTEST_MAIN(TestSchemaObjects)
#include "tst_schema_objects.moc"
