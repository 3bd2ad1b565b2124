// The texts the schema steps install come from the schema script built into the program: every object
// a step asks for is there, and each earlier form really differs from the final one it is made from.
#include "backup/ArchiveCode.h"
#include "backup/SchemaObjects.h"

#include <QFile>
#include <QtTest>

using namespace SchemaObjects;

class TestSchemaObjects : public QObject {
    Q_OBJECT

private slots:
    void objectsOfTheStepsComeFromTheScript_data()
    {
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
        QTest::newRow("IX_uCZYTL_NAZIM") << "UNIQUE INDEX" << "IX_uCZYTL_NAZIM";
    }
    void objectsOfTheStepsComeFromTheScript()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        const QString sql = kind == QLatin1String("VIEW")       ? View(name)
                            : kind == QLatin1String("FUNCTION") ? Function(name)
                            : kind == QLatin1String("TABLE")    ? Table(name)
                                                                : Index(name);
        QVERIFY2(sql.startsWith(QStringLiteral("CREATE %1 %2").arg(kind, name), Qt::CaseInsensitive), qPrintable(sql.left(80)));
        // The whole statement and nothing after it.
        QVERIFY(!sql.contains(QLatin1String("\nGO")));
        QVERIFY(!sql.trimmed().endsWith(QLatin1Char(';')));
        // Exactly the text of the script file the program was built from.
        QFile script(QStringLiteral(VEY_SOURCE_DIR "/sql/vey2000.sql"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(script.readAll()).contains(sql + QLatin1Char(';')));
    }

    void earlierFormsDifferFromTheFinalOnes()
    {
        for (const char* v : {"KARWYP", "KARZAM", "LSTZAM", "czasopisma", "zasob_czas"}) {
            const QString earlier = ViewWithoutYearlyVolumes(QString::fromLatin1(v));
            QVERIFY2(!earlier.isEmpty() && earlier != View(QString::fromLatin1(v)), v);
            QVERIFY2(!earlier.contains(QLatin1String("ZCZ_ISROCZNIK")) && !earlier.contains(QLatin1String("ZAS_RCZ_ID")), v);
        }
        QVERIFY(!KarwypBeforeRemarks().isEmpty());
        QVERIFY(!KarwypBeforeRemarks().contains(QLatin1String("ZAS_UWAGI")));
        QVERIFY(!ZasobKsinwBeforeOwnTitles().isEmpty());
        QVERIFY(!ZasobKsinwBeforeOwnTitles().contains(QLatin1String("ZAS_TYTUL")));
        QVERIFY(SlowaKlVw(QStringLiteral("get_from_usmark")).contains(QLatin1String("get_from_usmark(")));
        QVERIFY(GetFromUsmarcAs(QStringLiteral("get_from_usmark")).startsWith(QLatin1String("CREATE FUNCTION get_from_usmark(")));
        // A view without the parts of later versions has no earlier form: the step would fail, not
        // install the final form.
        QVERIFY(ViewWithoutYearlyVolumes(QStringLiteral("O_ZAS_C")).isEmpty());
        QVERIFY(View(QStringLiteral("no_such_view")).isEmpty());
    }

    // An archive's definitions against the reference's: a function whose body has other line ends is the
    // same function; any other entry must be the reference's word for word; a table may lack a column
    // but gets no storage parameter; a sequence's value is only its own setval.
    void archiveEntriesAgainstTheReference()
    {
        const QString head = QStringLiteral("--\n-- Name: %1; Type: %2; Schema: public; Owner: -\n--\n\n");
        const QString function = head.arg(QStringLiteral("f()"), QStringLiteral("FUNCTION")) +
                                 QStringLiteral("CREATE FUNCTION public.f() RETURNS integer\n    LANGUAGE sql\n    AS $$\nSELECT 1\n$$;\n\n");
        const QString table = head.arg(QStringLiteral("t"), QStringLiteral("TABLE")) +
                              QStringLiteral("CREATE TABLE public.t (\n    a integer NOT NULL,\n    b text\n);\n\n");
        const QString comment = head.arg(QStringLiteral("TABLE t"), QStringLiteral("COMMENT")) + QStringLiteral("COMMENT ON TABLE public.t IS 'x';\n\n");
        const QHash<QString, QString> reference = ArchiveCode::Entries(function + table);
        QString crlf = function;
        crlf.replace(QStringLiteral("SELECT 1\n"), QStringLiteral("SELECT 1\r\n"));
        QCOMPARE(ArchiveCode::Foreign(ArchiveCode::Entries(crlf + table), reference), QStringList());
        QString older = table;
        older.replace(QStringLiteral("    a integer NOT NULL,\n    b text\n"), QStringLiteral("    a smallint NOT NULL\n"));
        QCOMPARE(ArchiveCode::Foreign(ArchiveCode::Entries(function + older), reference), QStringList());
        QString stored = table;
        stored.replace(QStringLiteral(");\n"), QStringLiteral(")\nWITH (fillfactor='10');\n"));
        QCOMPARE(ArchiveCode::Foreign(ArchiveCode::Entries(function + stored), reference), QStringList{QStringLiteral("TABLE public.t")});
        QCOMPARE(ArchiveCode::Foreign(ArchiveCode::Entries(function + table + comment), reference),
                 QStringList{QStringLiteral("COMMENT public.TABLE t")});
        const QString values = head.arg(QStringLiteral("a_seq"), QStringLiteral("SEQUENCE SET")) +
                               QStringLiteral("SELECT pg_catalog.setval('public.a_seq', 5, true);\n\n") +
                               head.arg(QStringLiteral("b_seq"), QStringLiteral("SEQUENCE SET")) +
                               QStringLiteral("SELECT pg_catalog.setval('public.b_seq', 5, true);\nDROP TABLE public.t;\n\n") +
                               head.arg(QStringLiteral("c_seq"), QStringLiteral("SEQUENCE SET")) +
                               QStringLiteral("SELECT pg_catalog.setval('public.a_seq', 5, true);\n\n");
        QCOMPARE(ArchiveCode::ForeignValues(ArchiveCode::Entries(values)),
                 (QStringList{QStringLiteral("SEQUENCE SET public.b_seq"), QStringLiteral("SEQUENCE SET public.c_seq")}));
    }

