// Descriptions files imported into a real description bank: the statement of the import, the OPIS rows
// with their index and link rows, the code pages, a record whose number is already in the bank,
// a damaged file, a description whose index step fails (rolled back whole, the rest of the file goes
// on), descriptions written several at a time with one failing among them, the dictionary rows a run
// files once and keeps, the format question, and what a declined or stopped import leaves behind; every
// statement of a long import read from a slow share, of a failed batch's retries, and of the link made
// again after a lost COMMIT, made to fail in turn.

#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "import/CBankDeleteWorker.h"
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "tests/import/CodePageCases.h"
#include "tests/import/ImportFaults.h"
#include "tests/import/ImportTestProgress.h"
#include "tests/import/StatementFaultProxy.h"
#include "tests/support/RowMeeting.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <functional>
#include <thread>
#include <QTemporaryDir>
#include <QStringEncoder>
#include <QtTest>

#include <atomic>
#include <chrono>

namespace {

QByteArray Iconv(const QString& text, const char* codePage)
{
    QProcess p;
    p.start("iconv", {"-f", "UTF-8", "-t", codePage});
    p.write(text.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

const QString kLetters = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
const unsigned char kMazovia[18] = {0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7,
                                    0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1};

QByteArray Mazovia(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        const qsizetype i = kLetters.indexOf(c);
        out += i >= 0 ? char(kMazovia[i]) : c.toLatin1();
    }
    return out;
}

const char* const kTwoRecords =
    "001  $abn0001\r\n"
    "008  $a991231s1999    pl\r\n"
    "020  $a83-07-02345-6\r\n"
    "080  $a821.162.1-3\r\n"
    "245  $aŻółta łódź :$bpowieść /$cJan Kowalski.\r\n"
    "260  $aKraków :$bZnak,$c1999.\r\n"
    "440  $aProza polska ;$v12\r\n"
    "650  $aPowieść polska$y1918-1939\r\n"
    "700  $aKowalski, Jan\r\n"
    "     $d1950-\r\n"
    "\r\n"
    "001  $abn0002\r\n"
    "100  $aNowak, Anna\r\n"
    "245  $aŚlady$cAnna Nowak\r\n"
    "900  $c120\r\n";

// Asks whether to stop once the reader shows a count of at least `at` records; atQuestion runs when the
// question comes.
class QuestionAtProgress : public ImportTestProgress {
public:
    int at = 0;
    std::function<void()> atQuestion;

    void SetCounter(const QString& text) override
    {
        ImportTestProgress::SetCounter(text);
        if (at > 0 && text.toInt() >= at) {
            at = 0;
            cancelRequest = 1;
        }
    }
    bool AskYesNo(const QString& text) override
    {
        if (atQuestion)
            atQuestion();
        return ImportTestProgress::AskYesNo(text);
    }
};

// A file read from a slow share: the reader takes a while over every 2000 bytes, so that it is still reading
// while the batches it handed over are written.
class SlowShare : public ImportTestProgress {
public:
    int pauseMs = 2;
    void SetCounter(const QString& text) override
    {
        ImportTestProgress::SetCounter(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
};

// A file of the fault table's records (ImportFaults), each with a summary of about summary characters in
// continuation lines, so that a record is long.
QString FaultFile(int records, int summary = 0)
{
    QString text;
    for (int i = 1; i <= records; ++i) {
        text += QStringLiteral("001  $a%1\n100  $a%2\n245  $a%3\n650  $aHasło q%4\n")
                    .arg(ImportFaults::Number(i), ImportFaults::Author(i), ImportFaults::Title(i), QString::number(i));
        if (summary > 0) {
            text += QStringLiteral("520  $aStreszczenie rekordu %1:").arg(i);
            for (int at = 0; at < summary; at += 70)
                text += QStringLiteral("\n     zdanie streszczenia, które ciągnie się w kolejnym wierszu pola, nr %1").arg(at / 70);
            text += QLatin1Char('\n');
        }
    }
    return text;
}

} // namespace

class TestImportBank : public QObject {
    Q_OBJECT
private:
    // The records of a file of the fault table (one batch).
    static constexpr int kFaultRecords = 5;
    std::unique_ptr<TestDb::Fresh> m_bank;
    QTemporaryDir m_dir;

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // A MARC text file in Windows 1250, as the libraries' programs write them.
    QString WriteText(const QString& name, const QString& text) { return Write(name, Iconv(text, "CP1250")); }
    QString LogText() const
    {
        QFile f(m_dir.filePath(QStringLiteral("home/Korfin/VEY Lumetra/LOG/vey.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Drops the bank's unique keys when asked (a bank whose upgrade could not make them); the guard empties
    // the bank and makes them again.
    auto WithoutUniqueKeys(bool drop)
    {
        const QString definitions = drop ? S("SELECT string_agg(indexdef, '; ') FROM pg_indexes WHERE indexname LIKE 'ux\\_%'") : QString();
        if (drop && !m_bank->exec("DROP INDEX ux_opis_numer, ux_ktyt_tekst, ux_kukd_tekst, ux_kis_tekst, ux_knum_tekst, ux_ser_tekst, "
                                  "ux_hos_tekst, ux_skl_tekst"))
            qWarning("the unique keys were not dropped");
        return qScopeGuard([this, definitions] {
            if (!definitions.isEmpty() &&
                !m_bank->exec("TRUNCATE WYST_ZST, ZESTAW, WYST_TYT, WYST_UKD, WYST_ISBN, WYST_NUM, WYST_SER, WYST_HOS, WYST_SKL, OPIS, "
                              "KAT_TYTUL, KAT_UKD, KAT_ISBN, KAT_NUMER, SERIA, HASLA_OS, SLOWA_KL CASCADE; " + definitions))
                qWarning("the unique keys were not made again");
        });
    }
    QString S(const QString& sql) { return m_bank->scalar(sql); }
    // The statement that ends every session of the bank but the application's and the test's: the
    // import's own. Empty when the two cannot be told.
    QString EndOtherSessions()
    {
        QString appPid, testPid;
        if (!Sql::Scalar(&VeyApp().m_bankConnection, QStringLiteral("SELECT pg_backend_pid()"), appPid)
            || !Sql::Scalar(&m_bank->connection(), QStringLiteral("SELECT pg_backend_pid()"), testPid))
            return QString();
        return QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND pid NOT IN (%2, %3)")
            .arg(m_bank->name(), appPid, testPid);
    }
    int I(const QString& sql) { return m_bank->scalar(sql).toInt(); }
    // Whether each of the records (of the fault table's texts) ends in exactly one way after an import
    // that met a fault: saved whole, named as not saved with the refusal's words (or the lost link), or
    // not reached after a lost link the closing message tells of. Empty when so, else what is wrong.
    QString Accounted(const Import& e, const ImportTestProgress& p, int records, bool fromServer, const QStringList& refusals)
    {
        QStringList wrong;
        const QString said = p.messages.join("\n|\n");
        const int statementId = I("SELECT coalesce(max(ZST_ID), 0) FROM ZESTAW");
        // The descriptions of the records' numbers, each with how many rows link it to a title, an author's
        // heading, a keyword, its number and a statement: read in one statement, not several for each record.
        QList<QStringList> rows;
        QString error;
        if (!Sql::Rows(&m_bank->connection(),
                       QStringLiteral("SELECT OPIS_NUMER, OPIS_ID, (SELECT count(*) FROM WYST_TYT WHERE WST_OPIS_ID = OPIS_ID), "
                                      "(SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = OPIS_ID), "
                                      "(SELECT count(*) FROM WYST_SKL WHERE WST_OPIS_ID = OPIS_ID), "
                                      "(SELECT count(*) FROM WYST_NUM WHERE WNUM_OPIS_ID = OPIS_ID), "
                                      "(SELECT count(*) FROM WYST_ZST WHERE WST_OPIS_ID = OPIS_ID) FROM OPIS "
                                      "WHERE OPIS_NUMER IN (SELECT 'q' || g FROM generate_series(1, %1) g) ORDER BY OPIS_ID")
                           .arg(records),
                       rows, &error))
            wrong << "the descriptions not read: " + error;
        QMap<QString, QList<QStringList>> byNumber;
        for (const QStringList& row : std::as_const(rows))
            byNumber[row.value(0)] << row;
        int saved = 0;
        bool unreached = false;
        for (int i = 1; i <= records; ++i) {
            const QString label = QStringLiteral("%1 (%2)").arg(QString::number(i), ImportFaults::Number(i));
            const QList<QStringList> descriptions = byNumber.value(ImportFaults::Number(i));
            QStringList ids;
            for (const QStringList& d : descriptions)
                ids << d.value(1);
            const QString opis = ids.join(QLatin1Char(','));
            // The rows linking the record's one description (none counted for a record saved twice).
            const auto links = [&](int column) { return descriptions.size() == 1 ? descriptions.first().value(column).toInt() : 0; };
            const auto named = std::find_if(e.notSaved.cbegin(), e.notSaved.cend(), [&](const Import::NotSaved& n) { return n.record == label; });
            const bool isNamed = named != e.notSaved.cend();
            if (opis.contains(QLatin1Char(',')))
                wrong << label + " saved twice";
            if (!opis.isEmpty() && isNamed)
                wrong << label + " saved and named as not saved";
            if (!opis.isEmpty()) {
                ++saved;
                if (unreached)
                    wrong << label + " saved after a record not reached";
                int column = 2;
                for (const char* link : {"WYST_TYT", "WYST_HOS", "WYST_SKL"})
                    if (links(column++) < 1)
                        wrong << label + " without its " + link;
                if (links(5) != 1)
                    wrong << label + " without its number's row";
                if (links(6) != 1 || statementId == 0)
                    wrong << label + " without its statement";
            } else if (isNamed) {
                if (unreached)
                    wrong << label + " named after a record not reached";
                if (!named->reason.contains(QStringLiteral("połączenie z serwerem")) && !named->reason.contains(QStringLiteral("brak połączenia"))
                    && std::none_of(refusals.cbegin(), refusals.cend(), [&](const QString& r) { return !r.isEmpty() && named->reason.contains(r); }))
                    wrong << label + " named with the reason: " + named->reason;
            } else {
                unreached = true;
                if (!said.contains(QStringLiteral("import nie został dokończony")) && !said.contains(QStringLiteral("Nie zapisano żadnego opisu"))
                    && !said.contains(QStringLiteral("Nie można otworzyć tabeli ZESTAW!")))
                    wrong << label + " neither saved nor named, and the import not said unfinished";
            }
        }
        if (I("SELECT count(*) FROM OPIS") != saved)
            wrong << "other descriptions in the bank";
        if (e.recordsAdded != saved)
            wrong << QStringLiteral("recordsAdded %1, saved %2").arg(QString::number(e.recordsAdded), QString::number(saved));
        if (!said.contains(QStringLiteral("Nie można otworzyć tabeli ZESTAW!")))
            if (p.Read().counter != QString::number(saved))
                wrong << QStringLiteral("the closing screen says %1, saved %2").arg(p.Read().counter, QString::number(saved));
        if (!e.notSaved.isEmpty() && !p.messages.contains(Import::NotSavedNote(e.notSaved)))
            wrong << "the records not saved not told";
        const int noted = I("SELECT count(*) FROM FTP_LIST");
        if (noted > (fromServer && saved == records ? 1 : 0))
            wrong << "the file noted as imported";
        if (I("SELECT count(*) FROM ZESTAW WHERE NOT EXISTS (SELECT 1 FROM WYST_ZST WHERE WST_ZST_ID = ZST_ID)") != 0)
            wrong << "a statement holding nothing left";
        if (VeyApp().m_bankConnection.InTransaction())
            wrong << "the application's connection left in a transaction";
        return wrong.join(QLatin1Char('\n'));
    }
    // One turn of ImportFaults::EveryStatementFaulted: the bank emptied, the import run (run, with its import and
    // progress) as faulted says, and what went wrong (Accounted, any box shown, with the messages); empty
    // when nothing did.
    template <class Progress = ImportTestProgress>
    QString FaultedImport(const ImportFaults::Faulted& faulted, const std::function<void(Import&, Progress&)>& run, int records,
                          bool fromServer, const QStringList& refusals)
    {
        init();
        TestMessageBoxes boxes;
        Import e;
        Progress p;
        faulted([&] { run(e, p); });
        QString failure = Accounted(e, p, records, fromServer, refusals);
        if (!boxes.texts().isEmpty())
            failure += "\nboxes: " + boxes.texts().join(" | ");
        return failure.isEmpty() ? failure : failure + "\n" + p.messages.join("\n|\n").left(3000);
    }
    // The statements a run of the import sends with the faults given armed; check looks at the run.
    template <class Progress>
    static QStringList StatementsOf(StatementFaultProxy& proxy, const QList<StatementFaultProxy::Fault>& faults,
                                    const std::function<void(Import&, Progress&)>& run,
                                    const std::function<void(const Import&, const Progress&)>& check)
    {
        Import e;
        Progress p;
        proxy.Arm(faults);
        run(e, p);
        const QStringList statements = proxy.Statements();
        proxy.Disarm();
        check(e, p);
        return statements;
    }
    // One record given line by line saved as the reader saves it (its tables open); Zapisz's result.
    static int SaveRecord(Import& e, const QStringList& lines)
    {
        e.Reset();
        for (const QString& line : lines)
            e.ConvertRecord(line);
        e.BuildRecordText();
        return e.Zapisz();
    }
    // Runs a whole import of the file as the dialog's worker does.
    void Run(Import& e, ImportTestProgress& p, const QString& path, int createStatement = 1)
    {
        e.dialog = &p;
        p.createStatement = createStatement;
        e.Start(path, 0);
        e.Wait();
        QCOMPARE(p.busy.load(), 0);
    }

private slots:
    void initTestCase()
    {
        // Failed statements are logged: a log folder of the test's own; the workstation's registry file too.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QDir().mkpath(m_dir.filePath(QStringLiteral("home/Korfin/VEY Lumetra/LOG")));
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
        QVERIFY(m_bank->ok());
        VeyApp().m_bankConnection.SetDSN(m_bank->connectionString());
        QVERIFY(VeyApp().m_bankConnection.Open());
    }
    void cleanupTestCase()
    {
        VeyApp().m_bankConnection.Close();
        m_bank.reset();
    }
    void init()
    {
        QString error;
        QVERIFY2(m_bank->exec("TRUNCATE WYST_ZST, ZESTAW, WYST_TYT, WYST_UKD, WYST_ISBN, WYST_NUM, WYST_SER, WYST_HOS, WYST_SKL, OPIS, "
                              "KAT_TYTUL, KAT_UKD, KAT_ISBN, KAT_NUMER, SERIA, HASLA_OS, SLOWA_KL, FTP_LIST CASCADE", &error),
                 qPrintable(error));
    }

    void importsDescriptionsWithIndexes()
    {
        Import e;
        ImportTestProgress p;
        const QString path = Write("bn.txt", Iconv(QString::fromUtf8(kTwoRecords), "CP1250"));
        Run(e, p, path);
        // "Ślady" alone: DOS 852 and Mazovia read its bytes as text too, but as "îlady", a value opened by a small
        // letter that is no word of any language, where Windows 1250's "Ślady" is a Polish word: the record is not
        // named.
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 2);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 2);
        const int id = I("SELECT OPIS_ID FROM OPIS WHERE OPIS_NUMER = 'bn0001'");
        QCOMPARE(S(QString("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_ID = %1").arg(id)), QString("Żółta łódź : powieść"));
        // Without 100 the 700 name is the author; it is indexed once.
        QCOMPARE(S(QString("SELECT OPIS_AUTOR FROM OPIS WHERE OPIS_ID = %1").arg(id)), QString("Kowalski, Jan 1950-"));
        QCOMPARE(I(QString("SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1").arg(id)), 1);
        QCOMPARE(S(QString("SELECT OPIS_DATA_MOD FROM OPIS WHERE OPIS_ID = %1").arg(id)), QString("1999-12-31"));
        QCOMPARE(S(QString("SELECT OPIS_MWYD || '|' || OPIS_WYDAWCA || '|' || OPIS_RWYD FROM OPIS WHERE OPIS_ID = %1").arg(id)),
                 QString("Kraków|Znak|1999"));
        QCOMPARE(S("SELECT string_agg(KIS_TEKST, ',') FROM KAT_ISBN"), QString("83-07-0234"));
        QCOMPARE(S("SELECT SER_TEKST FROM SERIA"), QString("Proza polska"));
        QCOMPARE(S("SELECT SKL_TEKST FROM SLOWA_KL"), QString("Powieść polska - 1918-1939"));
        QCOMPARE(S("SELECT KUKD_TEKST FROM KAT_UKD"), QString("821.162.1-3"));
        QCOMPARE(I("SELECT count(*) FROM KAT_NUMER"), 2);
        QVERIFY(S(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(id)).contains("245  aŻółta łódź\rbpowieść\rcJan Kowalski\r\n"));
        // One statement with both descriptions; its notes name the source.
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), 1);
        QVERIFY(S("SELECT ZST_NAZWA FROM ZESTAW").startsWith("Import - "));
        QCOMPARE(S("SELECT ZST_UWAGI FROM ZESTAW"), QString("źródło: Biblioteka Narodowa"));
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), 2);
        // The second record is a sound recording (900 $c120 gives 21): its title flags mark position 7.
        QCOMPARE(S("SELECT KTYT_TYP_DOK FROM KAT_TYTUL WHERE KTYT_TEKST = 'Ślady'"), QString("100000010"));
        QCOMPARE(S("SELECT KTYT_TYP_DOK FROM KAT_TYTUL WHERE KTYT_TEKST = 'Żółta łódź : powieść'"), QString("100000001"));

        // Imported again: every number is in the bank already, nothing is added and no statement stays.
        Import again;
        ImportTestProgress p2;
        Run(again, p2, path);
        QCOMPARE(again.recordsAdded, 0);
        QCOMPARE(again.recordsRead, 1);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 2);
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), 1);
    }

    void sameTitleInTwoTypesSharesOneRow()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("t.txt", "001  $ax1\n245  $aWspólny\n001  $ax2\n245  $aWspólny\n900  $c120\n"), 0);
        QCOMPARE(I("SELECT count(*) FROM KAT_TYTUL"), 1);
        QCOMPARE(S("SELECT KTYT_TYP_DOK FROM KAT_TYTUL"), QString("100000011"));
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), 0);
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), 0);
    }

    // The same record in each code page gives the same description; the import's closing lines name the
    // code page it was read in.
    void codePages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("codePage");
        const QString text = QStringLiteral("001  $ac1\n100  $aŻeromski, Stefan\n245  $aZażółć gęślą jaźń\n650  $aŁódź\n");
        QTest::newRow("cp1250") << Iconv(text, "CP1250") << "Windows 1250";
        QTest::newRow("cp852") << Iconv(text, "CP852") << "DOS 852";
        QTest::newRow("mazovia") << Mazovia(text) << "Mazovia";
        QTest::newRow("utf-8") << text.toUtf8() << "UTF-8";
        QTest::newRow("utf-8 with a byte-order mark") << "\xEF\xBB\xBF" + text.toUtf8() << "UTF-8";
    }
    void codePages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, codePage);
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("cp.txt", bytes), 0);
        QCOMPARE(S("SELECT OPIS_TYTUL || '|' || OPIS_AUTOR FROM OPIS"), QString("Zażółć gęślą jaźń|Żeromski, Stefan"));
        QCOMPARE(S("SELECT SKL_TEKST FROM SLOWA_KL"), QString("Łódź"));
        const ImportProgress::Snapshot closing = p.Read();
        QCOMPARE(closing.label + closing.counter, QString("Ilość dołączonych opisów:1"));
        QCOMPARE(closing.secondLabel + ' ' + closing.secondCounter, "Strona kodowa: " + codePage);
    }

    // The DOS program's export marks its subfields with "%": each "001  %" line opens a record of its own,
    // and the statement names the source.
    void dosProgramLayout()
    {
        Import e;
        ImportTestProgress p;
        const QString text = QStringLiteral("001  %aVEY0001\n100  %aŻeromski, Stefan\n245  %aPrzedwiośnie\n"
                                            "001  %aVEY0002\n100  %aPrus, Bolesław\n245  %aLalka\n");
        Run(e, p, Write("dos.txt", Mazovia(text)));
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL || '|' || OPIS_AUTOR, ';' ORDER BY OPIS_TYTUL) FROM OPIS"),
                 QString("VEY0002:Lalka|Prus, Bolesław;VEY0001:Przedwiośnie|Żeromski, Stefan"));
        QCOMPARE(S("SELECT ZST_UWAGI FROM ZESTAW"), QString("źródło: Vey/Corva (DOS)"));
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 2);
    }

    // A UTF-8 file that opens with a byte-order mark, as some editors save it: its first record is one of
    // its own.
    void byteOrderMarkBeforeTheFirstRecord()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("bom.txt", "\xEF\xBB\xBF" + QByteArray(kTwoRecords)), 0);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 2);
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"),
                 QString("bn0001:Żółta łódź : powieść|bn0002:Ślady"));
    }

    // Two files saved by an editor and joined: the byte-order mark of the second stands before its first
    // record, after a line end or right after the first file's last line, which had none.
    void byteOrderMarkInsideTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray mark("\xEF\xBB\xBF");
        const QByteArray first("001  $ab1\r\n245  $aLalka\r\n900  $c111");
        const QByteArray second = mark + "001  $ab2\r\n245  $aFaraon\r\n900  $c120\r\n";
        QTest::newRow("after a line end") << first + "\r\n" + second;
        QTest::newRow("without a line end before it") << first + second;
        QTest::newRow("both files with one") << mark + first + "\r\n" + second;
    }
    void byteOrderMarkInsideTheFile()
    {
        QFETCH(QByteArray, bytes);
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("joined.txt", bytes), 0);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 2);
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL || ':' || OPIS_TYP, '|' ORDER BY OPIS_NUMER) FROM OPIS"),
                 QString("b1:Lalka:11|b2:Faraon:21"));
    }

    // The file's last line is a continuation without a line end: it joins its field.
    void lastContinuationWithoutLineEnd()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("cont.txt", "001  $ac1\r\n245  $aTytuł\r\n700  $aKowalski, Jan\r\n     $d1950-"), 0);
        QCOMPARE(e.recordsAdded, 1);
        QCOMPARE(S("SELECT OPIS_AUTOR FROM OPIS"), QString("Kowalski, Jan 1950-"));
    }

    // A UTF-8 file with one stray byte that is no UTF-8 is read as UTF-8; the record that holds the byte
    // reads as text in no page: it is refused and named, never saved with "?".
    void strayByteInUtf8File()
    {
        Import e;
        ImportTestProgress p;
        QByteArray bytes = QStringLiteral("001  $au1\n245  $aPrzedwiośnie\n100  $aŻeromski, Stefan\n"
                                          "001  $au2\n245  $aŻółta łódź\n500  $aCena 10 z").toUtf8();
        bytes += '\xB3'; // "ł" of Windows 1250
        bytes += QStringLiteral("\n001  $au3\n245  $aZażółć gęślą jaźń\n").toUtf8();
        Run(e, p, Write("stray.txt", bytes), 0);
        QCOMPARE(e.recordsAdded, 2);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), QString("Przedwiośnie|Zażółć gęślą jaźń"));
        QCOMPARE(S("SELECT OPIS_AUTOR FROM OPIS WHERE OPIS_NUMER = 'u1'"), QString("Żeromski, Stefan"));
        const ImportProgress::Snapshot closing = p.Read();
        QCOMPARE(closing.secondLabel + ' ' + closing.secondCounter, QString("Strona kodowa: UTF-8"));
        QCOMPARE(p.messages, QStringList{"Bajty niektórych rekordów nie są tekstem w żadnej ze znanych stron kodowych (MARC-8, UTF-8, "
                                         "Windows 1250, ISO-8859-2, DOS 852, Mazovia); tych rekordów nie zapisano.\nRekordy nr: 2 (u2)."});
    }

    // A NUL byte is no character: the record that holds it is refused and named, the others are saved,
    // in the same batch as well as in the next one.
    void nulByteRefusesItsRecord_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("withNul");
        QTest::newRow("3 records, NUL in the 2nd") << 3 << 2;
        QTest::newRow("120 records, NUL in the 60th") << 120 << 60;
    }
    void nulByteRefusesItsRecord()
    {
        QFETCH(int, records);
        QFETCH(int, withNul);
        QByteArray bytes;
        for (int i = 1; i <= records; ++i)
            bytes += "001  $an" + QByteArray::number(i) + "\r\n245  $aTytu\xC5\x82" + (i == withNul ? QByteArray(1, '\0') : QByteArray())
                     + " " + QByteArray::number(i) + "\r\n";
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("nul.txt", bytes), 1);
        QCOMPARE(p.messages, QStringList{QStringLiteral("Rekordy zawierające bajt zerowy (NUL) są uszkodzone i nie zostały zapisane "
                                                        "(rekordów: 1).\nRekordy nr: %1 (n%1).").arg(withNul)});
        QCOMPARE(e.recordsAdded, records - 1);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), records - 1);
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), records - 1);
        QCOMPARE(I(QStringLiteral("SELECT count(*) FROM OPIS WHERE OPIS_NUMER = 'n%1'").arg(withNul)), 0);
        QCOMPARE(p.Read().label + p.Read().counter, QStringLiteral("Ilość dołączonych opisów:%1").arg(records - 1));
    }

    // The line ends of a text file, as they stand in it: every convention, files joined from parts of
    // different conventions, the fill between and after records, and a CR or a byte-order mark inside a
    // value. A lone CR ends a line in a part whose lines end in lone CRs, or where a field follows it;
    // inside a value of any other part it is a blank. A line that is no field is named, never dropped.
    // Each row: what was saved (number:title:author, by number) and what was said.
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("messages");
        const QString three("n1:Pierwszy:|n2:Drugi:Nowak, Anna|n3:Trzeci:");
        const QList<QByteArray> records{"001  $an1\x01" "245  $aPierwszy\x01", "001  $an2\x01" "100  $aNowak, Anna\x01" "245  $aDrugi\x01",
                                        "001  $an3\x01" "245  $aTrzeci\x01"};
        const auto join = [&](const QByteArray& end, const QByteArray& between, const QByteArray& after) {
            QByteArray out;
            for (qsizetype i = 0; i < records.size(); ++i)
                out += (i ? between : QByteArray()) + QByteArray(records.at(i)).replace('\x01', end);
            return out + after;
        };
        QTest::newRow("LF") << join("\n", "", "") << three << QStringList();
        QTest::newRow("CR LF") << join("\r\n", "", "") << three << QStringList();
        QTest::newRow("lone CR") << join("\r", "", "") << three << QStringList();
        QTest::newRow("LF CR") << join("\n\r", "", "") << three << QStringList();
        // Files joined from parts of different conventions: each line end is read where it stands.
        const auto mixed = [&](const QList<QByteArray>& ends) {
            QByteArray out;
            for (qsizetype i = 0; i < records.size(); ++i)
                out += QByteArray(records.at(i)).replace('\x01', ends.at(i));
            return out;
        };
        QTest::newRow("CR LF, then lone CR") << mixed({"\r\n", "\r\n", "\r"}) << three << QStringList();
        QTest::newRow("lone CR, then CR LF") << mixed({"\r", "\r\n", "\r\n"}) << three << QStringList();
        QTest::newRow("lone CR, then LF, then LF CR") << mixed({"\r", "\n", "\n\r"}) << three << QStringList();
        {
            // Another convention at every line end.
            const QList<QByteArray> ends{"\r\n", "\r", "\n", "\n\r", "\r", "\r\n", "\n"};
            QByteArray out;
            qsizetype at = 0;
            for (const QByteArray& line : join("\x01", "", "").split('\x01'))
                if (!line.isEmpty())
                    out += line + ends.at(at++ % ends.size());
            QTest::newRow("line ends changing on every line") << out << three << QStringList();
        }
        QTest::newRow("NUL before a record") << join("\r\n", QByteArray(1, '\0'), "") << three << QStringList();
        QTest::newRow("NULs between records") << join("\r\n", QByteArray(5, '\0') + "\r\n", "") << three << QStringList();
        QTest::newRow("NUL padding after the last line") << join("\r\n", "", QByteArray(64, '\0')) << three << QStringList();
        QByteArray noEnd = join("\r\n", "", "");
        noEnd.chop(2);
        QTest::newRow("Ctrl-Z after the last value") << noEnd + "\x1A" << three << QStringList();
        QTest::newRow("NUL padding after the last value") << noEnd + QByteArray(16, '\0') << three << QStringList();

        // Record k2's title field (in UTF-8) between two whole records, with what stands inside it.
        const auto withTitle = [](const QByteArray& title, const QByteArray& end) {
            return "001  $ak1" + end + "245  $aPierwsza" + end + "001  $ak2" + end + title + "100  $aKowalski, Jan" + end
                   + "001  $ak3" + end + "245  $aTrzecia" + end;
        };
        const QString druga("k1:Pierwsza:|k2:Druga gęśla:Kowalski, Jan|k3:Trzecia:");
        QTest::newRow("lone CR inside a value of a CR LF file")
            << withTitle("24510$aDruga\rg\xC4\x99\xC5\x9Bla / $cJan Kowalski.\r\n", "\r\n") << druga << QStringList();
        QTest::newRow("lone CR inside a value of a LF file")
            << withTitle("24510$aDruga\rg\xC4\x99\xC5\x9Bla / $cJan Kowalski.\n", "\n") << druga << QStringList();
        QTest::newRow("lone CR before a field of a CR LF file")
            << withTitle("24510$aDruga g\xC4\x99\xC5\x9Bla / $cJan Kowalski.\r500  $aUwaga\r\n", "\r\n") << druga << QStringList();
        // Two CRs in a row are read as one: blanks inside a value, a line end before a field or an LF.
        QTest::newRow("two CRs inside a value of a CR LF file")
            << withTitle("24510$aDruga\r\rg\xC4\x99\xC5\x9Bla / $cJan Kowalski.\r\n", "\r\n")
            << QString("k1:Pierwsza:|k2:Druga  gęśla:Kowalski, Jan|k3:Trzecia:") << QStringList();
        QTest::newRow("two CRs before a field of a CR LF file")
            << withTitle("24510$aDruga g\xC4\x99\xC5\x9Bla / $cJan Kowalski.\r\r500  $aUwaga\r\n", "\r\n") << druga << QStringList();
        QTest::newRow("CR CR LF") << join("\r\r\n", "", "") << three << QStringList();
        QTest::newRow("byte-order mark inside a value")
            << withTitle("24510$aDruga \xEF\xBB\xBFg\xC4\x99\xC5\x9Bla / $cJan Kowalski.\r\n", "\r\n") << druga << QStringList();
        // In a file of lone CRs a CR ends its line wherever it stands: the rest of the value is a line of
        // its own, which is named with its record.
        QTest::newRow("lone CR inside a value of a lone-CR file")
            << withTitle("24510$aDruga\rg\xC4\x99\xC5\x9Bla / $cJan Kowalski.\r", "\r")
            << QString("k1:Pierwsza:|k2:Druga:Kowalski, Jan|k3:Trzecia:")
            << QStringList{"Wierszy pliku, które nie są polami (nie zaczynają się od znacznika pola), nie odczytano (wierszy: 1). "
                           "Sprawdź te rekordy.\nrekord nr 2 (k2): „gęśla / $cJan Kowalski.”"};
        QTest::newRow("stray line with no tag")
            << withTitle("245  $aDruga g\xC4\x99\xC5\x9Bla\r\nto nie jest pole\r\n", "\r\n") << druga
            << QStringList{"Wierszy pliku, które nie są polami (nie zaczynają się od znacznika pola), nie odczytano (wierszy: 1). "
                           "Sprawdź te rekordy.\nrekord nr 2 (k2): „to nie jest pole”"};
        QTest::newRow("lone CR and a value's end at the end of the file")
            << QByteArray("001  $ak2\r\n100  $aKowalski, Jan\r\n24510$aDruga\rg\xC4\x99\xC5\x9Bla") << QString("k2:Druga gęśla:Kowalski, Jan")
            << QStringList();
    }
    void lineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, saved);
        QFETCH(QStringList, messages);
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("ends.txt", bytes), 0);
        QCOMPARE(p.messages.join("\n|\n"), messages.join("\n|\n"));
        QCOMPARE(e.recordsAdded, int(saved.count('|') + 1));
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL || ':' || coalesce(OPIS_AUTOR, ''), '|' ORDER BY OPIS_NUMER) FROM OPIS"),
                 saved);
        if (saved.contains("Druga gęśla") && bytes.contains("$cJan"))
            QVERIFY2(S("SELECT OPIS_DANE FROM OPIS WHERE OPIS_NUMER = 'k2'").contains("aDruga gęśla\rcJan Kowalski\r\n"),
                     qPrintable(S("SELECT OPIS_DANE FROM OPIS WHERE OPIS_NUMER = 'k2'")));
    }

    // A control byte (below 32 but the tab and the line ends, and DEL) read by one rule wherever it stands:
    // outside a line's text it is fill (a line of its own between records or fields, before a record's
    // first line or a field's tag, after a value), dropped; inside a value it makes the record text of no
    // page, and the record is named, not saved. Every control byte, each in a record of its own, in every
    // line-end form of a Windows 1250 file.
    void controlBytesAtEachPlace_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("inside");
        QByteArray controls;
        for (int c = 0; c < 32; ++c)
            if (c != '\t' && c != '\n' && c != '\r')
                controls += char(c);
        controls += '\x7F';
        const QList<QPair<const char*, QByteArray>> ends{{"LF", "\n"}, {"CR LF", "\r\n"}, {"LF CR", "\n\r"}, {"lone CR", "\r"}};
        const QStringList places{"a line of its own between records", "a line of its own between fields", "before a record's first line",
                                 "before a field's tag", "after a value", "inside a value"};
        for (const auto& [endName, end] : ends) {
            for (qsizetype place = 0; place < places.size(); ++place) {
                QByteArray bytes;
                for (qsizetype k = 0; k < controls.size(); ++k) {
                    const QByteArray b(1, controls.at(k));
                    const QByteArray n = QByteArray::number(k + 1);
                    // Record k (from 1): its number, an author and a title with a letter of Windows 1250 ("ł").
                    bytes += (place == 2 ? b : QByteArray()) + "001  $ac" + n + end;
                    bytes += "100  $aAutor " + n + (place == 4 ? b : QByteArray()) + end;
                    if (place == 1)
                        bytes += b + end;
                    bytes += (place == 3 ? b : QByteArray()) + "245  $aTytu\xB3" + (place == 5 ? b : QByteArray()) + " " + n + end;
                    if (place == 0)
                        bytes += b + end;
                }
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(endName), places.at(place)))) << bytes << (place == 5);
            }
        }
    }
    void controlBytesAtEachPlace()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, inside);
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("controls.txt", bytes), 0);
        const int records = 30;
        QStringList expected;
        for (int k = 1; k <= records; ++k)
            expected << QStringLiteral("c%1:Tytuł %1:Autor %1").arg(k);
        if (!inside) {
            QCOMPARE(p.messages, QStringList());
            QCOMPARE(e.recordsAdded, records);
            QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL || ':' || OPIS_AUTOR, '|' ORDER BY OPIS_ID) FROM OPIS"),
                     expected.join('|'));
            return;
        }
        // Inside a value: no record is saved, each is named (a NUL byte as a damaged record, the others as
        // records that are text in no page).
        QCOMPARE(e.recordsAdded, 0);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 0);
        const QString said = p.messages.join('\n');
        for (int k = 1; k <= records; ++k)
            QVERIFY2(said.contains(QStringLiteral("%1 (c%1)").arg(k)), qPrintable(QString::number(k) + ": " + said));
    }

    // A lone CR or a lone LF inside a value is a blank of the value, but in a file (or a part) whose lines
    // end in it, where it ends the line, and the rest of the value is named as a line that is no field; CR
    // LF and LF CR end the line wherever they stand. Each inside a value of a file of each convention.
    void lineEndInsideAValue_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QByteArray>("inner");
        const QList<QPair<const char*, QByteArray>> ends{{"LF", "\n"}, {"CR LF", "\r\n"}, {"LF CR", "\n\r"}, {"lone CR", "\r"}};
        for (const auto& [fileName, file] : ends)
            for (const auto& [innerName, inner] : ends)
                QTest::newRow(qPrintable(QStringLiteral("%1 inside a value of a %2 file").arg(QLatin1String(innerName), QLatin1String(fileName))))
                    << file << inner;
    }
    void lineEndInsideAValue()
    {
        QFETCH(QByteArray, end);
        QFETCH(QByteArray, inner);
        const QByteArray bytes = "001  $ak1" + end + "245  $aPierwsza" + end + "001  $ak2" + end + "100  $aKowalski, Jan" + end + "24510$aDruga"
                                 + inner + "g\xC4\x99\xC5\x9Bla / $cJan Kowalski." + end + "001  $ak3" + end + "245  $aTrzecia" + end;
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("inner.txt", bytes), 0);
        // A blank where the byte is no line end of the file; the line ends there where it is.
        const bool ends = inner.size() == 2 || inner == end;
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"),
                 QString("k1:Pierwsza|k2:%1|k3:Trzecia").arg(ends ? "Druga" : "Druga gęśla"));
        QCOMPARE(p.messages, ends ? QStringList{"Wierszy pliku, które nie są polami (nie zaczynają się od znacznika pola), nie odczytano "
                                                "(wierszy: 1). Sprawdź te rekordy.\nrekord nr 2 (k2): „gęśla / $cJan Kowalski.”"}
                                  : QStringList());
    }

    // A line of blanks or a tag alone never joins the field line after it: a line of blanks is a blank
    // line, a tag alone is named as a line that is no field.
    void shortLinesJoinNothing_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("messages");
        for (int blanks = 1; blanks <= 5; ++blanks)
            QTest::newRow(qPrintable(QStringLiteral("%1 blanks").arg(blanks))) << QByteArray(blanks, ' ') << QStringList();
        QTest::newRow("tabs") << QByteArray("\t\t") << QStringList();
        QTest::newRow("a tag alone")
            << QByteArray("500") << QStringList{"Wierszy pliku, które nie są polami (nie zaczynają się od znacznika pola), nie odczytano "
                                                "(wierszy: 2). Sprawdź te rekordy.\nrekord nr 1 (s1): „500”\nrekord nr 1 (s1): „500”"};
    }
    void shortLinesJoinNothing()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, messages);
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("short.txt", "001  $as1\r\n" + line + "\r\n245  $aTytul\r\n" + line + "\r\n001  $as2\r\n245  $aDrugi\r\n"), 0);
        QCOMPARE(p.messages, messages);
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), QString("s1:Tytul|s2:Drugi"));
    }

    // Characters the bank's code page lacks are written as "?" and the records that held them named; a
    // letter in UTF-8 in a file of Windows 1250 is read as the letter, and its record named.
    void charactersOutsideTheCodePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString first = "001  $ag1\n245  $aZażółć gęślą jaźń\n100  $aŻeromski, Stefan\n001  $ag2\n245  $a";
        const QString last = "\n001  $ag3\n245  $aŁódź i Kraków, źdźbło\n";
        QTest::newRow("UTF-8 file, Greek and Cyrillic") << (first + "Ελλάδα i Россия" + last).toUtf8() << "?????? i ??????"
                                                        << "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" "
                                                           "(rekordów: 1).\nRekordy nr: 2 (g2).";
        QTest::newRow("Windows 1250 file, one record in UTF-8")
            << Iconv(first, "CP1250") + QStringLiteral("żółw").toUtf8() + Iconv(last, "CP1250") << "żółw"
            << "Plik odczytano w stronie kodowej Windows 1250, ale niektóre rekordy zawierają litery zapisane w UTF-8; "
               "odczytano je jako UTF-8. Sprawdź te opisy.\nRekordy nr: 2 (g2).";
        // A record in UTF-8 of letters Windows 1250 lacks: read as UTF-8, the letters "?" and named.
        QTest::newRow("Windows 1250 file, Greek in UTF-8")
            << Iconv(first, "CP1250") + QStringLiteral("Ελλάδα").toUtf8() + Iconv(last, "CP1250") << "??????"
            << "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 1).\nRekordy nr: 2 (g2).|"
               "Plik odczytano w stronie kodowej Windows 1250, ale niektóre rekordy zawierają litery zapisane w UTF-8; "
               "odczytano je jako UTF-8. Sprawdź te opisy.\nRekordy nr: 2 (g2).";
        // Code page 437 signs in a Mazovia file (alpha, a line of a frame) have no place in Windows 1250.
        QTest::newRow("Mazovia file, code page 437 signs")
            << Mazovia(first) + QByteArray("x \xE0 y \xB3 z") + Mazovia("\n650  $aŚląsk, świat, ściana, środa, ślimak" + last)
            << "x ? y ? z"
            << "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 1).\nRekordy nr: 2 (g2).";
    }
    void charactersOutsideTheCodePage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("outside.txt", bytes), 0);
        QCOMPARE(p.messages.join('|'), message);
        QCOMPARE(e.recordsAdded, 3);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"),
                 "Zażółć gęślą jaźń|" + title + "|Łódź i Kraków, źdźbło");
    }

    // Each record is read in the page under which its bytes are text: the file's page while it fits, else
    // the page whose letters the record holds (named); a record that is text in no page is refused by name.
    // A file in ISO-8859-2 is read in it: a sign of Windows 1250 fastened to a word ("Mi¶") is no letter.
    void recordsReadInThePageTheirLettersFit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("message");
        QTest::newRow("ISO-8859-2") << Iconv("001  $ai1\n245  $aMiś\n001  $ai2\n245  $aźródła\n001  $ai3\n245  $aBiblioteka Śląska\n",
                                             "ISO-8859-2")
                                    << "Miś|źródła|Biblioteka Śląska" << "ISO-8859-2" << "";
        // One record: MARC-8 reads its bytes as letters too ("Miœ"), but as no better letters and with no
        // combining mark; the page is taken for sure.
        QTest::newRow("ISO-8859-2, one record") << Iconv("001  $ai1\n245  $aMiś\n", "ISO-8859-2") << "Miś" << "ISO-8859-2" << "";
        // A record of DOS 852 among Windows 1250 ones is read in its page and named; Mazovia reads it too, but
        // as "¥ód½", no word ("Łódź" is one), so it is not named with that reading.
        QTest::newRow("Windows 1250 and DOS 852")
            << Iconv("001  $am1\n245  $aZażółć gęślą jaźń\n001  $am2\n245  $aŚląsk i Pomorze\n", "CP1250")
                   + Iconv("001  $am3\n245  $aŁódź\n", "CP852")
            << "Zażółć gęślą jaźń|Śląsk i Pomorze|Łódź" << "Windows 1250"
            << "Plik odczytano w stronie kodowej Windows 1250, ale litery niektórych rekordów są literami innej strony kodowej; "
               "odczytano je w tej stronie. Sprawdź te opisy.\nRekordy nr: 3 (m3) – DOS 852.";
        // Bytes Windows 1250 leaves undefined, which no page reads as text here: the record is refused.
        QTest::newRow("no page") << Iconv("001  $ag1\n245  $aZażółć gęślą jaźń\n001  $ag2\n245  $a", "CP1250")
                                        + QByteArray("a\x81\x83\x88\x90\x98" "b") + Iconv("\n001  $ag3\n245  $aŁódź\n", "CP1250")
                                 << "Zażółć gęślą jaźń|Łódź" << "Windows 1250"
                                 << "Bajty niektórych rekordów nie są tekstem w żadnej ze znanych stron kodowych (MARC-8, UTF-8, "
                                    "Windows 1250, ISO-8859-2, DOS 852, Mazovia); tych rekordów nie zapisano.\nRekordy nr: 2 (g2).";
        // A control byte in a record of ASCII alone is no text in any page either: refused, not saved without it.
        QTest::newRow("control byte, no letter") << Iconv("001  $ag1\n245  $aZażółć gęślą jaźń\n001  $ag2\n245  $aBez\x01liter\n"
                                                          "001  $ag3\n245  $aŁódź\n", "CP1250")
                                                 << "Zażółć gęślą jaźń|Łódź" << "Windows 1250"
                                                 << "Bajty niektórych rekordów nie są tekstem w żadnej ze znanych stron kodowych (MARC-8, "
                                                    "UTF-8, Windows 1250, ISO-8859-2, DOS 852, Mazovia); tych rekordów nie zapisano.\n"
                                                    "Rekordy nr: 2 (g2).";
        // Files of several pages: the file's page is decided on all the records, and a record of another page
        // among them is read in its own page and named.
        const auto records = [](const QStringList& titles, const char* codePage) {
            QByteArray bytes;
            for (qsizetype i = 0; i < titles.size(); ++i) {
                const CodePageCases::Case c{"", codePage, nullptr};
                const QByteArray title = titles.at(i).toUtf8();
                bytes += "001  $ar" + QByteArray::number(i + 1) + "\n245  $a"
                         + CodePageCases::Bytes(CodePageCases::Case{c.name, c.page, title.constData()}) + "\n";
            }
            return bytes;
        };
        const auto otherPage = [](const QString& page, const QString& records) {
            return QStringLiteral("Plik odczytano w stronie kodowej %1, ale litery niektórych rekordów są literami innej strony "
                                  "kodowej; odczytano je w tej stronie. Sprawdź te opisy.\nRekordy nr: %2.").arg(page, records);
        };
        const auto ambiguous = [](const QString& records) {
            return QStringLiteral("Bajty niektórych rekordów można odczytać w więcej niż jednej stronie kodowej; odczytano je tak, "
                                  "jak podano. Sprawdź litery w tych opisach.\nRekordy nr: %1.").arg(records);
        };
        // A record of Windows 1250 whose bytes ISO-8859-2 reads validly as other letters ("Wšwóz", no word): Windows
        // 1250's reading is a Polish word, so the record is read in its own page ("Wąwóz") and named so.
        QTest::newRow("Windows 1250 among ISO-8859-2")
            << records({"Śląsk", "Miś i źródła", "Ząb"}, "ISO-8859-2") + Iconv("001  $ar4\n245  $aWąwóz\n", "CP1250")
            << "Śląsk|Miś i źródła|Ząb|Wąwóz" << "ISO-8859-2" << otherPage("ISO-8859-2", "4 (r4) – Windows 1250");
        // Czech in ISO-8859-2 among Polish records of the same page: read in the file's page ("Hašek", a Czech word,
        // not the Windows 1250 "Haąek", which is none): nothing to name.
        QTest::newRow("Czech among Polish, ISO-8859-2")
            << records({"Śląsk", "Wąwóz", "Hašek"}, "ISO-8859-2") << "Śląsk|Wąwóz|Hašek" << "ISO-8859-2"
            << "";
        // A Mazovia record among Windows 1250 ones, read in its page and named: DOS 852 reads it as other letters
        // too, but as "Wćwóz", no word, so not with that reading.
        QTest::newRow("Mazovia among Windows 1250")
            << records({"Zażółć gęślą jaźń", "Śląsk"}, "CP1250") + CodePageCases::MazoviaBytes("001  $ar3\n245  $aWąwóz\n")
            << "Zażółć gęślą jaźń|Śląsk|Wąwóz" << "Windows 1250"
            << otherPage("Windows 1250", "3 (r3) – Mazovia");
        // A file of UTF-8 with one record of Windows 1250: that one is read in its page, not as "?". DOS 852 reads
        // its bytes as "úˇdč", a caron inside a word: no text.
        QTest::newRow("Windows 1250 among UTF-8")
            << records({"Łódź – Gdańsk", "Źródła"}, "UTF-8") + Iconv("001  $ar3\n245  $aŁódź\n", "CP1250")
            << "Łódź – Gdańsk|Źródła|Łódź" << "UTF-8" << otherPage("UTF-8", "3 (r3) – Windows 1250");
        // UTF-8 whose only character of more than one byte is a subscript before a letter ("H₂O"), or a flat
        // after one (which Windows 1250 reads "Bâ™­"): UTF-8, for sure (no other page is named), the
        // characters Windows 1250 lacks saved as "?".
        QTest::newRow("UTF-8, a subscript") << QStringLiteral("001  $ah1\n245  $aH₂O : a biography of water\n001  $ah2\n245  $aBez liter\n").toUtf8()
                                            << "H?O : a biography of water|Bez liter" << "UTF-8"
                                            << "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 1).\nRekordy nr: 1 (h1).";
        QTest::newRow("UTF-8, a flat") << QStringLiteral("001  $ah1\n245  $aSonate B♭-Dur\n001  $ah2\n245  $aBez liter\n").toUtf8()
                                       << "Sonate B?-Dur|Bez liter" << "UTF-8"
                                       << "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 1).\nRekordy nr: 1 (h1).";
        // MARC-8 in a text file: read as MARC-8, its marks on their letters. Windows 1250 and ISO-8859-2
        // read the file as text too, as other letters: MARC-8 is taken, and a record is named only where no word
        // list tells the readings apart (French and Lithuanian: "Lietuvių", Windows 1250's "Lietuvińu"), not where
        // MARC-8's are words and the others' none ("Dům u řeky", "Dęum u éreky").
        QTest::newRow("MARC-8") << records({"Dům u řeky", "Où êtes-vous, François", "Lietuvių kalba"}, "MARC-8")
                                << "Dům u řeky|O? ?tes-vous, François|Lietuvi? kalba" << "MARC-8"
                                << "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 2).\nRekordy nr: 2 (r2), 3 (r3).|"
                                       + ambiguous("2 (r2) – MARC-8 „Où êtes-vous, François” (możliwy też odczyt: Windows 1250 „Oáu ăetes-vous, "
                                                   "Franđcois”, ISO-8859-2 „Oáu ăetes-vous, Franđcois”, DOS 852 „Oßu Ńetes-vous, Fran\u00ADcois”); "
                                                   "3 (r3) – MARC-8 „Lietuvių kalba” (możliwy też odczyt: Windows 1250 „Lietuvińu kalba”, "
                                                   "ISO-8859-2 „Lietuvińu kalba”)");
        // MARC-8 whose only characters outside ASCII are a sharp after its note's letter ("F♯", which Windows
        // 1250 reads as "FÄ"): the page taken is named with MARC-8's reading, though its signs weigh less than
        // letters.
        QTest::newRow("MARC-8, a sharp") << records({"Sonata F♯ major", "Bez liter"}, "MARC-8") << "Sonata FÄ major|Bez liter"
                                         << "Windows 1250 (przyjęta)"
                                         << "Strony kodowej pliku nie rozpoznano na pewno: jego rekordy można odczytać jako tekst w stronie "
                                            "Windows 1250 i w stronie MARC-8. Przyjęto stronę Windows 1250, bo jej litery lepiej pasują do "
                                            "tekstu. Sprawdź litery w tych opisach. " + ImportCodePage::ReadAgainInDescriptions(QString())
                                                + "\nRekordy nr: 1.";
        // MARC-8 with escapes to Cyrillic ("Война и мир", as yaz-iconv writes it): a byte ANSEL leaves
        // undefined in the second record makes it text in no page, escapes or not.
        const QByteArray war("\x1B(NwOJNA\x1B(B \x1B(NI\x1B(B \x1B(NMIR\x1B(B");
        QTest::newRow("MARC-8 with escapes")
            << "001  $ae1\n245  $a" + war + " t. 1\n001  $ae2\n245  $a" + war + " \xC9t. 2\n"
            << "????? ? ??? t. 1" << "MARC-8"
            << "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 1).\nRekordy nr: 1 (e1).|"
               "Bajty niektórych rekordów nie są tekstem w żadnej ze znanych stron kodowych (MARC-8, UTF-8, Windows 1250, "
               "ISO-8859-2, DOS 852, Mazovia); tych rekordów nie zapisano.\nRekordy nr: 2 (e2).";
        // A MARC-8 record whose letters are all behind escapes (no byte of the upper half) among Windows 1250
        // records: an escape is no text in a one-byte page, so the record is read as MARC-8, not in the page
        // of the file with its escapes saved as control bytes.
        QTest::newRow("MARC-8 escapes alone among Windows 1250")
            << records({"Zażółć gęślą jaźń", "Śląsk"}, "CP1250") + "001  $ar3\n245  $a" + war + "\n"
            << "Zażółć gęślą jaźń|Śląsk|????? ? ???" << "Windows 1250"
            << "Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 1).\nRekordy nr: 3 (r3).|"
               + otherPage("Windows 1250", "3 (r3) – MARC-8");
    }
    void recordsReadInThePageTheirLettersFit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, titles);
        QFETCH(QString, page);
        QFETCH(QString, message);
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("pages.txt", bytes), 0);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), titles);
        QCOMPARE(p.Read().secondCounter, page);
        QCOMPARE(p.messages.join('|'), message);
    }

    // A file of one record in each page and language: the title is saved with its own letters ("?" only
    // for a letter Windows 1250 cannot hold), as iconv and YAZ read the bytes.
    void recordOfEachPage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        for (const CodePageCases::Case& c : CodePageCases::Cases())
            QTest::newRow(c.name) << CodePageCases::Bytes(c) << CodePageCases::Kept(CodePageCases::Read(c));
    }
    void recordOfEachPage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QVERIFY(!bytes.isEmpty());
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("page.txt", "001  $ap1\n245  $a" + bytes + "\n"), 0);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), title);
    }

    // A file whose letters two pages read as text, a surname that no word list holds ("Brušwicz", which Windows 1250
    // reads "Bruąwicz"), so that its words do not decide: the page taken is named with the other, with how to read
    // the file again in another page. Read again at once, its record is passed over (its number is in the
    // bank); done as the note says (the statement of the first reading removed), it comes in the page chosen.
    void pageChosenByTheUser()
    {
        const QString path = Write("hasek.txt", Iconv("001  $ah1\n245  $aBrušwicz\n", "ISO-8859-2"));
        {
            Import e;
            ImportTestProgress p;
            Run(e, p, path);
            QCOMPARE(S("SELECT OPIS_TYTUL FROM OPIS"), QStringLiteral("Bruąwicz"));
            QCOMPARE(p.Read().secondCounter, QStringLiteral("Windows 1250 (przyjęta)"));
            const QString statement = S("SELECT ZST_NAZWA FROM ZESTAW");
            QVERIFY(statement.startsWith("Import - "));
            QCOMPARE(p.messages, QStringList{"Strony kodowej pliku nie rozpoznano na pewno: jego rekordy można odczytać jako tekst w "
                                             "stronie Windows 1250 i w stronie ISO-8859-2. Przyjęto stronę Windows 1250, bo jej litery "
                                             "lepiej pasują do tekstu. Sprawdź litery w tych opisach. Aby odczytać plik w innej stronie, "
                                             "usuń najpierw z banku zestawienie „" + statement + "” z jego opisami (polecenie „Usuwanie "
                                             "opisów banku księgozbioru”), a potem zaimportuj go ponownie, wybierając stronę w oknie "
                                             "importu: opisów, których numery są już w banku, import nie zapisuje.\nRekordy nr: 1."});
        }
        {
            Import e;
            ImportTestProgress p;
            p.codePageChoice = ImportCodePage::Iso88592;
            Run(e, p, path);
            QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|') FROM OPIS"), QStringLiteral("Bruąwicz"));
            QCOMPARE(p.messages, QStringList{"Pominięto opisy, których numery są już w banku (opisów: 1).\nRekordy nr: 1 (h1)."});
        }
        CBankDeleteWorker removal(&VeyApp().m_bankConnection);
        removal.SetStatement(S("SELECT min(ZST_ID) FROM ZESTAW").toInt());
        QCOMPARE(removal.DeleteStatement(), int(CBankDeleteWorker::Deleted));
        Import e;
        ImportTestProgress p;
        p.codePageChoice = ImportCodePage::Iso88592;
        Run(e, p, path, 0);
        QCOMPARE(S("SELECT OPIS_TYTUL FROM OPIS"), QStringLiteral("Brušwicz"));
        QCOMPARE(p.Read().secondCounter, QStringLiteral("ISO-8859-2"));
        QCOMPARE(p.messages, QStringList());
        // The page chosen holds for every record it reads, also one whose letters are in no other record
        // while another page reads it with theirs ("Haąek" in Windows 1250).
        init();
        Import again;
        ImportTestProgress chosen;
        chosen.codePageChoice = ImportCodePage::Iso88592;
        Run(again, chosen, Write("two.txt", Iconv("001  $ah1\n245  $aWąwóz\n001  $ah2\n245  $aHašek\n", "ISO-8859-2")), 0);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), QStringLiteral("Wąwóz|Hašek"));
        QCOMPARE(chosen.messages, QStringList());
    }

    // A heading or series longer than the bank's dictionaries hold is refused with its record, never
    // cut: two authors alike in their first 100 characters would become one heading. 100 are kept.
    void headingsOverTheLimit()
    {
        const QString base = "Długi, " + QString(200, QChar(u'ż'));
        QString text;
        text += "001  $ah1\n100  $a" + base.left(116) + "\n245  $aPierwszy\n";
        text += "001  $ah2\n700  $a" + base.left(119) + "\n245  $aDrugi\n";
        text += "001  $ah3\n100  $a" + base.left(100) + "\n245  $aTrzeci\n";
        text += "001  $ah4\n245  $aCzwarty\n650  $aHasło$x" + base.left(100) + "\n";
        text += "001  $ah5\n245  $aPiąty\n440  $a" + base.left(101) + " ;$v5\n";
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("long.txt", text.toUtf8()), 0);
        QCOMPARE(p.messages, QStringList{"Hasło lub tytuł serii może mieć najwyżej 100 znaków. Opisów z dłuższymi nie zapisano "
                                         "(opisów: 4).\nRekordy nr: 1 (h1), 2 (h2), 4 (h4), 5 (h5)."});
        QCOMPARE(e.recordsAdded, 1);
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER, '|') FROM OPIS"), QString("h3"));
        QCOMPARE(S("SELECT HOS_TEKST FROM HASLA_OS"), base.left(100));
    }

    // Cartographic documents and periodicals, which the bank does not take, are counted and named.
    void typesTheBankDoesNotTakeAreNamed()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("map.txt", "001  $am1\n245  $aMapa Polski\n900  $c181\n001  $ab1\n245  $aKsiążka\n"
                                       "001  $ap1\n245  $aCzasopismo\n900  $c170\n"), 0);
        QCOMPARE(e.recordsAdded, 1);
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER, '|') FROM OPIS"), QString("b1"));
        // ISO-8859-2 reads "Książka" as letters too, but as "Ksišżka", no word, where Windows 1250's is a Polish
        // one: no page is named.
        QCOMPARE(p.messages, (QStringList{"Opisów czasopism i dokumentów kartograficznych bank nie przyjmuje. Pominięto opisów: 2.\n"
                                          "Rekordy nr: 1 (m1), 3 (p1)."}));
    }

    // A truncated last record and a bad escape: the good records are in, the damaged text stays as it
    // came, and a record of a type the bank does not take is refused.
    void damagedFile()
    {
        Import e;
        ImportTestProgress p;
        const QByteArray bytes = "001  $ad1\n245  $aDobry~\n001  $ad2\n245  $aMapa\n900  $c171\n001  $ad3\n245  $aUci";
        Run(e, p, Write("damaged.txt", bytes), 1);
        QCOMPARE(e.recordsRead, 2);
        QCOMPARE(e.recordsAdded, 2);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), QString("Dobry~|Uci"));
        QCOMPARE(I("SELECT count(*) FROM OPIS WHERE OPIS_NUMER = 'd2'"), 0);
        // A file that is no MARC text at all: a clear message and nothing in the bank.
        Import junk;
        ImportTestProgress pj;
        Run(junk, pj, Write("junk.txt", "to nie jest plik MARC\n"), 1);
        QCOMPARE(pj.messages, QStringList{"Nieprawidłowy format danych!       "});
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), 1);
    }

    // A description whose index step fails is rolled back whole: no OPIS row, no dictionary or link row
    // of it, and the steps after the failure are not run outside the transaction. The next record is
    // saved.
    void failedStepRollsBackWholeDescription()
    {
        QVERIFY(m_bank->exec("ALTER TABLE SERIA ADD CONSTRAINT CK_TEST_SERIA CHECK (SER_TEKST <> 'Zła seria')"));
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("fail.txt", "001  $af1\n245  $aPierwszy\n440  $aZła seria\n650  $aHasło po błędzie\n"
                                    "001  $af2\n245  $aDrugi\n"), 1);
        QVERIFY(m_bank->exec("ALTER TABLE SERIA DROP CONSTRAINT CK_TEST_SERIA"));
        // The description is named at the end with the server's words.
        QCOMPARE(p.messages.size(), 3);
        QCOMPARE(p.messages.mid(0, 2), (QStringList{"Import.Zapisz.Seria: Błąd dodania tytułu", "Import.Zapisz.Seria: Błąd pobrania ID."}));
        QVERIFY2(p.messages.last().startsWith("Nie zapisano opisów, których zapis się nie powiódł (opisów: 1).\nRekordy nr 1 (f1): serwer "
                                              "banku nie przyjął opisu (")
                     && p.messages.last().contains("ck_test_seria"),
                 qPrintable(p.messages.last()));
        QCOMPARE(e.notSaved.size(), 1);
        QCOMPARE(e.recordsAdded, 1);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|') FROM OPIS"), QString("Drugi"));
        QCOMPARE(I("SELECT count(*) FROM KAT_TYTUL WHERE KTYT_TEKST = 'Pierwszy'"), 0);
        QCOMPARE(I("SELECT count(*) FROM SLOWA_KL"), 0);
        QCOMPARE(I("SELECT count(*) FROM KAT_NUMER WHERE KNUM_TEKST = 'f1'"), 0);
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), 1);
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // Descriptions are written several at a time: one that fails among them leaves nothing and takes
    // none of the others with it; the rows it filed before failing are not taken as there by those after
    // it, which file them anew; a number met twice in the file is saved once, and the number of one that
    // failed is free again.
    void failedDescriptionAmongOthers()
    {
        QVERIFY(m_bank->exec("ALTER TABLE SERIA ADD CONSTRAINT CK_TEST_SERIA CHECK (SER_TEKST <> 'Zła seria')"));
        QString text = "001  $ab1\n100  $aAutor Stary\n245  $aPierwszy\n"
                       "001  $ab2\n100  $aAutor Nowy\n245  $aWspólny nowy\n440  $aZła seria\n"
                       "001  $ab3\n100  $aAutor Nowy\n245  $aWspólny nowy\n"
                       "001  $ab1\n245  $aPowtórzony numer\n"
                       "001  $ab2\n245  $aDrugi raz b2\n";
        // Enough more to need a second batch, the last of them filing the failed one's rows again.
        for (int i = 0; i < 250; ++i)
            text += QString("001  $ac%1\n245  $aTytuł %1\n").arg(i);
        text += "001  $ab4\n100  $aAutor Nowy\n245  $aWspólny nowy\n650  $aHasło po błędzie\n";
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("batch.txt", text), 1);
        QVERIFY(m_bank->exec("ALTER TABLE SERIA DROP CONSTRAINT CK_TEST_SERIA"));
        QCOMPARE(e.notSaved.size(), 1);
        QCOMPARE(e.notSaved.first().record, QString("2 (b2)"));
        QVERIFY2(e.notSaved.first().reason.contains("ck_test_seria"), qPrintable(e.notSaved.first().reason));
        QCOMPARE(p.messages, (QStringList{"Import.Zapisz.Seria: Błąd dodania tytułu", "Import.Zapisz.Seria: Błąd pobrania ID.",
                                          Import::NotSavedNote(e.notSaved), Import::NumbersTakenNote({"4 (b1)"})}));
        QCOMPARE(e.recordsAdded, 254);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 254);
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL, '|' ORDER BY OPIS_ID) FROM OPIS WHERE OPIS_NUMER LIKE 'b%'"),
                 QString("b1:Pierwszy|b3:Wspólny nowy|b2:Drugi raz b2|b4:Wspólny nowy"));
        QCOMPARE(I("SELECT count(*) FROM SERIA"), 0);
        QCOMPARE(S("SELECT string_agg(KTYT_TEKST, '|') FROM KAT_TYTUL WHERE KTYT_TEKST = 'Wspólny nowy'"), QString("Wspólny nowy"));
        QCOMPARE(S("SELECT string_agg(HOS_TEKST, '|') FROM HASLA_OS WHERE HOS_TEKST = 'Autor Nowy'"), QString("Autor Nowy"));
        // b3 and b4 are linked to the one title and the one heading, b2 to nothing.
        for (const char* number : {"b3", "b4"}) {
            const QString id = S(QString("SELECT OPIS_ID FROM OPIS WHERE OPIS_NUMER = '%1'").arg(number));
            QCOMPARE(S("SELECT string_agg(t.KTYT_TEKST, ',') FROM WYST_TYT w JOIN KAT_TYTUL t ON t.KTYT_ID = w.WST_KTYT_ID WHERE w.WST_OPIS_ID = " + id),
                     QString("Wspólny nowy"));
            QCOMPARE(S("SELECT string_agg(h.HOS_TEKST, ',') FROM WYST_HOS w JOIN HASLA_OS h ON h.HOS_ID = w.WST_HOS_ID WHERE w.WST_OPIS_ID = " + id),
                     QString("Autor Nowy"));
        }
        QCOMPARE(I("SELECT count(*) FROM KAT_NUMER WHERE KNUM_TEKST IN ('b1', 'b2', 'b3', 'b4')"), 4);
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), 254);
        QCOMPARE(I("SELECT count(*) FROM WYST_NUM"), 254);
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // One record of a batch whose statement the driver cannot take back alone: the session reads
    // backslashes in literals as escapes, so the record whose title ends with one leaves its text
    // unterminated and the statement unread, and the driver undoes the whole transaction, the records
    // saved before it in the batch included. The batch's commit reports the failure rather than keep
    // what came after, and the count shown is the count stored.
    void batchUndoneFurtherBackIsNotCounted()
    {
        QString text;
        for (int i = 1; i <= 480; ++i)
            text += QString("001  $an%1\n245  $aTytuł %1%2\n").arg(QString::number(i), i == 240 ? QString("\\") : QString());
        const QString path = WriteText("undone.txt", text);
        // On the session given to the engine, set so.
        QVERIFY(Sql::Exec(&VeyApp().m_bankConnection, "SET standard_conforming_strings = off"));
        Import e;
        e.bankConnection = &VeyApp().m_bankConnection;
        ImportTestProgress p;
        Run(e, p, path, 1);
        QVERIFY(Sql::Exec(&VeyApp().m_bankConnection, "SET standard_conforming_strings = on"));
        const int stored = I("SELECT count(*) FROM OPIS");
        QCOMPARE(e.recordsAdded, stored);
        QCOMPARE(p.Read().label, QString("Ilość dołączonych opisów:"));
        QCOMPARE(p.Read().counter, QString::number(stored));
        QVERIFY2(stored < 479, qPrintable(QString::number(stored)));
        QCOMPARE(I("SELECT count(*) FROM OPIS WHERE OPIS_TYTUL = 'Tytuł 1'"), 1);
        QCOMPARE(I("SELECT count(*) FROM OPIS WHERE OPIS_TYTUL = 'Tytuł 480'"), 1);
        QVERIFY2(p.messages.join("|").contains("Import.Zapisz: Błąd zatwierdzenia zapisu - nie zapisano opisów: "),
                 qPrintable(p.messages.join("|")));
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // A batch whose descriptions share terms: a new term met in several descriptions (in any case of
    // letters) is filed once, with the text of the first of them and the flags of all their types; of
    // two rows with a text the one with the lower key is linked and its flags completed; a number met
    // earlier in the batch is passed over; new rows are filed in the order of the file.
    // The same with the bank's indexes of the lower-case texts and with a bank that lacks them: the
    // numbers and terms are compared with letter case aside either way.
    void batchSharesTermsAmongDescriptions_data()
    {
        QTest::addColumn<bool>("foldedIndexes");
        QTest::newRow("lower-case indexes") << true;
        QTest::newRow("without them") << false;
    }
    void batchSharesTermsAmongDescriptions()
    {
        QFETCH(bool, foldedIndexes);
        // Taken away for this case only; the later tests get them back.
        const QString indexes = S("SELECT string_agg(indexname, ', ') FROM pg_indexes WHERE indexname LIKE '%\\_szuk'");
        const QString definitions = S("SELECT string_agg(indexdef, '; ') FROM pg_indexes WHERE indexname LIKE '%\\_szuk'");
        QCOMPARE(indexes.count(QLatin1Char(',')), 7);
        const auto restore = qScopeGuard([&] {
            if (!foldedIndexes)
                (void)m_bank->exec(definitions);
        });
        if (!foldedIndexes)
            QVERIFY(m_bank->exec("DROP INDEX " + indexes));
        // Two rows of one text: a bank whose older twins could not be merged (without the unique key).
        const QString unique = S("SELECT indexdef FROM pg_indexes WHERE indexname = 'ux_ktyt_tekst'");
        QVERIFY(!unique.isEmpty());
        const auto restoreUnique = qScopeGuard([&] { (void)m_bank->exec("DELETE FROM KAT_TYTUL WHERE KTYT_ID = 900007; " + unique); });
        QVERIFY(m_bank->exec("DROP INDEX ux_ktyt_tekst"));
        QVERIFY(m_bank->exec("INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST) VALUES (900007, 'Dubel'), (900003, 'Dubel');"
                             "INSERT INTO SLOWA_KL (SKL_TEKST, SKL_TYP_DOK) VALUES ('Stare hasło', '100000010')"));
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("shared.txt", "001  $aq1\n100  $aNowak, Anna\n245  $aWspólny\n650  $aNowe hasło\n"
                                          "001  $aQ1\n245  $aPowtórzony\n"
                                          "001  $am3\n100  $aNOWAK, ANNA\n245  $aWSPÓLNY\n650  $aNowe hasło\n900  $c120\n"
                                          "001  $ax4\n245  $aDubel\n650  $aStare hasło\n"
                                          "001  $ab5\n245  $adubel\n900  $c120\n"), 1);
        QCOMPARE(p.messages, QStringList{Import::NumbersTakenNote({"2 (Q1)"})});
        QCOMPARE(e.recordsAdded, 4);
        QCOMPARE(S("SELECT string_agg(HOS_TEKST || '/' || HOS_TYP_DOK, ',' ORDER BY HOS_ID) FROM HASLA_OS"), QString("Nowak, Anna/100000011"));
        QCOMPARE(S("SELECT string_agg(KTYT_TEKST || '#' || KTYT_ID / 900000 || '/' || coalesce(KTYT_TYP_DOK, '-'), ',' ORDER BY KTYT_ID) "
                   "FROM KAT_TYTUL"),
                 QString("Wspólny#0/100000011,Dubel#1/100000011,Dubel#1/-"));
        QCOMPARE(S("SELECT string_agg(SKL_TEKST || '/' || SKL_TYP_DOK, ',' ORDER BY SKL_ID) FROM SLOWA_KL"),
                 QString("Stare hasło/100000011,Nowe hasło/100000011"));
        QCOMPARE(S("SELECT string_agg(KNUM_TEKST || '/' || KNUM_TYP_DOK, ',' ORDER BY KNUM_ID) FROM KAT_NUMER"),
                 QString("q1/100000001,m3/100000010,x4/100000001,b5/100000010"));
        // Each description with its rows, in the order of the file.
        QCOMPARE(S("SELECT string_agg(o.OPIS_NUMER || ':' || x.t, ' ' ORDER BY o.OPIS_ID, x.t) FROM OPIS o JOIN ("
                   "SELECT w.WST_OPIS_ID AS id, 'T=' || k.KTYT_TEKST || CASE WHEN k.KTYT_ID > 900000 THEN k.KTYT_ID::text ELSE '' END AS t FROM WYST_TYT w JOIN KAT_TYTUL k ON k.KTYT_ID = w.WST_KTYT_ID "
                   "UNION ALL SELECT w.WST_OPIS_ID, 'H=' || k.HOS_TEKST FROM WYST_HOS w JOIN HASLA_OS k ON k.HOS_ID = w.WST_HOS_ID "
                   "UNION ALL SELECT w.WST_OPIS_ID, 'S=' || k.SKL_TEKST FROM WYST_SKL w JOIN SLOWA_KL k ON k.SKL_ID = w.WST_SKL_ID "
                   "UNION ALL SELECT w.WNUM_OPIS_ID, 'N=' || k.KNUM_TEKST FROM WYST_NUM w JOIN KAT_NUMER k ON k.KNUM_ID = w.WNUM_KNUM_ID "
                   "UNION ALL SELECT WST_OPIS_ID, 'Z' FROM WYST_ZST) AS x ON x.id = o.OPIS_ID"),
                 QString("q1:H=Nowak, Anna q1:N=q1 q1:S=Nowe hasło q1:T=Wspólny q1:Z "
                         "m3:H=Nowak, Anna m3:N=m3 m3:S=Nowe hasło m3:T=Wspólny m3:Z "
                         "x4:N=x4 x4:S=Stare hasło x4:T=Dubel900003 x4:Z "
                         "b5:N=b5 b5:T=Dubel900003 b5:Z"));
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // Texts with the characters that quoting must carry through (quotes, backslashes, braces, commas,
    // an ODBC escape, the word NULL) land as they were read, in the description and in its terms.
    void textsWithQuotesAndBackslashes()
    {
        const QString title = QString::fromUtf8("Tytuł \"w cudzysłowie\", {fn now()} i 'apostrof' \\ ukośnik}");
        const QString author = QStringLiteral("NULL");
        const QString subject = QString::fromUtf8("Zażółć \\\\ gęślą, {jaźń}");
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("quotes.txt", "001  $aq\"1\n100  $a" + author + "\n245  $a" + title + "\n650  $a" + subject + "\n"
                                          "001  $aq2\n245  $aDrugi\n650  $a" + subject + "\n"), 1);
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 2);
        QCOMPARE(S("SELECT OPIS_TYTUL FROM OPIS WHERE OPIS_NUMER = 'q\"1'"), title.left(50));
        QVERIFY(S("SELECT OPIS_DANE FROM OPIS WHERE OPIS_NUMER = 'q\"1'").contains(title));
        QCOMPARE(S("SELECT string_agg(KTYT_TEKST, '|' ORDER BY KTYT_ID) FROM KAT_TYTUL"), title + QStringLiteral("|Drugi"));
        QCOMPARE(S("SELECT string_agg(HOS_TEKST, '|') FROM HASLA_OS"), author);
        QCOMPARE(S("SELECT string_agg(SKL_TEKST || ':' || (SELECT count(*) FROM WYST_SKL w WHERE w.WST_SKL_ID = SKL_ID), '|') FROM SLOWA_KL"),
                 subject + QStringLiteral(":2"));
    }

    // Stopped while descriptions wait for their batch: when the question comes, every record the reader
    // has counted is in the bank, and after the stop the count of added records is what the bank holds.
    void stoppedWhileBatchWaits()
    {
        QByteArray bytes;
        for (int i = 0; i < 400; ++i)
            bytes += QString("001  $as%1\n245  $aTytuł numer %1 z dość długim opisem, żeby plik był większy\n").arg(i).toUtf8();
        Import e;
        QuestionAtProgress p;
        p.at = 60;
        int readAtQuestion = -1, bankAtQuestion = -1;
        p.atQuestion = [&] {
            readAtQuestion = e.recordsRead;
            bankAtQuestion = I("SELECT count(*) FROM OPIS");
        };
        p.answers = {true};
        Run(e, p, WriteText("stopmid.txt", QString::fromUtf8(bytes)), 1);
        QCOMPARE(p.questions, QStringList{"Czy przerwać import?       "});
        QCOMPARE(p.stopped.load(), 1);
        QVERIFY(readAtQuestion >= 60 && readAtQuestion < 400);
        QCOMPARE(bankAtQuestion, readAtQuestion);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), e.recordsAdded);
        QCOMPARE(e.recordsAdded, readAtQuestion);
        QCOMPARE(p.Read().counter, QString::number(e.recordsAdded));
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), e.recordsAdded);
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // A heading the run has filed is deleted while the import goes on (by the bank's deletion on another
    // workstation, here while the question waits): the descriptions after it are saved all the same,
    // each linked to the heading filed anew.
    void headingDeletedWhileImportRuns()
    {
        QByteArray bytes;
        for (int i = 0; i < 200; ++i)
            bytes += QString("001  $ah%1\n100  $aAutor Wspólny\n245  $aTytuł numer %1 z dość długim opisem\n").arg(i).toUtf8();
        Import e;
        QuestionAtProgress p;
        p.at = 60;
        int readAtQuestion = -1;
        p.atQuestion = [&] {
            readAtQuestion = e.recordsRead;
            QVERIFY(m_bank->exec("DELETE FROM WYST_HOS; DELETE FROM HASLA_OS"));
        };
        Run(e, p, WriteText("deleted.txt", QString::fromUtf8(bytes)), 1);
        QCOMPARE(p.questions, QStringList{"Czy przerwać import?       "});
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(e.recordsAdded, 200);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 200);
        QVERIFY(readAtQuestion >= 60 && readAtQuestion < 200);
        QCOMPARE(S("SELECT string_agg(HOS_TEKST, '|') FROM HASLA_OS"), QString("Autor Wspólny"));
        QCOMPARE(I("SELECT count(*) FROM WYST_HOS"), 200 - readAtQuestion);
        QCOMPARE(I("SELECT count(*) FROM OPIS o WHERE NOT EXISTS (SELECT 1 FROM WYST_HOS w WHERE w.WST_OPIS_ID = o.OPIS_ID)"), readAtQuestion);
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // The run keeps the dictionary rows it has filed: a heading met again, in any letter case, goes to
    // the same row and a new major type still marks its flags; the same text in two dictionaries stays
    // two rows; a row deleted while the run goes on (by the bank's deletion on another workstation) is
    // filed anew, never linked by its old key, and the save step by step that this takes keeps the
    // term's text whole; a rolled-back description leaves no row to be reused.
    void runFilesEachRowOnce()
    {
        Import e;
        ImportTestProgress p;
        e.dialog = &p;
        e.codePage = 3;
        QVERIFY(e.OpenTables());
        const auto save = [&e](const QStringList& lines) { return SaveRecord(e, lines); };
        QCOMPARE(save({"001  $ac1", "100  $aNowak, Anna", "245  $aHistoria", "650  $aHistoria"}), 1);
        QCOMPARE(save({"001  $ac2", "100  $aNOWAK, ANNA", "245  $aHistoria", "900  $c120"}), 1);
        QCOMPARE(save({"001  $ac3", "100  $aNowak, Anna", "245  $aInna", "650  $aHistoria"}), 1);
        QCOMPARE(S("SELECT string_agg(HOS_TEKST || '/' || HOS_TYP_DOK, ',') FROM HASLA_OS"), QString("Nowak, Anna/100000011"));
        QCOMPARE(I("SELECT count(*) FROM WYST_HOS"), 3);
        QCOMPARE(S("SELECT string_agg(KTYT_TEKST || '/' || KTYT_TYP_DOK, ',' ORDER BY KTYT_ID) FROM KAT_TYTUL"),
                 QString("Historia/100000011,Inna/100000001"));
        QCOMPARE(S("SELECT string_agg(SKL_TEKST, ',') FROM SLOWA_KL"), QString("Historia"));
        QCOMPARE(I("SELECT count(*) FROM WYST_SKL"), 2);

        // Another workstation deletes the description c3 with its entries that nobody else uses, then
        // the heading and its links go as well.
        QVERIFY(m_bank->exec("SELECT vey_bank_usun_opis((SELECT OPIS_ID FROM OPIS WHERE OPIS_NUMER = 'c3'), 2, -1);"
                             "DELETE FROM WYST_HOS; DELETE FROM HASLA_OS"));
        QCOMPARE(save({"001  $ac4", "100  $aNowak, Anna", "245  $aInna@wersja", "650  $aHistoria"}), 1);
        const QString c4 = S("SELECT OPIS_ID FROM OPIS WHERE OPIS_NUMER = 'c4'");
        QCOMPARE(S("SELECT string_agg(h.HOS_TEKST, ',') FROM WYST_HOS w JOIN HASLA_OS h ON h.HOS_ID = w.WST_HOS_ID WHERE w.WST_OPIS_ID = " + c4),
                 QString("Nowak, Anna"));
        QCOMPARE(S("SELECT string_agg(t.KTYT_TEKST, ',') FROM WYST_TYT w JOIN KAT_TYTUL t ON t.KTYT_ID = w.WST_KTYT_ID WHERE w.WST_OPIS_ID = " + c4),
                 QString("Inna@wersja"));
        QCOMPARE(I("SELECT count(*) FROM SLOWA_KL"), 1);
        QCOMPARE(p.messages, QStringList());

        // A description rolled back after its new rows were written: the next one files them anew.
        QVERIFY(m_bank->exec("ALTER TABLE SERIA ADD CONSTRAINT CK_TEST_SERIA CHECK (SER_TEKST <> 'Zła seria')"));
        QCOMPARE(save({"001  $af1", "100  $aAutor Nowy", "245  $aWspólny", "440  $aZła seria"}), 0);
        QVERIFY(m_bank->exec("ALTER TABLE SERIA DROP CONSTRAINT CK_TEST_SERIA"));
        QCOMPARE(save({"001  $af2", "100  $aAutor Nowy", "245  $aWspólny", "440  $aDobra seria"}), 1);
        QCOMPARE(I("SELECT count(*) FROM OPIS WHERE OPIS_NUMER = 'f1'"), 0);
        const QString f2 = S("SELECT OPIS_ID FROM OPIS WHERE OPIS_NUMER = 'f2'");
        QCOMPARE(S("SELECT string_agg(t.KTYT_TEKST, ',') FROM WYST_TYT w JOIN KAT_TYTUL t ON t.KTYT_ID = w.WST_KTYT_ID WHERE w.WST_OPIS_ID = " + f2),
                 QString("Wspólny"));
        QCOMPARE(S("SELECT string_agg(h.HOS_TEKST, ',') FROM WYST_HOS w JOIN HASLA_OS h ON h.HOS_ID = w.WST_HOS_ID WHERE w.WST_OPIS_ID = " + f2),
                 QString("Autor Nowy"));
        QCOMPARE(I("SELECT count(*) FROM KAT_TYTUL WHERE KTYT_TEKST = 'Wspólny'"), 1);
        e.CloseTables();
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // A row the run has filed is deleted (on another workstation) and filed anew by a description of
    // another type: the run knows the new row under that type alone, so that a description of the first
    // type marks the new row's flags with its type too.
    void rowFiledAnewKeepsOnlyItsOwnTypes()
    {
        Import e;
        ImportTestProgress p;
        e.dialog = &p;
        e.codePage = 3;
        QVERIFY(e.OpenTables());
        QCOMPARE(SaveRecord(e, {"001  $ad1", "100  $aNowak, Anna", "245  $aPierwszy"}), 1);
        QCOMPARE(S("SELECT string_agg(HOS_TEKST || '/' || HOS_TYP_DOK, ',') FROM HASLA_OS"), QString("Nowak, Anna/100000001"));
        QVERIFY(m_bank->exec("DELETE FROM WYST_HOS; DELETE FROM HASLA_OS"));
        QCOMPARE(SaveRecord(e, {"001  $ad2", "100  $aNowak, Anna", "245  $aDrugi", "900  $c120"}), 1);
        QCOMPARE(S("SELECT string_agg(HOS_TEKST || '/' || HOS_TYP_DOK, ',') FROM HASLA_OS"), QString("Nowak, Anna/100000010"));
        QCOMPARE(SaveRecord(e, {"001  $ad3", "100  $aNowak, Anna", "245  $aTrzeci"}), 1);
        QCOMPARE(S("SELECT string_agg(HOS_TEKST || '/' || HOS_TYP_DOK, ',') FROM HASLA_OS"), QString("Nowak, Anna/100000011"));
        QCOMPARE(I("SELECT count(*) FROM WYST_HOS"), 2);
        QCOMPARE(p.messages, QStringList());
        e.CloseTables();
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // Windows 1250 text whose first letters are German or Slovak: "ä" is "ń" of DOS 852 and proves
    // nothing; the Polish letters that only Windows 1250 reads as letters decide.
    void codePageNotTakenFromLettersOfTwoPages()
    {
        const QString titles[] = {"Mädchen und Bären", "Käse Ärger Äpfel", "Hände Männer Fähre", "Zażółć gęślą jaźń", "Łódź"};
        QString text;
        for (int i = 0; i < 5; ++i)
            text += QStringLiteral("001  $ad%1\n245  $a%2\n").arg(QString::number(i + 1), titles[i]);
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("de.txt", text), 0);
        // The German records alone are DOS 852 text as well, but as "Mńdchen", no word, where Windows 1250 reads
        // German words: read in Windows 1250 and not named.
        QCOMPARE(p.messages, QStringList());
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"),
                 QString("Mädchen und Bären|Käse Ärger Äpfel|Hände Männer Fähre|Zażółć gęślą jaźń|Łódź"));
        QCOMPARE(p.Read().secondLabel + ' ' + p.Read().secondCounter, QString("Strona kodowa: Windows 1250"));
    }

    // A file whose letters fit more than one code page: the page taken is named with its reason, and the
    // records whose letters depend on it, where their words do not decide (a surname that no word list holds,
    // "Bärwolff", which DOS 852 reads "Bńrwolff"). German words ("Mädchen und Bären", DOS 852's "Mńdchen und
    // Bńren") decide: a file of them asks nothing.
    void guessedCodePageIsTold()
    {
        {
            Import e;
            ImportTestProgress p;
            Run(e, p, WriteText("words.txt", "001  $aw1\n245  $aMädchen und Bären\n001  $aw2\n245  $aBez liter\n"), 0);
            QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), QString("Mädchen und Bären|Bez liter"));
            QCOMPARE(p.messages, QStringList());
            QCOMPARE(p.Read().secondLabel + ' ' + p.Read().secondCounter, QString("Strona kodowa: Windows 1250"));
        }
        init();
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("guess.txt", "001  $ag1\n245  $aBärwolff, Heinz\n001  $ag2\n245  $aBez liter\n"), 0);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), QString("Bärwolff, Heinz|Bez liter"));
        QCOMPARE(p.messages, QStringList{"Strony kodowej pliku nie rozpoznano na pewno: jego rekordy można odczytać jako tekst w "
                                         "stronie Windows 1250 i w stronie DOS 852, Mazovia. Przyjęto stronę Windows 1250, bo jej "
                                         "litery lepiej pasują do tekstu. Sprawdź litery w tych opisach. Aby odczytać plik w innej "
                                         "stronie, usuń najpierw te opisy z banku, a potem zaimportuj go ponownie, wybierając stronę "
                                         "w oknie importu: opisów, których numery są już w banku, import nie zapisuje.\nRekordy nr: 1."});
        QCOMPARE(p.Read().secondLabel + ' ' + p.Read().secondCounter, QString("Strona kodowa: Windows 1250 (przyjęta)"));
    }

    // Genuine text of a one-byte code page that happens to hold a valid UTF-8 pair stays as it was:
    // capitals before quotes, ellipses and signs, a box-drawing line before a letter.
    void textOfItsPageIsNotReadAsUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("titles");
        const QString polish = QStringLiteral("001  $ap1\n245  $aZażółć gęślą jaźń\n");
        const QStringList probes{"LIMBA ROMÂNĂ”", "WIELKIE Ä…", "KLIMAT 20Â°", "«CITÂ»", "Î±"};
        QString text = polish;
        for (int i = 0; i < probes.size(); ++i)
            text += QStringLiteral("001  $ap%1\n245  $a%2\n").arg(QString::number(i + 2), probes.at(i));
        QTest::newRow("Windows 1250") << Iconv(text, "CP1250") << "Zażółć gęślą jaźń|" + probes.join('|');
        QTest::newRow("DOS 852") << Iconv(polish, "CP852") + "001  $ap2\n245  $aRamka \xC4\x98\n" << "Zażółć gęślą jaźń|Ramka ?ś";
    }
    void textOfItsPageIsNotReadAsUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, titles);
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("page.txt", bytes), 0);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), titles);
        // Read in its page; where UTF-8 reads a record's bytes too, the record is named with that reading.
        for (const QString& message : std::as_const(p.messages))
            QVERIFY2(!message.contains(QStringLiteral(") – UTF-8")) && !message.contains(QStringLiteral("stronie kodowej UTF-8")),
                     qPrintable(message));
    }

    // A tab between the tag and the subfields stands for the indicators.
    void tabAfterTheTag()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("tab.txt", "001\t$at1\n245\t$aTytuł z tabulatorem\n100 \t$aNowak, Anna\n"), 0);
        QCOMPARE(S("SELECT OPIS_NUMER || ':' || OPIS_TYTUL || ':' || OPIS_AUTOR FROM OPIS"), QString("t1:Tytuł z tabulatorem:Nowak, Anna"));
    }

    // Field lines before the first record and records of a number only are named and not saved; a tab
    // before a mark is a blank and a "$" at the end of a line no character; a heading of letters outside
    // the code page ("?" only) is filed as text, not as a filing prefix.
    void linesThatMakeNoDescription()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("lines.txt", QStringLiteral("245  $aZbłąkany\n650  $aBez rekordu\n001  $ax1\n245  $aPierwszy\n"
                                                     "440  $aSeria\t;$v5\n650  $aHasło$\n001  $ax2\n001  $ax3\n245  $aTrzeci\n"
                                                     "650  $aΕλλάδα\n")
                                          .toUtf8()),
            0);
        QCOMPARE(p.messages, QStringList({"Znaki spoza strony kodowej Windows 1250 zapisano w banku jako \"?\" (rekordów: 1).\n"
                                          "Rekordy nr: 3 (x3).",
                                          "Wierszy pliku przed pierwszym rekordem (przed pierwszym wierszem 001) nie odczytano: nie "
                                          "należą do żadnego opisu (wierszy: 2).",
                                          "Rekordów bez żadnego pola poza numerem (001) nie zapisano (rekordów: 1).\nRekordy nr: 2 (x2)."}));
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYP || ':' || OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"),
                 QString("x1:11:Pierwszy|x3:11:Trzeci"));
        QCOMPARE(S("SELECT string_agg(SER_DODAT || '|' || SER_TEKST, ';') FROM SERIA"), QString("|Seria"));
        QCOMPARE(S("SELECT string_agg(SKL_DODAT || '|' || SKL_TEKST, ';' ORDER BY SKL_TEKST) FROM SLOWA_KL"), QString("|??????;|Hasło"));
    }

    // A series is indexed as the record keeps it: the "+" of "Informatyka +" is its own.
    void seriesIndexedAsRecorded()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("plus.txt", "001  $avvey1\n245  $aTytuł\n440  $aInformatyka +$v3\n"), 0);
        QCOMPARE(S("SELECT SER_TEKST FROM SERIA"), QString("Informatyka +"));
        QVERIFY2(S("SELECT OPIS_DANE FROM OPIS").contains("440  aInformatyka +\rv3"), qPrintable(S("SELECT OPIS_DANE FROM OPIS")));
    }

    // A file in UTF-16 is named as such, with the encodings the import reads.
    void utf16FileIsNamed()
    {
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        QByteArray bytes = utf16.encode(QStringLiteral("001  $au1\n245  $aTytuł\n"));
        for (const QByteArray& head : {QByteArray("\xFF\xFE") + bytes, bytes}) {
            Import e;
            ImportTestProgress p;
            Run(e, p, Write("utf16.txt", head), 0);
            QCOMPARE(p.messages, QStringList{"Plik jest zapisany w UTF-16. Import czyta pliki zapisane w UTF-8, Windows 1250, ISO-8859-2, "
                                             "DOS 852 i Mazovia: zapisz plik w jednym z tych kodowań (np. UTF-8) i zaimportuj go ponownie."});
            QCOMPARE(I("SELECT count(*) FROM OPIS"), 0);
        }
    }

    // "C++" keeps its pluses in titles and series of every source: a mark is cut only after a blank, and
    // only in files of other sources (the own dialect writes no mark into a series: " ;" is the value's
    // own, indexed as the record keeps it).
    void plusesStay_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("series");
        QTest::newRow("foreign source") << "bn1" << "Biblioteka C++";
        QTest::newRow("own dialect") << "vvey1" << "Biblioteka C++ ;";
    }
    void plusesStay()
    {
        QFETCH(QString, number);
        QFETCH(QString, series);
        Import e;
        ImportTestProgress p;
        Run(e, p, WriteText("cpp.txt", "001  $a" + number + "\n245  $aProgramowanie w C++$cJan Kowalski\n"
                                       "440  $aBiblioteka C++ ;$v3\n001  $a" + number + "x\n245  $aC++\n"), 0);
        QCOMPARE(S("SELECT string_agg(OPIS_TYTUL, '|' ORDER BY OPIS_NUMER) FROM OPIS"), QString("Programowanie w C++|C++"));
        QCOMPARE(S("SELECT string_agg(SER_TEKST, '|') FROM SERIA"), series);
        QVERIFY2(S("SELECT string_agg(OPIS_DANE, '|') FROM OPIS").contains("440  a" + series + "\rv3"),
                 qPrintable(S("SELECT string_agg(OPIS_DANE, '|') FROM OPIS")));
    }

    void formatQuestion()
    {
        // No 245 line: the format question; declined, nothing is read and no statement stays.
        const QString path = Write("nof.txt", "001  $an1\n100  $aAutor\n");
        Import e;
        ImportTestProgress p;
        p.format = -1;
        Run(e, p, path, 1);
        QCOMPARE(p.formatAsked, 1);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 0);
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), 0);
        // Answered USMARC: read with the 001 layout.
        Import f;
        ImportTestProgress q;
        q.format = 0;
        Run(f, q, path, 1);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 1);
    }

    void marcBnCardFile()
    {
        Import e;
        ImportTestProgress p;
        Run(e, p, Write("k.txt", "001  $aX$n7$r1\n002  $tfr\n200  $aKarta\n240  $aSeria k\n700  $1Lis$2Ewa$vaw\n"), 0);
        QCOMPARE(S("SELECT OPIS_NUMER || '|' || OPIS_TYP || '|' || OPIS_AUTOR FROM OPIS"), QString("k71|61|Lis, Ewa. Aut."));
    }

    // Stopped at the question: the record being read is not saved, those before stay with their statement.
    void stoppedImport()
    {
        QByteArray bytes;
        for (int i = 0; i < 400; ++i)
            bytes += QString("001  $as%1\n245  $aTytuł numer %1 z dość długim opisem, żeby plik był większy\n").arg(i).toUtf8();
        Import e;
        ImportTestProgress p;
        p.answers = {true};
        p.cancelRequest = 1;
        Run(e, p, WriteText("stop.txt", QString::fromUtf8(bytes)), 1);
        QCOMPARE(p.questions, QStringList{"Czy przerwać import?       "});
        QCOMPARE(p.stopped.load(), 1);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 0);
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), 0);
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // The server's process of the import's session is ended in the middle of a file (after some batches,
    // or before any): the reading stops there, the closing screen keeps its count, and only the reading's
    // own message says that the link was lost and how many of the descriptions read were saved (no
    // generic box of a lost link: the import saves on a session of its own, and the application's
    // connection stays up). A statement that holds nothing is not left behind.
    void lostLinkIsReported_data()
    {
        QTest::addColumn<int>("at");
        QTest::newRow("after some batches") << 100;
        QTest::newRow("before any") << 0;
    }
    void lostLinkIsReported()
    {
        QFETCH(int, at);
        QByteArray bytes;
        for (int i = 0; i < 3000; ++i)
            bytes += QString("001  $al%1\n245  $aTytuł numer %1 z dość długim opisem, żeby plik był większy\n").arg(i).toUtf8();
        CSQLConnection& bank = VeyApp().m_bankConnection;
        const QString others = EndOtherSessions();
        QVERIFY(!others.isEmpty());
        // Before any batch: the import's session ends itself at its first insert of a description.
        const auto dropTrigger = qScopeGuard([this] {
            (void)m_bank->exec("DROP TRIGGER IF EXISTS lose_link ON OPIS; DROP FUNCTION IF EXISTS lose_link()");
        });
        if (at == 0)
            QVERIFY(m_bank->exec("CREATE FUNCTION lose_link() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                 "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$; "
                                 "CREATE TRIGGER lose_link BEFORE INSERT ON OPIS FOR EACH STATEMENT EXECUTE FUNCTION lose_link()"));
        TestMessageBoxes boxes;
        Import e;
        QuestionAtProgress p;
        p.at = at;
        p.atQuestion = [others] { TestDb::AdminExec(others); };
        p.answers = {false};
        Run(e, p, WriteText("lost.txt", QString::fromUtf8(bytes)), 1);
        QVERIFY(e.recordsRead < 2000); // stopped soon after the link went
        const int saved = e.recordsAdded;
        if (at == 0)
            QCOMPARE(saved, 0);
        const QString closing = p.Read().label + p.Read().counter;
        QVERIFY(bank.IsConnected() && !bank.m_linkLost);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), saved);
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), saved > 0 ? 1 : 0);
        QCOMPARE(closing, QStringLiteral("Ilość dołączonych opisów:%1").arg(saved));
        // A batch cut off in the middle is named as not saved before, and its records in the closing note.
        QStringList messages = p.messages;
        if (!messages.isEmpty() && messages.first().startsWith(QStringLiteral("Import.Zapisz: Błąd zatwierdzenia zapisu - nie zapisano opisów: ")))
            messages.removeFirst();
        if (!e.notSaved.isEmpty()) {
            QVERIFY(!messages.isEmpty());
            QCOMPARE(messages.takeFirst(), Import::NotSavedNote(e.notSaved));
            for (const Import::NotSaved& n : std::as_const(e.notSaved))
                QCOMPARE(n.reason, Import::LinkLostReason());
        }
        QCOMPARE(messages, QStringList{QStringLiteral("Połączenie z serwerem zostało przerwane, import nie został dokończony.\n"
                                                      "Zapisano opisów: %1 (z odczytanych: %2).")
                                           .arg(QString::number(saved), QString::number(e.recordsRead))});
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
    }

    // The server stops (not only the import's session) while an import that saved nothing runs: its
    // empty statement cannot be dropped then. It is not left for good: the next import drops it. When the
    // bank was restored meanwhile and its number is now another statement's (another user's, empty), the
    // next import leaves that one alone.
    void emptyStatementOfAStoppedServerGoesLater_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::newRow("the same bank") << false;
        QTest::newRow("the bank restored, its number another statement's") << true;
    }
    void emptyStatementOfAStoppedServerGoesLater()
    {
        QFETCH(bool, restored);
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QString("001  $az%1\n245  $aTytuł numer %1, plik dość długi\n").arg(i);
        const QString others = EndOtherSessions();
        QVERIFY(!others.isEmpty());
        const auto allow = [this](const char* on) {
            return QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS %2").arg(m_bank->name(), QLatin1String(on));
        };
        const auto restore = qScopeGuard([this, allow] {
            TestDb::AdminExec(allow("true"));
            (void)m_bank->exec("DROP TRIGGER IF EXISTS refuse ON OPIS; DROP FUNCTION IF EXISTS refuse()");
        });
        // Nothing is saved; at the question the server lets no one in any more and ends the import's session.
        QVERIFY(m_bank->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'pełny dysk' "
                             "USING ERRCODE = 'disk_full'; END $$; CREATE TRIGGER refuse BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION refuse()"));
        Import e;
        QuestionAtProgress p;
        p.at = 1;
        p.atQuestion = [&] {
            TestDb::AdminExec(allow("false"));
            TestDb::AdminExec(others);
        };
        p.answers = {false};
        Run(e, p, WriteText("stopped.txt", text), 1);
        QCOMPARE(e.recordsAdded, 0);
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), 1);
        TestDb::AdminExec(allow("true"));
        QVERIFY(m_bank->exec("DROP TRIGGER refuse ON OPIS; DROP FUNCTION refuse()"));
        const QString left = S("SELECT ZST_ID FROM ZESTAW");
        if (restored)
            QVERIFY(m_bank->exec(QStringLiteral("DELETE FROM ZESTAW; INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA, ZST_WWW) "
                                                "VALUES (%1, 'Lektury klasy 3b', 0)").arg(left)));
        // The next import drops it, and keeps its own.
        Import next;
        ImportTestProgress pn;
        Run(next, pn, WriteText("next.txt", "001  $anext1\n245  $aNastępny\n"), 1);
        QCOMPARE(next.recordsAdded, 1);
        QCOMPARE(I("SELECT count(*) FROM ZESTAW"), restored ? 2 : 1);
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), 1);
        QCOMPARE(I("SELECT count(*) FROM ZESTAW WHERE ZST_ID = " + left), restored ? 1 : 0);
        if (restored)
            QCOMPARE(S("SELECT ZST_NAZWA FROM ZESTAW WHERE ZST_ID = " + left), QStringLiteral("Lektury klasy 3b"));
    }

    // A record whose number is in the bank already is passed over and named in the closing message, the
    // last record of the file (of two lines) as any other; saved as the file reader saves (in batches) and
    // one by one. A description saved alone (as the ISO 2709 import and the Z39.50 save save) whose number
    // is in the bank is not saved again either.
    // Without the bank's unique keys (a bank whose upgrade could not make them) only the look-ups keep
    // the numbers once, the last record's as any other's. With them, a number met in the bank is passed
    // over without a failed statement (none in the log).
    void numbersInTheBankAreNamed_data()
    {
        QTest::addColumn<bool>("batched");
        QTest::addColumn<bool>("keys");
        QTest::newRow("in batches") << true << true;
        QTest::newRow("one by one") << false << true;
        QTest::newRow("in batches, without the unique keys") << true << false;
        QTest::newRow("one by one, without the unique keys") << false << false;
    }
    void numbersInTheBankAreNamed()
    {
        QFETCH(bool, batched);
        QFETCH(bool, keys);
        const auto restoreKeys = WithoutUniqueKeys(!keys);
        const qsizetype logged = LogText().size();
        Import first;
        ImportTestProgress p0;
        Run(first, p0, WriteText("have.txt", "001  $ad1\n245  $aJest\n001  $ad3\n245  $aTeż jest\n"), 1);
        QCOMPARE(first.recordsAdded, 2);
        Import e;
        if (!batched)
            e.addToStatement = [](int statement, int opis, QString* error) {
                return Sql::Exec(&VeyApp().m_bankConnection,
                                 QString("INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (%1, %2)").arg(QString::number(statement), QString::number(opis)),
                                 error);
            };
        ImportTestProgress p;
        Run(e, p, WriteText("again.txt", "001  $ad1\n245  $aJest znowu\n001  $ad2\n245  $aNowy\n001  $aD3\n245  $aTeż jest znowu\n"), 1);
        QCOMPARE(e.recordsAdded, 1);
        QCOMPARE(p.messages, QStringList{Import::NumbersTakenNote({"1 (d1)", "3 (D3)"})});
        QCOMPARE(S("SELECT string_agg(OPIS_NUMER || ':' || OPIS_TYTUL, '|' ORDER BY OPIS_ID) FROM OPIS"), QString("d1:Jest|d3:Też jest|d2:Nowy"));

        Import one;
        ImportTestProgress p1;
        one.dialog = &p1;
        one.codePage = 3;
        QVERIFY(one.OpenTables());
        one.Reset();
        for (const char* line : {"001  $ad2", "245  $aInny"})
            one.ConvertRecord(QString::fromUtf8(line));
        one.BuildRecordText();
        QCOMPARE(one.Zapisz(), 0);
        QVERIFY(one.numberTaken);
        one.CloseTables();
        QCOMPARE(p1.messages, QStringList());
        QCOMPARE(I("SELECT count(*) FROM OPIS"), 3);
        QCOMPARE(I("SELECT count(*) FROM KAT_TYTUL WHERE KTYT_TEKST = 'Inny'"), 0);
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
        QVERIFY2(!LogText().mid(logged).contains(QStringLiteral("Stan: 23505")), qPrintable(LogText().mid(logged)));
    }

    // Two workstations import one file at once, each on its own session: every description and every
    // dictionary text is in the bank once, each record is saved by one of them, and the other names it
    // as passed over. Forced: both sessions have looked each number up before either inserts (a held row
    // stops both at their first insert until both are seen waiting there). At once: a larger file, in
    // no set order.
    // Without the unique keys (a bank whose upgrade could not make them) the sessions take turns under
    // the bank's write lock, and the result is the same.
    void twoWorkstationsImportOneFile_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("keys");
        QTest::newRow("forced interleaving") << true << 2 << true;
        QTest::newRow("at once") << false << 600 << true;
        QTest::newRow("forced, without the unique keys") << true << 2 << false;
        QTest::newRow("at once, without the unique keys") << false << 600 << false;
    }
    void twoWorkstationsImportOneFile()
    {
        QFETCH(bool, forced);
        QFETCH(int, records);
        QFETCH(bool, keys);
        const auto restoreKeys = WithoutUniqueKeys(!keys);
        const qsizetype logged = LogText().size();
        QString text;
        for (int i = 0; i < records; ++i)
            text += QString("001  $aw%1\n100  $aAutor %2\n245  $aTytuł %1\n650  $aHasło %3\n").arg(QString::number(i), QString::number(i % 50), QString::number(i % 40));
        const QString path = WriteText("both.txt", text);
        const auto drop = qScopeGuard([this] {
            (void)m_bank->exec("DROP TRIGGER IF EXISTS meet ON OPIS; DROP FUNCTION IF EXISTS meet(); DROP TABLE IF EXISTS meet");
        });
        if (forced)
            QVERIFY(m_bank->exec("CREATE TABLE meet (id integer PRIMARY KEY); INSERT INTO meet VALUES (1); "
                                 "CREATE FUNCTION meet() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                 "PERFORM 1 FROM meet WHERE id = 1 FOR SHARE; RETURN NEW; END $$; "
                                 "CREATE TRIGGER meet BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION meet()"));
        int added[2] = {0, 0};
        QStringList messages[2];
        const auto step = [&](CSQLConnection& c, int i) {
            Import e;
            ImportTestProgress p;
            e.bankConnection = &c;
            e.dialog = &p;
            p.createStatement = 1;
            e.Start(path, 0);
            e.Wait();
            added[i] = e.recordsAdded;
            messages[i] = p.messages;
            return e.recordsAdded;
        };
        if (forced) {
            QVERIFY(RowMeeting::RunOn(m_bank->connectionString(), "SELECT id FROM meet WHERE id = 1 FOR UPDATE", step).met);
        } else {
            CSQLConnection c[2];
            for (CSQLConnection& one : c) {
                one.SetDSN(m_bank->connectionString());
                QVERIFY(one.Open());
            }
            std::thread t0([&] { step(c[0], 0); });
            std::thread t1([&] { step(c[1], 1); });
            t0.join();
            t1.join();
        }
        QCOMPARE(added[0] + added[1], records);
        QCOMPARE(I("SELECT count(*) FROM OPIS"), records);
        QCOMPARE(I("SELECT count(DISTINCT OPIS_NUMER) FROM OPIS"), records);
        QCOMPARE(I("SELECT count(*) FROM KAT_NUMER"), records);
        QCOMPARE(I("SELECT count(*) FROM KAT_TYTUL"), records);
        QCOMPARE(I("SELECT count(*) FROM HASLA_OS"), qMin(records, 50));
        QCOMPARE(I("SELECT count(*) FROM SLOWA_KL"), qMin(records, 40));
        QCOMPARE(I("SELECT count(*) FROM WYST_HOS"), records);
        QCOMPARE(I("SELECT count(*) FROM WYST_SKL"), records);
        QCOMPARE(I("SELECT count(*) FROM WYST_ZST"), records);
        for (int i = 0; i < 2; ++i) {
            const int skipped = records - added[i];
            QCOMPARE(messages[i].size(), skipped > 0 ? 1 : 0);
            if (skipped > 0)
                QVERIFY2(messages[i].first().startsWith(QString("Pominięto opisy, których numery są już w banku (opisów: %1).").arg(skipped)),
                         qPrintable(messages[i].join("|")));
        }
        // Met in the bank, a number or a text is passed over by the statement itself, which never fails on
        // the key.
        QVERIFY2(!LogText().mid(logged).contains(QStringLiteral("Stan: 23505")), qPrintable(LogText().mid(logged).left(2000)));
    }

    // The clean-up of an import's empty statement meets a description being added to the statement on
    // another workstation (its link written, its transaction not yet ended): the statement waits for it
    // and then stays with that description; a statement that holds nothing goes.
    void emptyStatementKeepsDescriptionAddedMeanwhile()
    {
        const int statement = I("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Import - pusty') RETURNING ZST_ID");
        const int lone = I("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Import - drugi') RETURNING ZST_ID");
        QVERIFY(m_bank->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (7, 11, 'Lalka')"));
        CSQLConnection other, cleaner;
        for (CSQLConnection* c : {&other, &cleaner}) {
            c->SetDSN(m_bank->connectionString());
            QVERIFY(c->Open());
        }
        QVERIFY(other.BeginTrans());
        QVERIFY(Sql::Exec(&other, QString("INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (%1, 7)").arg(statement)));
        const QString pid = LockWait::BackendPid(cleaner);
        bool ran = false, gone = true;
        std::thread t([&] { ran = Import::DropEmptyStatement(&cleaner, statement, &gone); });
        const bool waited = LockWait::AllWaiting({pid});
        QVERIFY(other.CommitTrans());
        t.join();
        QVERIFY(waited);
        QVERIFY(ran);
        QVERIFY(!gone);
        QCOMPARE(I(QString("SELECT count(*) FROM ZESTAW WHERE ZST_ID = %1").arg(statement)), 1);
        QCOMPARE(I(QString("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(statement)), 1);
        QVERIFY(Import::DropEmptyStatement(&cleaner, lone, &gone));
        QVERIFY(gone);
        QCOMPARE(I(QString("SELECT count(*) FROM ZESTAW WHERE ZST_ID = %1").arg(lone)), 0);
    }

    // Every record of a file ends in one of three ways: saved whole (its index rows and its statement
    // link with it), passed over as already in the bank, or named in the closing note as not saved with
    // the server's words (or the lost link); the closing screen counts those saved. Tried with a fault at
    // each kind of statement the import sends, at the first, a middle and the last record of a batch,
    // refused with one state or another or with the link ended, read as the import dialog reads a file
    // and as the import from the descriptions server does, which notes the file as imported only when
    // none of its records was left unsaved.
    void everyRecordAccountedFor_data()
    {
        using S = ImportFaults::Statement;
        QTest::addColumn<int>("statement");
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("fromServer");
        for (const bool fromServer : {false, true}) {
            QList<S> statements{S::Description, S::NewTerm, S::TermFlags, S::TermLink, S::StatementLink, S::Commit, S::StatementRow};
            if (fromServer)
                statements << S::FileNoted;
            for (const ImportFaults::Fault& f : ImportFaults::Table(statements, kFaultRecords))
                QTest::newRow(qPrintable((fromServer ? QStringLiteral("server file, ") : QStringLiteral("file, ")) + ImportFaults::Name(f)))
                    << int(f.statement) << f.record << f.state << fromServer;
        }
    }
    void everyRecordAccountedFor()
    {
        QFETCH(int, statement);
        QFETCH(int, record);
        QFETCH(QString, state);
        QFETCH(bool, fromServer);
        const ImportFaults::Fault fault{ImportFaults::Statement(statement), record, state};
        const auto clear = qScopeGuard([this] { (void)m_bank->exec(ImportFaults::Clear()); });
        QString error;
        QVERIFY2(m_bank->exec(ImportFaults::Install(fault), &error), qPrintable(error));
        const QString text = FaultFile(kFaultRecords);
        TestMessageBoxes boxes;
        Import e;
        ImportTestProgress p;
        p.noteFile = fromServer ? 1 : 0;
        const QString path = WriteText("faults.txt", text);
        Run(e, p, path, 1);
        (void)m_bank->exec(ImportFaults::Clear());

        const QString said = p.messages.join("\n|\n");
        const int statementId = I("SELECT coalesce(max(ZST_ID), 0) FROM ZESTAW");
        const bool linkEnded = state.isEmpty();
        QStringList unsaved;
        int saved = 0, lastAccounted = 0;
        for (int i = 1; i <= kFaultRecords; ++i) {
            const QString label = QStringLiteral("%1 (%2)").arg(QString::number(i), ImportFaults::Number(i));
            const QString opis = S(QStringLiteral("SELECT OPIS_ID FROM OPIS WHERE OPIS_NUMER = '%1'").arg(ImportFaults::Number(i)));
            const auto named = std::find_if(e.notSaved.cbegin(), e.notSaved.cend(), [&](const Import::NotSaved& n) { return n.record == label; });
            const bool isNamed = named != e.notSaved.cend();
            QVERIFY2(opis.isEmpty() || !isNamed, qPrintable(label + " saved and named as not saved:\n" + said));
            if (!opis.isEmpty()) {
                ++saved;
                lastAccounted = i;
                // Whole: every index row and the statement link came with it.
                for (const char* link : {"WYST_TYT", "WYST_HOS", "WYST_SKL"})
                    QVERIFY2(I(QStringLiteral("SELECT count(*) FROM %1 WHERE WST_OPIS_ID = %2").arg(QLatin1String(link), opis)) >= 1,
                             qPrintable(label + " without its " + link));
                QCOMPARE(I("SELECT count(*) FROM WYST_NUM WHERE WNUM_OPIS_ID = " + opis), 1);
                if (statementId > 0)
                    QCOMPARE(I(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_OPIS_ID = %1 AND WST_ZST_ID = %2").arg(opis, QString::number(statementId))), 1);
            } else if (isNamed) {
                lastAccounted = i;
                unsaved << label;
                // With the server's words, or the lost link.
                QVERIFY2(named->reason.contains(linkEnded ? QStringLiteral("połączenie z serwerem") : ImportFaults::RefusalText(state)),
                         qPrintable(label + ": " + named->reason));
            } else {
                // Only records the reading never came to for a lost link are neither, and only after every
                // record it came to; the closing message says the import was not finished. Or the import
                // could not write its statement and saved nothing: the file is named whole, with the
                // server's words.
                const bool noneSaved = said.contains(QStringLiteral("Nie zapisano żadnego opisu"));
                QVERIFY2(linkEnded || (noneSaved && said.contains(ImportFaults::RefusalText(state))),
                         qPrintable(label + " neither saved nor named:\n" + said));
                QVERIFY2(said.contains(QStringLiteral("import nie został dokończony")) || noneSaved, qPrintable(said));
            }
        }
        for (int i = lastAccounted + 1; i <= kFaultRecords; ++i)
            QVERIFY2(I(QStringLiteral("SELECT count(*) FROM OPIS WHERE OPIS_NUMER = '%1'").arg(ImportFaults::Number(i))) == 0, qPrintable(said));
        QCOMPARE(e.notSaved.size(), unsaved.size());
        if (!unsaved.isEmpty())
            QVERIFY2(p.messages.contains(Import::NotSavedNote(e.notSaved)), qPrintable(said));
        QCOMPARE(I("SELECT count(*) FROM OPIS"), saved);
        QCOMPARE(e.recordsAdded, saved);
        QCOMPARE(p.Read().counter, QString::number(saved));
        // The file counts as imported only when every record came in (and its noting went through).
        const bool noted = fromServer && saved == kFaultRecords && fault.statement != ImportFaults::Statement::FileNoted;
        QCOMPARE(I("SELECT count(*) FROM FTP_LIST"), noted ? 1 : 0);
        // No statement is left that holds nothing.
        QCOMPARE(I("SELECT count(*) FROM ZESTAW WHERE NOT EXISTS (SELECT 1 FROM WYST_ZST WHERE WST_ZST_ID = ZST_ID)"), 0);
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QVERIFY(!VeyApp().m_bankConnection.InTransaction());
    }

    // Every statement a small import sends, made to fail in turn at the server or on the link (the
    // statements counted through a proxy of the server's protocol, from the import's first): every
    // record ends saved whole, named as not saved with the server's words or the lost link, or, after a
    // lost link, not reached and the import said unfinished; the closing screen counts the saved; the
    // server file counts as imported only when every record came in; no statement holding nothing stays
    // (one the stopped server kept goes with the next import).
    void everyStatementFaulted_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fromServer");
        for (const bool fromServer : {false, true})
            for (const auto& [kind, name] : StatementFaultProxy::Kinds())
                QTest::newRow(qPrintable(QString::fromLatin1(fromServer ? "server file, " : "file, ") + QLatin1String(name)))
                    << int(kind) << fromServer;
    }
    void everyStatementFaulted()
    {
        QFETCH(int, kind);
        QFETCH(bool, fromServer);
        StatementFaultProxy proxy;
        CSQLConnection& app = VeyApp().m_bankConnection;
        const StatementFaultProxy::Route route(proxy, app);
        QVERIFY(route.Opened());
        const QString path = WriteText("statements.txt", FaultFile(3));
        const auto run = [&](Import& e, ImportTestProgress& p) {
            p.noteFile = fromServer ? 1 : 0;
            Run(e, p, path, 1);
        };
        QStringList statements;
        {
            Import e;
            ImportTestProgress p;
            statements = proxy.Counted([&] { run(e, p); });
            QCOMPARE(e.recordsAdded, 3);
        }
        QVERIFY(statements.size() > 10);
        const auto attempt = [&](qsizetype, const QString& refusal, const ImportFaults::Faulted& faulted) {
            return FaultedImport<ImportTestProgress>(faulted, run, 3, fromServer, {refusal});
        };
        // The next import drops what the stopped server kept.
        ImportFaults::EveryStatementFaulted(proxy, app, statements, StatementFaultProxy::Kind(kind), true, attempt);
    }

    // A long file of long records read from a slow share, so that the reader is still reading while the
    // batches it handed over are written (several batches): each statement of each batch, the last
    // commit and the noting of the file made to fail in turn, at the server or on the link, each batch's
    // statements found among those of their class however the batches were cut. Every record ends saved
    // whole, named with the server's words or the lost link, or, after a lost link, not reached with the
    // import told unfinished however the link was made again afterwards; the closing screen counts the
    // saved; the file counts as imported only when every record came in.
    void longImportCutAtEveryStatement_data()
    {
        QTest::addColumn<int>("kind");
        for (const auto& [kind, name] : StatementFaultProxy::Kinds())
            QTest::newRow(name) << int(kind);
    }
    void longImportCutAtEveryStatement()
    {
        QFETCH(int, kind);
        constexpr int kRecords = 150;
        StatementFaultProxy proxy;
        CSQLConnection& app = VeyApp().m_bankConnection;
        const StatementFaultProxy::Route route(proxy, app);
        QVERIFY(route.Opened());
        const QString path = WriteText("long.txt", FaultFile(kRecords, 1500));
        const auto run = [&](Import& e, SlowShare& p) {
            p.noteFile = 1;
            Run(e, p, path, 1);
        };
        QStringList statements;
        {
            Import e;
            SlowShare p;
            statements = proxy.Counted([&] { run(e, p); });
            QCOMPARE(e.recordsAdded, kRecords);
        }
        // From the first batch's first statement (its transaction's mark) on.
        const qsizetype first = std::find_if(statements.cbegin(), statements.cend(), [](const QString& st) {
                                    return st.startsWith(QStringLiteral("SELECT set_config('vey.transakcja'"));
                                }) - statements.cbegin() + 1;
        QVERIFY(first <= statements.size());
        QVERIFY2(statements.count(QStringLiteral("COMMIT")) >= 3, qPrintable(statements.join('\n').left(4000)));
        const auto attempt = [&](qsizetype, const QString& refusal, const ImportFaults::Faulted& faulted) {
            return FaultedImport<SlowShare>(faulted, run, kRecords, true, {refusal});
        };
        ImportFaults::EveryStatementFaulted(proxy, app, statements, StatementFaultProxy::Kind(kind), true, attempt,
                                            ImportFaults::OfItsClass(statements), first);
    }

    // A batch whose call fails is saved again description by description in its transaction. Each statement
    // of those retries, and the batch's commit after them, made to fail in turn at the server or on the
    // link: a second fault in the batch. The batch's call is refused (by the proxy), or fails at a record
    // the server refuses, which its retry names. Every record ends saved whole, named with the server's
    // words (those of the refused statement, also of a refused transaction mark) or the lost link, or,
    // after a lost link, not reached with the import told unfinished; a batch committed though its
    // answer was lost keeps the records its retries named.
    void retriesCutAtEveryStatement_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("refusedRecord");
        for (const int refused : {0, 2})
            for (const auto& [kind, name] : StatementFaultProxy::Kinds())
                QTest::newRow(qPrintable(QString::fromLatin1(refused == 0 ? "batch refused, " : "record 2 refused, ") + QLatin1String(name)))
                    << int(kind) << refused;
    }
    void retriesCutAtEveryStatement()
    {
        QFETCH(int, kind);
        QFETCH(int, refusedRecord);
        StatementFaultProxy proxy;
        CSQLConnection& app = VeyApp().m_bankConnection;
        const StatementFaultProxy::Route route(proxy, app);
        QVERIFY(route.Opened());
        const QString path = WriteText("retries.txt", FaultFile(kFaultRecords));
        const QString batchCall = QStringLiteral("SELECT array_to_string(pg_temp.vey_import_batch(");
        // The first fault: the batch's call refused by the proxy, or the record refused by the server.
        const QString firstState = QStringLiteral("53100");
        const QList<StatementFaultProxy::Fault> first =
            refusedRecord == 0 ? QList<StatementFaultProxy::Fault>{{batchCall, 1, StatementFaultProxy::Kind::Refuse, firstState}}
                               : QList<StatementFaultProxy::Fault>{};
        const ImportFaults::Fault refusal{ImportFaults::Statement::Description, refusedRecord, firstState};
        const auto clear = qScopeGuard([this] { (void)m_bank->exec(ImportFaults::Clear()); });
        const auto run = [&](Import& e, ImportTestProgress& p) {
            if (refusedRecord > 0)
                QVERIFY(m_bank->exec(ImportFaults::Install(refusal)));
            p.noteFile = 1;
            Run(e, p, path, 1);
            QVERIFY(m_bank->exec(ImportFaults::Clear()));
        };
        const QStringList statements = StatementsOf<ImportTestProgress>(proxy, first, run, [&](const Import& e, const ImportTestProgress&) {
            QCOMPARE(e.recordsAdded, refusedRecord > 0 ? kFaultRecords - 1 : kFaultRecords);
        });
        if (QTest::currentTestFailed())
            return;
        // The statements after the batch's call: its retries and its commit.
        const qsizetype from = statements.indexOf(QRegularExpression(QRegularExpression::escape(batchCall) + QStringLiteral(".*"),
                                                                     QRegularExpression::DotMatchesEverythingOption)) + 2;
        QVERIFY(from > 1);
        QVERIFY2(statements.size() - from > 4 * kFaultRecords, qPrintable(statements.mid(from - 1).join('\n')));
        const auto attempt = [&](qsizetype, const QString& words, const ImportFaults::Faulted& faulted) {
            QString failure = FaultedImport<ImportTestProgress>(faulted, run, kFaultRecords, true, {words, ImportFaults::RefusalText(firstState)});
            if (refusedRecord > 0 && !S(QStringLiteral("SELECT OPIS_ID FROM OPIS WHERE OPIS_NUMER = '%1'").arg(ImportFaults::Number(refusedRecord))).isEmpty())
                failure += QStringLiteral("\nthe refused record saved");
            return failure;
        };
        ImportFaults::EveryStatementFaulted(proxy, app, statements, StatementFaultProxy::Kind(kind), true, attempt,
                                            ImportFaults::OfItsClass(statements, first), from);
    }

    // The answer of a batch's COMMIT is lost, and the link made again to ask whether the batch was stored
    // fails once more: a link that drops twice, or a server restarting meanwhile (stopped, back a moment
    // later). Each statement of the link made again and of the question made to fail in turn so: the
    // server is asked again, and the batch it stored counts saved and is named nowhere; the closing
    // screen counts every record; the file is noted as imported.
    void lostCommitAskedAgain_data()
    {
        QTest::addColumn<int>("kind");
        for (const auto& [kind, name] : StatementFaultProxy::Kinds())
            if (kind != StatementFaultProxy::Kind::Refuse)
                QTest::newRow(name) << int(kind);
    }
    void lostCommitAskedAgain()
    {
        QFETCH(int, kind);
        StatementFaultProxy proxy;
        CSQLConnection& app = VeyApp().m_bankConnection;
        const StatementFaultProxy::Route route(proxy, app);
        QVERIFY(route.Opened());
        const QString path = WriteText("asked.txt", FaultFile(kFaultRecords));
        const QList<StatementFaultProxy::Fault> first{{QStringLiteral("COMMIT"), 1, StatementFaultProxy::Kind::AnswerLost, QString()}};
        const auto run = [&](Import& e, ImportTestProgress& p) {
            p.noteFile = 1;
            // A server stopped comes back a moment later, as a restarted one does.
            std::atomic<bool> over{false};
            std::thread restart([&] {
                while (!over && !proxy.Down())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (over)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                proxy.Restart();
            });
            Run(e, p, path, 1);
            over = true;
            restart.join();
        };
        init();
        QStringList statements = StatementsOf<ImportTestProgress>(proxy, first, run, [&](const Import& e, const ImportTestProgress& p) {
            QCOMPARE(e.recordsAdded, kFaultRecords);
            QVERIFY2(e.notSaved.isEmpty(), qPrintable(p.messages.join('\n')));
        });
        if (QTest::currentTestFailed())
            return;
        // From the statement after the lost COMMIT (the link made again) to the question whether it was stored.
        const qsizetype from = statements.indexOf(QStringLiteral("COMMIT")) + 2;
        const qsizetype asked = statements.indexOf(QRegularExpression(QStringLiteral("^SELECT CASE s WHEN 'committed'.*"),
                                                                      QRegularExpression::DotMatchesEverythingOption));
        QVERIFY(from > 1);
        QVERIFY2(asked >= from, qPrintable(statements.mid(from - 1).join('\n').left(3000)));
        statements = statements.mid(0, asked + 1);
        const auto attempt = [&](qsizetype, const QString&, const ImportFaults::Faulted& faulted) {
            return FaultedImport<ImportTestProgress>(faulted, run, kFaultRecords, true, {});
        };
        ImportFaults::EveryStatementFaulted(proxy, app, statements, StatementFaultProxy::Kind(kind), true, attempt,
                                            ImportFaults::OfItsClass(statements, first), from);
    }

    void noteFileInFtpList()
    {
        Import e;
        ImportTestProgress p;
        p.noteFile = 1;
        // A name with what looks like text placeholders is noted as it is.
        const QString path = Write("ciok %1%4.txt", "001  $aciok1\n245  $aZ serwera\n");
        Run(e, p, path, 1);
        QCOMPARE(S("SELECT FTP_NAME || '|' || FTP_SIZE || '|' || FTP_RODZAJ FROM FTP_LIST"),
                 "ciok %1%4.txt|" + QString::number(QFileInfo(path).size()) + "|0");
        QCOMPARE(S("SELECT ZST_UWAGI FROM ZESTAW"), QString("źródło: Centrum Informacji o Książce"));
    }
};

QTEST_MAIN(TestImportBank)
#include "tst_import_bank.moc"
