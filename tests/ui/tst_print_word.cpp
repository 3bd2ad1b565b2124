// The export of a statement's descriptions to a Word document: the statement read from the database in
// the chosen order, with the cards, summaries and copies in stock, written as .docx and read back.
#include "ui/COfficeExport.h"
#include "ui/COfficeExportDlg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "print_testutil.h"

#include <QDesktopServices>
#include <QXmlStreamReader>
#include <QtTest>

using namespace PrintTest;

// The document's text (paragraphs and line breaks as "\n") and the formatting of its runs.
struct DocxContent {
    QString text;
    // The run's text follows as a fifth field, and "-" and "L" stand for not bold and not centred:
    // "-|Courier New|20|L|Karta opisu 2".
    QStringList runs; // "B|font|half-points|C" per run: bold or not, centred paragraph or not
};

// Walks the XML once, remembering the formatting seen so far and attaching it to the next text.
// This relies on a run's properties standing before its text.
static DocxContent ReadDocx(const QString& path)
{
    DocxContent out;
    QXmlStreamReader x(ZipEntry(path, "word/document.xml"));
    bool firstParagraph = true, bold = false, centred = false;
    QString font, size;
    // Malformed XML ends the loop as well, with the text read up to there, so a test of
    // well-formedness has to ask the reader for its error itself.
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            // This is the name without its "w:" prefix, while the attributes below are looked up
            // with it.
            const auto n = x.name();
            if (n == QLatin1String("p")) {
                // The break goes before each paragraph but the first, so the last one adds no
                // newline at the end.
                if (!firstParagraph)
                    out.text += '\n';
                firstParagraph = false;
                centred = false;
            } else if (n == QLatin1String("jc")) {
                centred = x.attributes().value("w:val") == QLatin1String("center");
            } else if (n == QLatin1String("r")) {
                // A run without properties must not inherit those of the run before. Centring
                // belongs to the paragraph and is reset there instead.
                bold = false;
                font.clear();
                size.clear();
            } else if (n == QLatin1String("b")) {
                bold = true;
            } else if (n == QLatin1String("rFonts")) {
                font = x.attributes().value("w:ascii").toString();
            } else if (n == QLatin1String("sz")) {
                size = x.attributes().value("w:val").toString();
            } else if (n == QLatin1String("br")) {
                out.text += '\n';
            } else if (n == QLatin1String("t")) {
                // Reads on to the end of the element, so a run with two texts gives two entries.
                const QString t = x.readElementText();
                out.text += t;
                out.runs << QString("%1|%2|%3|%4|%5").arg(bold ? "B" : "-", font, size, centred ? "C" : "L", t);
            }
        }
    }
    return out;
}

// The slots share one database and one card provider, both set up in initTestCase. Export drives
// the dialog without showing it and gives back the path of the document written.
class TestPrintWord : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // A pointer, so that cleanupTestCase can drop the database at a chosen moment, after the
    // program's connection is closed.
    std::unique_ptr<TestDb::Fresh> m_db;

    // Gives an empty string when the export fails. The name is made of the statement and the sort
    // column only, so two exports with the same pair write the same file.
    QString Export(int statement, const QString& name, int sort, bool ascending, bool summary, bool copies)
    {
        const QString path = m_dir.path() + QString("/z%1_%2").arg(QString::number(statement), QString::number(sort));
        // Answers in place of the file dialog. An unexpected filter or suffix counts as a
        // cancelled dialog, which makes the export fail and the test notice. The path is captured
        // by value because the hook outlives this call.
        COfficeExportDlg::SetSaveNameHook([path](const QString& filter, const QString& suffix, QString* p) {
            if (filter != "Dokument Microsoft Word (*.docx)" || suffix != "docx")
                return int(QDialog::Rejected);
            *p = path;
            return int(QDialog::Accepted);
        });
        COfficeExportDlg dlg(COfficeExportDlg::TargetWord);
        dlg.m_StatementId = statement;
        dlg.m_StatementName = name;
        dlg.m_SortColumn = sort;
        dlg.m_Ascending = ascending;
        dlg.m_IncludeSummary = summary;
        dlg.m_IncludeCopies = copies;
        if (!dlg.RunExport())
            return QString();
        return dlg.m_FilePath;
    }