    // The entries of an archive's table of contents that pg_restore runs without a listing showing them: a
    // table's rows start with exactly the copy statement pg_dump writes for a table the archive creates
    // (generated columns left out), and nothing else carries rows, a copy statement or another search path.
    void archiveDataEntriesAgainstTheirTables_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<bool>("foreign");
        const QByteArray copy("COPY public.t (a, \"B c\") FROM stdin;\n");
        QTest::newRow("pg_dump's") << "TABLE DATA" << "t" << true << QByteArray() << copy << false;
        QTest::newRow("statements before the copy")
            << "TABLE DATA" << "t" << true << QByteArray() << QByteArray("COMMIT; DROP TABLE public.t; ") + copy << true;
        QTest::newRow("without its columns") << "TABLE DATA" << "t" << true << QByteArray() << QByteArray("COPY public.t FROM stdin;\n") << true;
        QTest::newRow("rows run as statements") << "TABLE DATA" << "t" << true << QByteArray() << QByteArray() << true;
        QTest::newRow("a definition before the rows") << "TABLE DATA" << "t" << true << QByteArray("DROP TABLE public.u;\n") << copy << true;
        QTest::newRow("a table the archive does not create") << "TABLE DATA" << "u" << true << QByteArray()
                                                             << QByteArray("COPY public.u (a) FROM stdin;\n") << true;
        QTest::newRow("rows of a comment") << "COMMENT" << "TABLE t" << true << QByteArray("COMMENT ON TABLE public.t IS 'x';\n")
                                           << QByteArray() << true;
        QTest::newRow("copy of a sequence's value") << "SEQUENCE SET" << "s" << false << QByteArray() << copy << true;
        QTest::newRow("pg_dump's search path") << "SEARCHPATH" << "SEARCHPATH" << false
                                               << QByteArray("SELECT pg_catalog.set_config('search_path', '', false);\n") << QByteArray()
                                               << false;
        QTest::newRow("another search path") << "SEARCHPATH" << "SEARCHPATH" << false
                                             << QByteArray("SELECT pg_catalog.set_config('search_path', 'public', false);\n")
                                             << QByteArray() << true;
    }

    void archiveDataEntriesAgainstTheirTables()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, hasData);
        QFETCH(QByteArray, definition);
        QFETCH(QByteArray, copy);
        QFETCH(bool, foreign);
        const QString table = QStringLiteral("--\n-- Name: t; Type: TABLE; Schema: public; Owner: -\n--\n\n"
                                             "CREATE TABLE public.t (\n    a integer NOT NULL,\n    \"B c\" text,\n"
                                             "    d integer GENERATED ALWAYS AS ((a * 2)) STORED\n);\n\n");
        ArchiveToc::Entry e;
        e.id = 7;
        e.kind = kind;
        e.schema = kind == QLatin1String("SEARCHPATH") ? QString() : QStringLiteral("public");
        e.name = name;
        e.hasData = hasData;
        e.definition = definition;
        e.copy = copy;
        const QStringList found = ArchiveCode::ForeignData({e}, ArchiveCode::Entries(table));
        QCOMPARE(found.size(), foreign ? 1 : 0);
    }
};

QTEST_MAIN(TestSchemaObjects)
#include "tst_schema_objects.moc"
