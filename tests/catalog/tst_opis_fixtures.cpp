// Stored descriptions of every area rule read into an Opis, rebuilt into the same bytes, and turned into
// their catalogue card and one-paragraph card text (compared with golden files).

#include "CatalogTestDb.h"
#include "catalog/Opis.h"
#include "tests/support/TestMessageBoxes.h"

#include <QFile>
#include <QtTest>

namespace {

// VEY_SOURCE_DIR has to be a string literal, as it is joined to the next one at compile time. The
// path leads into the source tree, so golden files written by a test run land beside the ones
// read.
const QString kData = QStringLiteral(VEY_SOURCE_DIR "/tests/catalog/data/");

// A file that cannot be opened gives an empty array and no error of its own; the callers'
// comparisons have to notice it.
QByteArray ReadFile(const QString& name)
{
    QFile f(kData + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Record files are stored as OPIS rows, loaded into an Opis and compared at two points: the record
// text as read, and the same text rebuilt from the members. The card and paragraph texts are then
// held against golden files. The tests share one main database, whose dictionaries hold the
// headings that the records name, and these must not grow from row to row.
class TestOpisFixtures : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb::Fresh> m_db;
    // Lives as long as the test object, so its count runs on through all data rows and tests: a
    // box shown by an earlier row makes the later checks fail too.
    TestMessageBoxes m_boxes;

    int Store(int type, const QByteArray& text)
    {
        const QString id = m_db->scalar(QStringLiteral("INSERT INTO OPIS (OPIS_TYP, OPIS_DANE) VALUES (%1, '%2') RETURNING OPIS_ID")
                                            .arg(QString::number(type),
                                                 QString::fromUtf8(text).replace("'", "''")));
        return id.toInt();
    }

    // The golden file, or (with VEY_CATALOG_WRITE_GOLDEN set) the file written from the result.
    void CompareGolden(const QString& name, const QString& actual)
    {
        // In this mode nothing is compared and the test passes with any card text, so the files
        // written have to be read through before they are relied on.
        if (qEnvironmentVariableIsSet("VEY_CATALOG_WRITE_GOLDEN")) {
            QFile f(kData + name);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(actual.toUtf8());
            return;
        }
        // A failing comparison returns from this helper alone; the calling test runs on, already
        // marked as failed.
        QCOMPARE(actual, QString::fromUtf8(ReadFile(name)));
    }

private slots:
    void initTestCase()
    {
        VeyApp().m_schemaVersion = 227;
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        // The records hold headings as numbers, so these rows must be there before the first Load.
        QVERIFY(CatalogTestDb::AddDictionaries(*m_db));
    }
    void cleanupTestCase() { m_db.reset(); }

    void roundTripAndCard_data()
    {
        // The name is the common stem of three files: "book" stands for book.rec, book.card and
        // book.para. The type is not in those files and is stored in OPIS_TYP.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::newRow("plain book") << "book" << 10;
        QTest::newRow("two-level description") << "twolevel" << 12;
        QTest::newRow("uniform title") << "uniform" << 21;
        QTest::newRow("card-file article") << "article" << 60;
        QTest::newRow("periodical") << "periodical" << 70;
        QTest::newRow("cartographic, one level, volumes") << "map" << 81;
    }
    void roundTripAndCard()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        const QByteArray stored = ReadFile(name + ".rec");
        // Also stops the test when the record file could not be read, as ReadFile then returns
        // nothing.
        QVERIFY(stored.startsWith("001  avey2000\r\n"));
        const int id = Store(type, stored);
        QVERIFY(id > 0);

        Opis o;
        QVERIFY(o.Load(id, &m_db->connection()) == Loaded::Row);
        QCOMPARE(o.typeCode, type);
        // Compared before the rebuild: this is the text as Load took it from the row. The
        // comparison after BuildMarcLines proves that the members alone are enough to produce it.
        QCOMPARE(o.JoinRecordText().toUtf8(), stored);
        // Rebuilt from the members, with the headings found in their dictionaries again.
        o.BuildMarcLines();
        QCOMPARE(o.JoinRecordText().toUtf8(), stored);
        // The rebuild looks headings up in the database; a lookup that failed would be noted in
        // this flag.
        QVERIFY(!o.dictionaryFailed);
        CompareGolden(name + ".card", o.GetCardText());
        CompareGolden(name + ".para", o.GetCardParagraph());
        QCOMPARE(o.cardWidth, 49);
        QCOMPARE(m_boxes.count(), 0);
        // Nothing was added to the dictionaries: every heading was found.
        QCOMPARE(m_db->scalar("SELECT (SELECT count(*) FROM HASLA_OS) + (SELECT count(*) FROM SLOWA_KL) + "
                              "(SELECT count(*) FROM SERIA)"),
                 QString("7"));
    }

    // One object is loaded four times on purpose: a book, a periodical, a two-level description
    // and an id with no row. The order matters, as the periodical must clear what the book filled.
    void fieldsRead()
    {
        Opis o;
        QVERIFY(o.Load(Store(10, ReadFile("book.rec")), &m_db->connection()) == Loaded::Row);
        QCOMPARE(o.authors, (QStringList{"Mickiewicz, Adam", "Kowalski, Jan"}));
        // The parts of a subject heading are joined by " - ".
        QCOMPARE(o.subjects, (QStringList{"Poezja polska", "Historia - Polska - 19 w."}));
        QCOMPARE(o.series.GetSize(), 1);
        QCOMPARE(o.series.GetAt(0).id, 1);
        QCOMPARE(o.series.GetAt(0).title, QString("Biblioteka Narodowa"));
        QCOMPARE(o.seriesText, QString("Biblioteka Narodowa, 0208-2155 ; 12"));
        QCOMPARE(o.titleSkipChars, QString("0"));
        QCOMPARE(o.accompanying, QString("CD-ROM"));
        // Load also fills the old terms of the indexes from the description just read. The first
        // title term is the title and its addition joined by " : ".
        QCOMPARE(o.personIndex.oldTerms, o.authors);
        QCOMPARE(o.titleIndex.oldTerms.first(), o.title + " : " + o.titleAddition);

        // Loading another description into the same object leaves nothing of the first.
        QVERIFY(o.Load(Store(70, ReadFile("periodical.rec")), &m_db->connection()) == Loaded::Row);
        QVERIFY(o.authors.isEmpty());
        QVERIFY(o.subjects.isEmpty());
        QCOMPARE(o.series.GetSize(), 0);
        QVERIFY(o.annotation.isEmpty());
        QCOMPARE(o.periodicalPhysical, QString("24 cm"));
        QCOMPARE(o.numbering, QString("R. 1 (1902)-"));
        QVERIFY(o.personIndex.oldTerms.isEmpty());

        QVERIFY(o.Load(Store(12, ReadFile("twolevel.rec")), &m_db->connection()) == Loaded::Row);
        // In a two-level description the plain title is that of the whole work; the part has its
        // own volume fields, and place2 and isbn2 are filled as well.
        QCOMPARE(o.title, QString("Dzieła wszystkie"));
        QCOMPARE(o.volumeTitle, QString("Poezje"));
        QCOMPARE(o.volumeNumber, QString("T. 2"));
        QCOMPARE(o.volumeResponsibility, QString("red. Julian Krzyżanowski"));
        QCOMPARE(o.place2, QString("Warszawa"));
        QCOMPARE(o.isbn2, QString("83-07-00002-0"));

        // Opis::Load reports a missing row by its return value alone, without the message box that
        // OpisBank::Load shows.
        QVERIFY(o.Load(999999, &m_db->connection()) == Loaded::NoRow);
        QCOMPARE(m_boxes.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOpisFixtures)
#include "tst_opis_fixtures.moc"