public slots:
    // Takes the file links the program would open, so that no viewer starts during the test. It is
    // a slot because Qt calls it by its name.
    void openUrl(const QUrl&) {}

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        VeyApp().SetProfilePath(m_dir.path() + "/VEYLumetra.ini");
        QDesktopServices::setUrlHandler("file", this, "openUrl");
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Empty);
        QVERIFY(m_db->ok());
        // Statement 1 has three descriptions and statement 2 none. Copy 14 differs from its
        // neighbours by status 1, copies 13 and 7 have an empty and a NULL signature, and
        // description 3 has no copies.
        QVERIFY(m_db->exec(
            "CREATE TABLE opis (opis_id int PRIMARY KEY, opis_autor text, opis_tytul text, opis_ozn_tomu text, "
            "opis_mwyd text, opis_wydawca text, opis_rwyd text);"
            "CREATE TABLE wyst_zst (wst_zst_id int, wst_opis_id int);"
            "CREATE TABLE zasob_ksinw (zas_opis_id int, zas_nri int, ksinw_wyr_lit text, zks_sygnat text, zas_status int);"
            "INSERT INTO opis VALUES (1, 'Sienkiewicz Henryk', 'Potop', '', 'Warszawa', 'PIW', '1990'),"
            " (2, 'Prus Bolesław', 'Lalka', '', 'Kraków', 'Znak', '1985'),"
            " (3, 'Żeromski Stefan', 'Ludzie bezdomni', '', 'Łódź', 'Aa', '2001');"
            "INSERT INTO wyst_zst VALUES (1, 1), (1, 2), (1, 3);"
            "INSERT INTO zasob_ksinw VALUES (1, 12, 'A', 'II-34', 0), (1, 13, 'A', '', 0), (1, 14, 'A', 'X', 1),"
            " (2, 7, 'B', NULL, 0);"));
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
        // Stands in for the real cards. Description 2 gets a null summary, to show that the
        // document then leaves no line for it.
        COfficeExport::SetCardProvider([](int id, QString* card, QString* summary) {
            *card = QString("Karta opisu %1").arg(id);
            *summary = id == 2 ? QString() : QString("Streszczenie %1").arg(id);
            return true;
        });
    }
    void cleanupTestCase()
    {
        COfficeExport::SetCardProvider({});
        COfficeExportDlg::SetSaveNameHook({});
        QDesktopServices::unsetUrlHandler("file");
        // The connection is closed before the database it uses goes away.
        VeyApp().m_mainConnection.Close();
        m_db.reset();
    }

    void statementDocument()
    {
        // Sort column 2 orders by title: Lalka, Ludzie bezdomni, Potop, hence Prus, Żeromski,
        // Sienkiewicz.
        const QString path = Export(1, "Lektury klasy 5", 2, true, true, true);
        QCOMPARE(path, m_dir.path() + "/z1_2.docx");
        const DocxContent doc = ReadDocx(path);
        // Copy 14, with status 1, is not listed. A signature is added only where there is one, so
        // copies 7 and 13 show their number alone.
        QCOMPARE(doc.text, QString("Lektury klasy 5\n"
                                   "\n\n"
                                   "  1.   Prus Bolesław\nKarta opisu 2\nNr inw.: 7B\n\n"
                                   "  2.   Żeromski Stefan\nKarta opisu 3\nStreszczenie 3\n\n"
                                   "  3.   Sienkiewicz Henryk\nKarta opisu 1\nStreszczenie 1"
                                   "\nNr inw.: 12A, Sygnatura: II-34\nNr inw.: 13A\n\n"));
        // Sizes are in half-points: 30, 24 and 20 are 15, 12 and 10 points for the title, the
        // authors and the cards.
        QCOMPARE(doc.runs.value(0), QString("B|Courier New|30|C|Lektury klasy 5"));
        QCOMPARE(doc.runs.value(1), QString("B|Courier New|24|L|  1.   Prus Bolesław"));
        QCOMPARE(doc.runs.value(2), QString("-|Courier New|20|L|Karta opisu 2"));
    }

    void orderAndOptions_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("authors");
        QTest::newRow("author") << 0 << true << QStringList{"Prus", "Sienkiewicz", "Żeromski"};
        // The years run 2001, 1990, 1985.
        QTest::newRow("year descending") << 6 << false << QStringList{"Żeromski", "Sienkiewicz", "Prus"};
        // Needs Polish collation: by character codes Łódź would come after Warszawa.
        QTest::newRow("place") << 4 << true << QStringList{"Kraków", "Łódź", "Warszawa"};
    }
    void orderAndOptions()
    {
        QFETCH(int, sort);
        QFETCH(bool, ascending);
        QFETCH(QStringList, authors);
        const QString text = ReadDocx(Export(1, "Z", sort, ascending, false, false)).text;
        QVERIFY(!text.contains("Nr inw.: "));
        QVERIFY(!text.contains("Streszczenie"));
        QStringList order = authors;
        if (sort == 4) // places stand for their descriptions' authors
            order = {"Prus", "Żeromski", "Sienkiewicz"};
        int last = -1;
        for (const QString& a : order) {
            const int at = int(text.indexOf(a));
            // Starting from -1, this one check covers both presence and order: an author not found
            // gives -1 and fails too.
            QVERIFY2(at > last, qPrintable(text));
            last = at;
        }
    }

    void emptyStatement()
    {
        // The title and its blank lines are written even when there is nothing to list.
        const DocxContent doc = ReadDocx(Export(2, "Puste", 0, true, true, true));
        QCOMPARE(doc.text, QString("Puste\n\n\n"));
    }

    // Characters XML does not allow (U+FFFF, a control character, half a surrogate pair) are left out of
    // the document, which stays well-formed, and the user is told; a pair stays whole.
    void charactersXmlDoesNotAllow()
    {
        TestMessageBoxes boxes;
        // Three characters are to go. The lone half stands right before a whole pair, so dropping
        // it must not break the pair that follows.
        const QString name = QString("Puste") + QChar(0xFFFF) + QChar(0x01) + QChar(0xD800) + QString::fromUcs4(U"\U0001D11E");
        const QString path = Export(2, name, 0, true, true, true);
        QVERIFY(!path.isEmpty());
        QXmlStreamReader x(ZipEntry(path, "word/document.xml"));
        // The whole document has to be read, as the reader reports an error only when it gets
        // there.
        while (!x.atEnd())
            x.readNext();
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        QCOMPARE(ReadDocx(path).text, QString("Puste") + QString::fromUcs4(U"\U0001D11E") + "\n\n\n");
        // One box for the whole export, with the number of characters left out, not one for each.
        QCOMPARE(boxes.texts(), QStringList{"Znaków, których dokument Word nie może zawierać (znaków sterujących i niedozwolonych), "
                                            "nie zapisano w dokumencie (znaków: 3)."});
    }

    void failedWriteIsReported()
    {
        TestMessageBoxes boxes;
        // Accepts a path in a folder that does not exist, so the failure comes from the writing
        // and not from a cancelled dialog. It replaces the hook left by an earlier Export.
        COfficeExportDlg::SetSaveNameHook([](const QString&, const QString&, QString* p) {
            *p = "/nonexistent-dir/z.docx";
            return int(QDialog::Accepted);
        });
        COfficeExportDlg dlg(COfficeExportDlg::TargetWord);
        dlg.m_StatementId = 1;
        // The failure has to reach the caller as false and the user as exactly one box.
        QVERIFY(!dlg.RunExport());
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Nie udało się zapisać pliku"));
    }
};

QTEST_MAIN(TestPrintWord)
#include "tst_print_word.moc"
