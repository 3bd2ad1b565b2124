// Searching Zebra over records of our own, one file in UTF-8 and one in MARC-8: searches by title, author
// and ISBN, built as the query dialog builds them, find the right records, and the records come back
// decoded by their leader with Polish letters intact (precomposed). A search the server refuses shows the
// server's diagnostic, and so does a record the server replaces by its diagnostic. A result set's blank
// leaders/09 are decided on all its records: ISO-8859-2 whose letters MARC-8 reads too ("Miœ") among
// records MARC-8 cannot read comes as ISO-8859-2; MARC-8 names that need no mark ("Stanisław") beside
// records whose marks prove MARC-8 come as MARC-8.
#include "import/CMarcRecordConverter.h"
#include "import/CZ3950Client.h"
#include "import/CZ3950Worker.h"
#include "import/Z3950Query.h"

#include "CodePageCases.h"
#include "Z3950TestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestZ3950Zebra : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void finds_data();
    void finds();
    void refusedSearchShowsTheDiagnostic();
    void diagnosticRecordIsNoRow();
    void blankLeaderDecidedForTheResultSet_data();
    void blankLeaderDecidedForTheResultSet();

private:
    QTemporaryDir m_dir;
    Z3950TestServer m_server;
};

void TestZ3950Zebra::initTestCase()
{
    if (!Z3950TestServer::ZebraInstalled())
        QSKIP("Zebra (idzebra-2.0) is not installed");
    const QString d = m_dir.path();
    const QString data = QStringLiteral(VEY_SOURCE_DIR "/tests/import/data/zebra/utf8.xml").section(QLatin1Char('/'), 0, -2);
    QVERIFY(!data.isEmpty());
    QVERIFY(QDir(d).mkpath("records"));
    QVERIFY(Z3950TestServer::RunTool("yaz-marcdump", {"-i", "marcxml", "-o", "marc", "-f", "utf-8", "-t", "utf-8", data + "/utf8.xml"},
                                     d, d + "/records/utf8.mrc"));
    // MARC-8 with leader/09 blank.
    QVERIFY(Z3950TestServer::RunTool("yaz-marcdump",
                                     {"-i", "marcxml", "-o", "marc", "-f", "utf-8", "-t", "marc8", "-l", "9=32", data + "/marc8.xml"}, d,
                                     d + "/records/marc8.mrc8"));
    // Two records of one title, one of them stored without the brief element set.
    for (const QString& name : {QStringLiteral("green.mrc"), QStringLiteral("green.nobrief")}) {
        QFile xml(d + "/green.xml");
        QVERIFY(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
        xml.write("<collection xmlns=\"http://www.loc.gov/MARC21/slim\"><record><leader>00000nam a2200000 a 4500</leader>"
                  "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">Zielony ogrod</subfield></datafield>"
                  "</record></collection>");
        xml.close();
        QVERIFY(Z3950TestServer::RunTool("yaz-marcdump", {"-i", "marcxml", "-o", "marc", d + "/green.xml"}, d, d + "/records/" + name));
    }
    // Records of ISO-8859-2 and of MARC-8 under a blank leader/09, each file's titles with a word of its own.
    const auto write = [&d](const QString& name, const QStringList& titles, const char* page) {
        QByteArray bytes;
        for (const QString& title : titles) {
            const QByteArray text = QByteArray(page) == "marc8"
                                        ? CodePageCases::Run("yaz-iconv", {"-f", "utf-8", "-t", "marc8"},
                                                             title.normalized(QString::NormalizationForm_D).toUtf8())
                                        : CodePageCases::IconvBytes(title.toUtf8(), "UTF-8", page);
            bytes += CodePageCases::IsoRecord({{"245", "00\x1F" "a" + text}});
        }
        QFile file(d + "/records/" + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write("iso.l2", {"Miś zrodloiso", "Żółw i źródła zrodloiso", "Biblioteka Śląska zrodloiso"}, "ISO-8859-2"));
    QVERIFY(write("names.mrc8", {"Kraków zrodlomarc", "Lem, Stanisław zrodlomarc", "Miłosz, Czesław zrodlomarc"}, "marc8"));
    QVERIFY(m_server.StartZebra(d, {{QStringLiteral("l2"), QStringLiteral("iso-8859-2")}}));
}

void TestZ3950Zebra::finds_data()
{
    QTest::addColumn<int>("criterion");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("place");
    QTest::newRow("title, UTF-8") << int(Z3950Query::Title) << "Przedwiośnie" << "Przedwiośnie " << "Żeromski, Stefan."
                                  << "Łódź ";
    QTest::newRow("author, UTF-8") << int(Z3950Query::Author) << "Nowak" << "Zielone pola " << "Nowak, Jan." << "Gdańsk ";
    QTest::newRow("ISBN with hyphens, UTF-8") << int(Z3950Query::Isbn) << "83-01-00000-7" << "Przedwiośnie "
                                              << "Żeromski, Stefan." << "Łódź ";
    QTest::newRow("title, MARC-8") << int(Z3950Query::Title) << "Król Obojga" << "Król Obojga Sycylii "
                                   << "Kuśniewicz, Andrzej." << "Kraków ";
    QTest::newRow("author with a Polish letter, MARC-8") << int(Z3950Query::Author) << "Kuśniewicz"
                                                         << "Król Obojga Sycylii " << "Kuśniewicz, Andrzej." << "Kraków ";
    QTest::newRow("ISBN, MARC-8") << int(Z3950Query::Isbn) << "8370061234" << "Król Obojga Sycylii "
                                  << "Kuśniewicz, Andrzej." << "Kraków ";
}

void TestZ3950Zebra::finds()
{
    QFETCH(int, criterion);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(QString, place);
    Z3950Search search;
    Z3950Query::Build(criterion, text, QStringLiteral("Biblioteka Narodowa"), search);
    CZ3950Client client(CZ3950Client::NationalLibrary);
    QCOMPARE(client.Connect(m_server.Host("Default")), 0);
    QCOMPARE(client.Search(search.nationalQuery), 1);
    const std::optional<QString> record = client.Record(0);
    QVERIFY(record);
    CMarcRecordConverter c;
    c.Convert(*record);
    QCOMPARE(c.Title(), title);
    QCOMPARE(c.FirstName(), name);
    QCOMPARE(c.place, place);
    QCOMPARE(c.Title(), c.Title().normalized(QString::NormalizationForm_C));
}

// An index the server does not have: its diagnostic, number and text, stays in the status line, and
// nothing is said of a broken link.
void TestZ3950Zebra::refusedSearchShowsTheDiagnostic()
{
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    QStringList statuses, errors;
    bool finished = false;
    connect(&worker, &CZ3950Worker::status, this, [&](const QString& text) { statuses << text; });
    connect(&worker, &CZ3950Worker::connectionError, this, [&](const QString& text) { errors << text; });
    connect(&worker, &CZ3950Worker::finished, this, [&] { finished = true; });
    QVERIFY(worker.Start(m_server.Host("Default"), QStringLiteral("@attr 1=1032 \"Przedwiośnie\"")));
    QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
    QCOMPARE(statuses.last(), QStringLiteral("Błąd serwera nr 114: Unsupported Use attribute (1032)"));
    QCOMPARE(errors, QStringList());
    QCOMPARE(worker.hits(), 0);
}

// A record the server sends as its diagnostic: no row for it, the others come, and the diagnostic is shown
// without any reconnecting.
void TestZ3950Zebra::diagnosticRecordIsNoRow()
{
    CZ3950Worker worker(CZ3950Client::NationalLibrary);
    QStringList statuses, errors, records;
    bool finished = false;
    connect(&worker, &CZ3950Worker::status, this, [&](const QString& text) { statuses << text; });
    connect(&worker, &CZ3950Worker::connectionError, this, [&](const QString& text) { errors << text; });
    connect(&worker, &CZ3950Worker::record, this, [&](const QString& text) { records << text; });
    connect(&worker, &CZ3950Worker::finished, this, [&] { finished = true; });
    QVERIFY(worker.Start(m_server.Host("Default"), QStringLiteral("@attr 1=4 zielony")));
    QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
    QCOMPARE(worker.hits(), 2);
    QCOMPARE(records.size(), 1);
    QVERIFY(records.first().contains(QStringLiteral("Zielony ogrod")));
    QCOMPARE(statuses.last(), QStringLiteral("Błąd serwera nr 25: Specified element set name not valid for specified database (B)"));
    QCOMPARE(statuses.count(QStringLiteral("Połączenie zerwane")), 0);
    QCOMPARE(errors, QStringList());
}

void TestZ3950Zebra::blankLeaderDecidedForTheResultSet_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("ISO-8859-2, some read by MARC-8 too") << "zrodloiso"
                                                         << QStringList{"Biblioteka Śląska zrodloiso", "Miś zrodloiso", "Żółw i źródła zrodloiso"};
    QTest::newRow("MARC-8, some without marks") << "zrodlomarc"
                                                << QStringList{"Kraków zrodlomarc", "Lem, Stanisław zrodlomarc", "Miłosz, Czesław zrodlomarc"};
}

void TestZ3950Zebra::blankLeaderDecidedForTheResultSet()
{
    QFETCH(QString, word);
    QFETCH(QStringList, titles);
    Z3950Search search;
    Z3950Query::Build(Z3950Query::Title, word, QStringLiteral("Biblioteka Narodowa"), search);
    CZ3950Client client(CZ3950Client::NationalLibrary);
    QCOMPARE(client.Connect(m_server.Host("Default")), 0);
    QCOMPARE(client.Search(search.nationalQuery), int(titles.size()));
    QStringList read;
    for (int r = 0; r < int(titles.size()); ++r) {
        const std::optional<QString> record = client.Record(r);
        QVERIFY(record);
        CMarcRecordConverter c;
        c.Convert(*record);
        read << c.Title();
    }
    read.sort();
    QCOMPARE(read, titles);
}

QTEST_GUILESS_MAIN(TestZ3950Zebra)
#include "tst_z3950_zebra.moc"
