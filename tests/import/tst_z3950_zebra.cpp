// Searching Zebra over records of our own, one file in UTF-8 and one in MARC-8: searches by title, author
// and ISBN, built as the query dialog builds them, find the right records, and the records come back
// decoded by their leader with Polish letters intact (precomposed).
#include "import/CMarcRecordConverter.h"
#include "import/CZ3950Client.h"
#include "import/Z3950Query.h"

#include "Z3950TestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kTab = QStringLiteral("/usr/share/idzebra-2.0/tab");

bool Run(const QString& program, const QStringList& args, const QString& dir, const QString& outFile = QString())
{
    QProcess p;
    p.setWorkingDirectory(dir);
    if (!outFile.isEmpty())
        p.setStandardOutputFile(outFile);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The packaged MARC 21 rules with the record's encoding and the indexes the searches need.
bool WriteAbs(const QString& path, const QString& encoding)
{
    QFile in(kTab + QStringLiteral("/marc21.abs"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QString text = QStringLiteral("encoding ") + encoding + QLatin1Char('\n') + QString::fromUtf8(in.readAll());
    text.replace(QRegularExpression(QStringLiteral("\nmelm 100\\s+author,author:p\n")),
                 QStringLiteral("\nmelm 100\t\tauthor,author:p,Personal-name\nmelm 020$a\t\tISBN,Identifier-standard\n"));
    QFile out(path);
    return text.contains(QStringLiteral("Personal-name")) && out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) > 0;
}

} // namespace

class TestZ3950Zebra : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void finds_data();
    void finds();

private:
    QTemporaryDir m_dir;
    Z3950TestServer m_server;
};

void TestZ3950Zebra::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("zebrasrv")).isEmpty() || !QFile::exists(kTab + "/marc21.abs"))
        QSKIP("Zebra (idzebra-2.0) is not installed");
    const QString d = m_dir.path();
    const QString data = QFINDTESTDATA("data/zebra/utf8.xml").section(QLatin1Char('/'), 0, -2);
    QVERIFY(!data.isEmpty());
    QVERIFY(QDir(d).mkpath("reg") && QDir(d).mkpath("records"));
    QVERIFY(WriteAbs(d + "/marc21u.abs", "utf-8"));
    QVERIFY(WriteAbs(d + "/marc21m8.abs", "marc8"));
    QFile cfg(d + "/zebra.cfg");
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QStringLiteral("profilePath: .:%1\nattset: bib1.att\nindex: icu.idx\nencoding: utf-8\n"
                             "recordType.mrc: grs.marcxml.marc21u\nrecordType.mrc8: grs.marcxml.marc21m8\n"
                             "register: reg:10M\n")
                  .arg(kTab)
                  .toUtf8());
    cfg.close();
    QVERIFY(Run("yaz-marcdump", {"-i", "marcxml", "-o", "marc", "-f", "utf-8", "-t", "utf-8", data + "/utf8.xml"}, d,
                d + "/records/utf8.mrc"));
    // MARC-8 with leader/09 blank.
    QVERIFY(Run("yaz-marcdump", {"-i", "marcxml", "-o", "marc", "-f", "utf-8", "-t", "marc8", "-l", "9=32", data + "/marc8.xml"},
                d, d + "/records/marc8.mrc8"));
    QVERIFY(Run("zebraidx", {"-c", "zebra.cfg", "-l", "zebraidx.log", "init"}, d));
    QVERIFY(Run("zebraidx", {"-c", "zebra.cfg", "-l", "zebraidx.log", "update", "records"}, d));
    QVERIFY(m_server.Start("zebrasrv", {"-c", "zebra.cfg", "-l", "zebrasrv.log"}, d));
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

QTEST_GUILESS_MAIN(TestZ3950Zebra)
#include "tst_z3950_zebra.moc"
