// The Z39.50 query dialog and results window: the ISBN check and the PQF queries, the servers offered
// from SERVER, and the results window against yaz-ztest with the description bank of a fresh database:
// no hits, Stop, closing while a search runs, "Nowe" appending, "Zapisz" into a new statement, and
// damaged records (through a proxy that damages them) kept and named.
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "import/CCodePageBox.h"
#include "import/CZ3950SearchDlg.h"
#include "import/CZ39ResultForm.h"
#include "import/ImportCodePage.h"
#include "import/Z3950Query.h"
#include "tests/support/CommitCut.h"
#include "tests/support/TestDb.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/ProgramFont.h"
#include "ui/ProgramUi.h"
#include "tests/support/TestMessageBoxes.h"

#include "CodePageCases.h"
#include "ImportFaults.h"
#include "Z3950TestServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class TestZ3950Window : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void isbn_data();
    void isbn();
    void queries();
    void offeredServers();
    void titleWholeAtEachFontSize_data();
    void titleWholeAtEachFontSize();
    void resultColumnsShowTheirTexts();
    void dialogAsksAboutABadIsbn();
    void noHits();
    void stopThenSaveExactlyThose();
    void closingWhileSearching();
    void newSearchAppends();
    void takeHandsTheSelectedRecord();
    void saveOverADroppedBank();
    void aLinkLostMidSaveKeepsTheRest();
    void statementDeletedMeanwhile();
    void lostCommitAnswer_data();
    void lostCommitAnswer();
    void twoWindowsSaveAtOnce();
    void saveWaitsForTheNewSearch_data();
    void saveWaitsForTheNewSearch();
    void damagedRecordsAreKeptAndNamed();
    void unreadableRecordsAreNotSaved_data();
    void unreadableRecordsAreNotSaved();
    void pageChosenReadsTheSearchAgain();

private:
    Z3950Search SearchFor(const QString& term) const;
    QString S(const QString& sql) { return m_bank->scalar(sql); }
    int I(const QString& sql) { return m_bank->scalar(sql).toInt(); }
    // Fetches count records into the form (shown, searching done).
    bool Fetch(CZ39ResultForm& form, int count);

    std::unique_ptr<TestDb::Fresh> m_main, m_bank;
    QTemporaryDir m_dir;
    Z3950TestServer m_server;
};

void TestZ3950Window::initTestCase()
{
    // The window set-up the program's main makes (titles whole in their bars among it).
    ProgramUi::Prepare();
    qRegisterMetaType<Z3950Search>();
    m_main = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
    m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
    QVERIFY(m_main->ok() && m_bank->ok());
    VeyApp().m_mainConnection.SetDSN(m_main->connectionString());
    QVERIFY(VeyApp().m_mainConnection.Open());
    VeyApp().m_bankConnection.SetDSN(m_bank->connectionString());
    QVERIFY(VeyApp().m_bankConnection.Open());
    if (QStandardPaths::findExecutable(QStringLiteral("yaz-ztest")).isEmpty())
        QSKIP("yaz-ztest is not installed");
    QVERIFY(m_server.Start(QStringLiteral("yaz-ztest"), {QStringLiteral("-l"), m_dir.filePath("ztest.log")}));
}

void TestZ3950Window::cleanupTestCase()
{
    VeyApp().m_mainConnection.Close();
    VeyApp().m_bankConnection.Close();
}

void TestZ3950Window::isbn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("hyphens") << "83-01-00000-7" << "8301000007" << true << "8-301-00000-7";
    QTest::newRow("blanks and stops") << "83 01.00000 7" << "8301000007" << true << "8-301-00000-7";
    QTest::newRow("check digit 0") << "0-00-000000-0" << "0000000000" << true << "0-000-00000-0";
    QTest::newRow("check X") << "0-8044-2957-x" << "080442957x" << true << "0-804-42957-x";
    QTest::newRow("wrong check") << "83-01-00000-1" << "8301000001" << false << "8-301-00000-1";
    QTest::newRow("eight digits") << "12345678" << "12345678" << false << "";
    QTest::newRow("13 with remark") << "978-83-01-00000-0 (oprawa)" << "9788301000000" << false << "978-8-301-00000-0";
    QTest::newRow("13 valid") << "9788301000004 (oprawa)" << "9788301000004" << true << "978-8-301-00000-4";
}

void TestZ3950Window::isbn()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QFETCH(bool, valid);
    QFETCH(QString, formatted);
    QCOMPARE(Z3950Query::NormalizeIsbn(text), normal);
    QCOMPARE(Z3950Query::IsValidIsbn(text), valid);
    QCOMPARE(Z3950Query::FormatIsbn(text), formatted);
}

void TestZ3950Window::queries()
{
    Z3950Search s;
    Z3950Query::Build(Z3950Query::Title, QStringLiteral("Pan \"Tadeusz\""), QStringLiteral("Biblioteka Narodowa"), s);
    QCOMPARE(s.nationalQuery, QStringLiteral("@attr 1=4 \"Pan \\\"Tadeusz\\\"\""));
    QCOMPARE(s.nationalDescription, QStringLiteral("Tytuł = \"Pan \"Tadeusz\"\""));
    QCOMPARE(s.nationalSelected + s.orpegSelected, QStringLiteral("TN"));
    Z3950Query::Build(Z3950Query::Author, QStringLiteral("Żeromski"), QStringLiteral("ORPEG"), s);
    QCOMPARE(s.orpegQuery, QStringLiteral("@attr 1=1 \"Żeromski\""));
    QCOMPARE(s.nationalSelected + s.orpegSelected, QStringLiteral("NT"));
    Z3950Query::Build(Z3950Query::Isbn, QStringLiteral("83-01-00000-1"), QStringLiteral("x"), s);
    QCOMPARE(s.nationalQuery, QStringLiteral("@attr 1=7 @or \"8301000001\" @attr 1=7 \"8-301-00000-1\""));
    QCOMPARE(s.orpegQuery, QStringLiteral("@attr 1=7 \"8301000001\""));
    QCOMPARE(s.nationalDescription, QStringLiteral("ISBN = \"8301000001\""));
    QCOMPARE(s.nationalSelected + s.orpegSelected, QStringLiteral("NN"));
    Z3950Query::Build(Z3950Query::Isbn, QStringLiteral("1234"), QStringLiteral("x"), s);
    QCOMPARE(s.nationalQuery, QStringLiteral("@attr 1=7 \"1234\""));
}

void TestZ3950Window::offeredServers()
{
    QList<Z3950Query::ServerRow> rows;
    QVERIFY(Z3950Query::LoadServers(&VeyApp().m_mainConnection, false, rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).name, QStringLiteral("Biblioteka Narodowa"));
    QCOMPARE(rows.at(0).host, QStringLiteral("eu03.alma.exlibrisgroup.com:1921/48OMNIS_NLOP"));
    rows.clear();
    QVERIFY(Z3950Query::LoadServers(&VeyApp().m_mainConnection, true, rows));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).name, QStringLiteral("ORPEG"));

    CZ3950SearchDlg dlg(&VeyApp().m_mainConnection, true);
    dlg.show();
    QCOMPARE(dlg.serverCombo()->count(), 2);
    QCOMPARE(dlg.serverCombo()->currentText(), QStringLiteral("Biblioteka Narodowa"));
    QCOMPARE(dlg.criterionCombo()->itemText(2), QStringLiteral("Tytuł"));
    QVERIFY(dlg.removeBox()->isHidden());
}

// At each of the program's font sizes the query dialog shows its whole title in its title bar.
void TestZ3950Window::titleWholeAtEachFontSize_data()
{
    QTest::addColumn<int>("size");
    for (int size : {8, 10, 12})
        QTest::addRow("%d", size) << size;
}

void TestZ3950Window::titleWholeAtEachFontSize()
{
    QFETCH(int, size);
    const ProgramFont font(size);
    CZ3950SearchDlg dlg(&VeyApp().m_mainConnection, true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QStringList faults = LayoutCheck::Faults(&dlg, dlg.windowTitle());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The results' list shows each author, title, publisher and year whole in its column (it scrolls
// sideways rather than cut them).
void TestZ3950Window::resultColumnsShowTheirTexts()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    form.resize(1000, 600);
    QVERIFY(Fetch(form, 8));
    QTest::qWait(50);
    QVERIFY(!form.list()->topLevelItem(0)->text(1).isEmpty());
    QCOMPARE(LayoutCheck::Faults(&form, QStringLiteral("wyniki"), LayoutCheck::CutTexts | LayoutCheck::Captions),
             QStringList());
}

void TestZ3950Window::dialogAsksAboutABadIsbn()
{
    TestMessageBoxes boxes;
    CZ3950SearchDlg dlg(&VeyApp().m_mainConnection, false);
    dlg.fromResults = true;
    dlg.resultsEmpty = true;
    dlg.show();
    QVERIFY(!dlg.removeBox()->isHidden());
    QVERIFY(!dlg.removeBox()->isEnabled());
    dlg.textEdit()->setText(QStringLiteral("12345678"));
    boxes.queueAnswer(Vey::IDNO);
    QVERIFY(!dlg.BuildQuery());
    QCOMPARE(boxes.texts(), QStringList{"Błędny numer ISBN, czy mimo to chcesz kontynuować szukanie?"});
    boxes.queueAnswer(Vey::IDYES);
    QVERIFY(dlg.BuildQuery());
    QCOMPARE(dlg.search().nationalQuery, QStringLiteral("@attr 1=7 \"12345678\""));
    QCOMPARE(dlg.search().nationalSelected, QStringLiteral("T"));
}

Z3950Search TestZ3950Window::SearchFor(const QString& term) const
{
    Z3950Search s;
    Z3950Query::Build(Z3950Query::Title, term, QStringLiteral("Biblioteka Narodowa"), s);
    s.nationalQuery = QStringLiteral("@attr 1=4 ") + term; // yaz-ztest: a leading number is the hit count
    s.nationalHost = m_server.Host(QStringLiteral("Default"));
    return s;
}

void TestZ3950Window::noHits()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    form.ApplySearch(SearchFor(QStringLiteral("0")), 0);
    QVERIFY(done.wait(20000));
    QCOMPARE(form.statusLabel()->text(), QStringLiteral("Pobrano: 0 / 0"));
    QVERIFY(!form.saveButton()->isEnabled());
    QVERIFY(!form.takeButton()->isEnabled());
    QVERIFY(form.newButton()->isEnabled());
    QCOMPARE(boxes.count(), 0);
}

void TestZ3950Window::stopThenSaveExactlyThose()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    QSignalSpy saved(&form, &CZ39ResultForm::saveFinished);
    // So many hits that the fetch cannot end before Stop, however fast the server answers.
    form.ApplySearch(SearchFor(QStringLiteral("100000")), 0);
    QTRY_VERIFY_WITH_TIMEOUT(form.RecordCount() >= 2, 20000);
    QVERIFY(form.stopButton()->isEnabled());
    form.OnStop();
    QCOMPARE(form.statusLabel()->text(), QStringLiteral("Zatrzymuję serwis..."));
    QVERIFY(done.wait(20000));
    const int count = form.RecordCount();
    QVERIFY(count >= 2 && count < 100000);
    QCOMPARE(form.list()->topLevelItemCount(), count);
    QCOMPARE(form.countLabel()->text(), QStringLiteral("Ilość opisów: %1").arg(count));
    form.list()->setCurrentItem(form.list()->topLevelItem(0));
    QVERIFY(form.preview()->toPlainText().contains(QString(51, QLatin1Char('-'))));

    QVERIFY(form.saveButton()->isEnabled());
    form.OnSave();
    QVERIFY(saved.wait(30000));
    const int statementId = saved.at(0).at(0).toInt();
    QVERIFY(statementId > 0);
    QCOMPARE(S(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(statementId)).toInt(), count);
    QCOMPARE(S(QStringLiteral("SELECT ZST_UWAGI FROM ZESTAW WHERE ZST_ID = %1").arg(statementId)),
             QStringLiteral("Źródło: Biblioteka Narodowa; Zapytanie: Tytuł = \"100000\""));
    QVERIFY(S(QStringLiteral("SELECT ZST_NAZWA FROM ZESTAW WHERE ZST_ID = %1").arg(statementId)).startsWith("Z39.50 - "));
    // Every description has a number of its own (a fresh GUID).
    QCOMPARE(S("SELECT count(DISTINCT OPIS_NUMER) FROM OPIS WHERE OPIS_NUMER ~ '^[0-9A-F]{8}-[0-9A-F]{4}-'").toInt(), count);
    QCOMPARE(form.RecordCount(), 0);
    QCOMPARE(form.countLabel()->text(), QStringLiteral("Ilość opisów: 0"));
    QVERIFY(!form.saveButton()->isEnabled());
    QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Zapisano opisy do banku. Nazwa zestawienia: Z39.50 - ")));
}

void TestZ3950Window::closingWhileSearching()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    form.timeoutSeconds = 2;
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    Z3950Search s = SearchFor(QStringLiteral("10"));
    s.nationalHost = m_server.Host(QStringLiteral("Slow5"));
    form.ApplySearch(s, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Idle(), 5000);
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QVERIFY(boxes.anyContains(QStringLiteral("Najpierw należy zatrzymać wyszukiwanie")));
    QVERIFY(done.wait(20000));
    QVERIFY(boxes.anyContains(QStringLiteral("Upłynął czas oczekiwania na połączenie")));
    QVERIFY(form.close());
}

void TestZ3950Window::newSearchAppends()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    form.ApplySearch(SearchFor(QStringLiteral("3")), 0);
    QVERIFY(done.wait(20000));
    QCOMPARE(form.RecordCount(), 3);
    form.runQueryDialog = [this](QWidget*, bool listEmpty, Z3950Search& next) {
        [&] { QVERIFY(!listEmpty); }();
        next = SearchFor(QStringLiteral("2"));
        next.removePrevious = false;
        return true;
    };
    form.OnNew();
    QVERIFY(done.wait(20000));
    QCOMPARE(form.RecordCount(), 5);
    QCOMPARE(form.search().nationalDescription, QStringLiteral("Tytuł = \"3\", Tytuł = \"2\""));
}

void TestZ3950Window::takeHandsTheSelectedRecord()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    form.ApplySearch(SearchFor(QStringLiteral("2")), 0);
    QVERIFY(done.wait(20000));
    QCOMPARE(form.list()->headerItem()->text(3), QStringLiteral("Rok wyd."));
    QStringList taken;
    form.takeIntoEditor = [&taken](const QStringList& lines, int type) {
        taken = lines;
        QCOMPARE(type, 11);
    };
    QTreeWidgetItem* second = form.list()->topLevelItem(1);
    form.list()->setCurrentItem(second);
    QCOMPARE(second->text(1), form.Converter(1).Title());
    form.OnTake();
    QCOMPARE(taken, form.Converter(1).RecordLines());
    QVERIFY(!taken.isEmpty());
    // The edit gives its no-break spaces back as plain ones.
    const QString card = form.Converter(1).CardLines().join(QLatin1Char('\n')) + QLatin1Char('\n');
    QCOMPARE(form.preview()->toPlainText(), QString(card).replace(QChar(0xA0), QLatin1Char(' ')));
}

bool TestZ3950Window::Fetch(CZ39ResultForm& form, int count)
{
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    form.ApplySearch(SearchFor(QString::number(count)), 0);
    return done.wait(20000) && form.RecordCount() == count;
}

// The bank's server ends the save's session before its first description (a restart, a cut link):
// nothing is said to be saved, no empty statement stays, no box asks for a restart of the program, and
// the fetched records stay in the list until a save that reaches the bank.
void TestZ3950Window::saveOverADroppedBank()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    QVERIFY(Fetch(form, 4));
    QSignalSpy saved(&form, &CZ39ResultForm::saveFinished);
    auto dropTrigger = qScopeGuard([this] { (void)m_bank->exec("DROP TRIGGER end_session ON OPIS; DROP FUNCTION end_session()"); });
    QVERIFY(m_bank->exec("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$; "
                         "CREATE TRIGGER end_session BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION end_session()"));
    const int descriptions = I("SELECT count(*) FROM OPIS"), statements = I("SELECT count(*) FROM ZESTAW");
    form.OnSave();
    QVERIFY(saved.wait(30000));
    QCOMPARE(saved.at(0).at(0).toInt(), 0);
    QVERIFY2(!boxes.anyContains(QStringLiteral("Zapisano opisy")), qPrintable(boxes.texts().join(" | ")));
    QVERIFY2(!boxes.anyContains(QStringLiteral("Zamknij program")), qPrintable(boxes.texts().join(" | ")));
    QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Połączenie z serwerem banku opisów zostało przerwane")));
    QVERIFY(boxes.texts().last().contains(QStringLiteral("Nie zapisano żadnego opisu.")));
    QVERIFY(boxes.texts().last().contains(QStringLiteral("Opisy niezapisane (4) pozostały na liście.")));
    // Each with the reason.
    QVERIFY2(boxes.texts().last().endsWith(QStringLiteral("\nRekordy nr 1, 2, 3, 4: połączenie z serwerem zostało przerwane.")),
             qPrintable(boxes.texts().last()));
    QCOMPARE(form.RecordCount(), 4);
    QCOMPARE(form.list()->topLevelItemCount(), 4);
    QVERIFY(form.saveButton()->isEnabled());
    QCOMPARE(I("SELECT count(*) FROM OPIS"), descriptions);
    QCOMPARE(I("SELECT count(*) FROM ZESTAW"), statements);

    // With the bank back the same records are saved once, without a restart.
    dropTrigger.dismiss();
    QVERIFY(m_bank->exec("DROP TRIGGER end_session ON OPIS; DROP FUNCTION end_session()"));
    boxes.clear();
    form.OnSave();
    QVERIFY(saved.wait(30000));
    const int statementId = saved.at(1).at(0).toInt();
    QCOMPARE(I(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(statementId)), 4);
    QCOMPARE(I("SELECT count(*) FROM OPIS"), descriptions + 4);
    QCOMPARE(form.RecordCount(), 0);
    QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Zapisano opisy do banku. Nazwa zestawienia: Z39.50 - ")));
}

// The link to the bank lost in the middle of a save: the descriptions saved are named, and the records
// not saved stay in the list in their order.
void TestZ3950Window::aLinkLostMidSaveKeepsTheRest()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    QVERIFY(Fetch(form, 4));
    const QStringList last{form.Converter(2).RecordLines().join('\n'), form.Converter(3).RecordLines().join('\n')};
    QSignalSpy saved(&form, &CZ39ResultForm::saveFinished);
    CSQLConnection& bank = VeyApp().m_bankConnection;
    auto reopen = qScopeGuard([this, &bank] {
        bank.Close();
        (void)bank.Open();
        (void)m_bank->exec("DROP TRIGGER end_session ON OPIS; DROP FUNCTION end_session()");
    });
    // The server ends the session when the third description comes.
    const int before = I("SELECT count(*) FROM OPIS");
    QVERIFY(m_bank->exec(QStringLiteral("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                        "IF (SELECT count(*) FROM OPIS) >= %1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
                                        "RETURN NEW; END $$; "
                                        "CREATE TRIGGER end_session BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION end_session()")
                             .arg(before + 2)));
    form.OnSave();
    QVERIFY(saved.wait(30000));
    const int statementId = saved.at(0).at(0).toInt();
    QVERIFY(statementId > 0);
    QCOMPARE(I(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(statementId)), 2);
    QVERIFY2(!boxes.anyContains(QStringLiteral("Zapisano opisy")), qPrintable(boxes.texts().join(" | ")));
    QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Połączenie z serwerem banku opisów zostało przerwane")));
    QVERIFY(boxes.texts().last().contains(QStringLiteral("Zapisano opisów: 2 (nazwa zestawienia: Z39.50 - ")));
    QVERIFY(boxes.texts().last().contains(QStringLiteral("Opisy niezapisane (2) pozostały na liście.")));
    QCOMPARE(form.RecordCount(), 2);
    QCOMPARE(form.list()->topLevelItemCount(), 2);
    QCOMPARE(form.countLabel()->text(), QStringLiteral("Ilość opisów: 2"));
    QCOMPARE(form.Converter(0).RecordLines().join('\n'), last.at(0));
    QCOMPARE(form.Converter(1).RecordLines().join('\n'), last.at(1));
    QVERIFY(form.saveButton()->isEnabled());
}

// Another workstation deletes the save's statement while the save runs (its first description saved):
// the descriptions after it are not kept without their statement. They stay in the list, named with the
// server's words, and the closing box counts only the one saved.
void TestZ3950Window::statementDeletedMeanwhile()
{
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    QVERIFY(Fetch(form, 3));
    QSignalSpy saved(&form, &CZ39ResultForm::saveFinished);
    const int before = I("SELECT count(*) FROM OPIS");
    ImportFaults::StatementDeletedMeanwhile deleting(*m_bank, before);
    QVERIFY(deleting.ok());
    form.OnSave();
    const int statementId = deleting.Delete();
    QVERIFY(saved.wait(30000));
    QVERIFY(statementId > 0);
    QCOMPARE(I("SELECT count(*) FROM OPIS"), before + 1);
    QCOMPARE(I(QStringLiteral("SELECT count(*) FROM ZESTAW WHERE ZST_ID = %1").arg(statementId)), 0);
    const QString told = boxes.texts().isEmpty() ? QString() : boxes.texts().last();
    QVERIFY2(told.startsWith(QStringLiteral("Nie wszystkie opisy zostały zapisane do banku.\nZapisano opisów: 1 (nazwa zestawienia: Z39.50 - ")),
             qPrintable(boxes.texts().join(" | ")));
    QVERIFY2(told.contains(QStringLiteral("Opisy niezapisane (2) pozostały na liście.\nRekordy nr 2, 3: serwer banku nie przyjął opisu (")),
             qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("fk_wyst_zst_zestaw")), qPrintable(told));
    QCOMPARE(form.RecordCount(), 2);
    QVERIFY(form.saveButton()->isEnabled());
}

void TestZ3950Window::lostCommitAnswer_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("stored, its answer lost") << true;
    QTest::newRow("lost before the server got it") << false;
}

// The link to the bank dies at the COMMIT of the first description: after it the save connects again
// and asks the bank whether that description was stored; it is counted as what it was, the save goes
// on, and saving what stays in the list stores each record once.
void TestZ3950Window::lostCommitAnswer()
{
    QFETCH(bool, stored);
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    QVERIFY(Fetch(form, 3));
    QSignalSpy saved(&form, &CZ39ResultForm::saveFinished);
    CommitCut cut(stored ? CommitCut::AfterCommit : CommitCut::BeforeCommit);
    QVERIFY(cut.ok());
    CSQLConnection& bank = VeyApp().m_bankConnection;
    const QString direct = bank.m_dsn;
    auto restore = qScopeGuard([&bank, direct] {
        bank.Close();
        bank.SetDSN(direct);
        (void)bank.Open();
    });
    bank.Close();
    bank.SetDSN(cut.ConnectionString(m_bank->name()));
    QVERIFY(bank.Open());
    const int before = I("SELECT count(*) FROM OPIS");
    cut.Arm();
    form.OnSave();
    QVERIFY(saved.wait(30000));
    QVERIFY(cut.HasCut());
    QVERIFY2(!boxes.anyContains(QStringLiteral("Zamknij program")), qPrintable(boxes.texts().join(" | ")));
    const int statementId = saved.at(0).at(0).toInt();
    QVERIFY2(I("SELECT count(*) FROM OPIS") == before + (stored ? 3 : 2), qPrintable(boxes.texts().join(" | ")));
    QCOMPARE(I(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(statementId)), stored ? 3 : 2);
    QCOMPARE(form.RecordCount(), stored ? 0 : 1);
    if (stored) {
        QVERIFY2(boxes.texts() == QStringList{boxes.texts().last()}, qPrintable(boxes.texts().join(" | ")));
        QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Zapisano opisy do banku. Nazwa zestawienia: Z39.50 - ")));
        QVERIFY(!form.saveButton()->isEnabled());
        return;
    }
    QVERIFY(boxes.anyContains(QStringLiteral("Import.Zapisz: Błąd zatwierdzenia zapisu - nie zapisano opisów: 1.")));
    QVERIFY(boxes.texts().last().contains(QStringLiteral("Zapisano opisów: 2 (nazwa zestawienia: Z39.50 - ")));
    QVERIFY(boxes.texts().last().contains(QStringLiteral("Opisy niezapisane (1) pozostały na liście.")));
    form.OnSave();
    QVERIFY(saved.wait(30000));
    QCOMPARE(I("SELECT count(*) FROM OPIS"), before + 3);
    QCOMPARE(form.RecordCount(), 0);
}

// Two results windows save at once (the program opens one per search): each save has its own session
// and transaction, nothing fails, and what each window says it saved is what its statement holds.
void TestZ3950Window::twoWindowsSaveAtOnce()
{
    TestMessageBoxes boxes;
    CZ39ResultForm first, second;
    QVERIFY(Fetch(first, 30));
    QVERIFY(Fetch(second, 30));
    QSignalSpy savedFirst(&first, &CZ39ResultForm::saveFinished), savedSecond(&second, &CZ39ResultForm::saveFinished);
    // Each description takes a while, so that the two saves surely run side by side.
    auto dropTrigger = qScopeGuard([this] { (void)m_bank->exec("DROP TRIGGER slow_down ON OPIS; DROP FUNCTION slow_down()"); });
    QVERIFY(m_bank->exec("CREATE FUNCTION slow_down() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(0.01); "
                         "RETURN NEW; END $$; CREATE TRIGGER slow_down BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION slow_down()"));
    const int before = I("SELECT count(*) FROM OPIS");
    first.OnSave();
    second.OnSave();
    QVERIFY(savedFirst.wait(60000) || savedFirst.count() == 1);
    QVERIFY(savedSecond.count() == 1 || savedSecond.wait(60000));
    QCOMPARE(boxes.count(), 2);
    for (const QString& text : boxes.texts())
        QVERIFY2(text.startsWith(QStringLiteral("Zapisano opisy do banku. Nazwa zestawienia: Z39.50 - ")), qPrintable(text));
    QCOMPARE(first.RecordCount(), 0);
    QCOMPARE(second.RecordCount(), 0);
    for (const QSignalSpy* spy : {&savedFirst, &savedSecond})
        QCOMPARE(I(QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(spy->at(0).at(0).toInt())), 30);
    QCOMPARE(I("SELECT count(*) FROM OPIS"), before + 60);
}

void TestZ3950Window::saveWaitsForTheNewSearch_data()
{
    QTest::addColumn<bool>("removePrevious");
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("after"); // records in the list when the new search has ended
    QTest::newRow("appending") << false << "2" << 5;
    QTest::newRow("list emptied, nothing found") << true << "0" << 0;
}

// "Nowe" leaves "Zapisz" off until the new search has ended: no save drops what the search fetches,
// and an emptied list makes no empty statement.
void TestZ3950Window::saveWaitsForTheNewSearch()
{
    QFETCH(bool, removePrevious);
    QFETCH(QString, next);
    QFETCH(int, after);
    TestMessageBoxes boxes;
    CZ39ResultForm form;
    QVERIFY(Fetch(form, 3));
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    QSignalSpy saved(&form, &CZ39ResultForm::saveFinished);
    form.runQueryDialog = [&](QWidget*, bool, Z3950Search& search) {
        search = SearchFor(next);
        search.removePrevious = removePrevious;
        return true;
    };
    const int statements = I("SELECT count(*) FROM ZESTAW");
    form.OnNew();
    QVERIFY(!form.saveButton()->isEnabled());
    form.OnSave();
    QVERIFY(done.wait(20000));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(form.RecordCount(), after);
    QCOMPARE(form.saveButton()->isEnabled(), after > 0);
    form.OnSave();
    if (after > 0)
        QVERIFY(saved.wait(30000));
    QCOMPARE(saved.count(), after > 0 ? 1 : 0);
    QCOMPARE(form.RecordCount(), 0);
    QCOMPARE(I("SELECT count(*) FROM ZESTAW"), statements + (after > 0 ? 1 : 0));
    QVERIFY(!boxes.anyContains(QStringLiteral("Nazwa zestawienia: \n")));
    QCOMPARE(boxes.anyContains(QStringLiteral("Zapisano opisy do banku")), after > 0);
}

// Records that come damaged (a directory length that is wrong) stay in the list with what they hold, the
// end of the search names them, and their titles reach the bank. Their leader/09 says UTF-8 but their
// bytes are no UTF-8: DOS 852 reads them (0xFF is its no-break space), and they are named for it.
void TestZ3950Window::damagedRecordsAreKeptAndNamed()
{
    TestMessageBoxes boxes;
    Z3950TestProxy proxy;
    QVERIFY(proxy.Start(m_server.port));
    // yaz-ztest's first two records (the third stays sound).
    proxy.Damage("00366nam  22001698a", "00366nam a22001698a");
    proxy.Damage("How to program", "How\xFFto program");
    proxy.Damage("100001700100245003000117", "100009900100245003000117");
    CZ39ResultForm form;
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    QSignalSpy saved(&form, &CZ39ResultForm::saveFinished);
    Z3950Search s = SearchFor(QStringLiteral("3"));
    s.nationalHost = proxy.Host(QStringLiteral("Default"));
    form.ApplySearch(s, 0);
    QVERIFY(done.wait(20000));
    QCOMPARE(form.RecordCount(), 3);
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(form.Converter(r).Title(), QStringLiteral("How\u00A0to program a computer"));
        QCOMPARE(form.Converter(r).FirstName(), QStringLiteral("Jack Collins"));
    }
    QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("Niektóre pobrane rekordy są uszkodzone: odczytano z nich to, co dało się "
                                                        "odczytać (bajty, które nie są znakami UTF-8, jako \"?\"). Sprawdź te opisy "
                                                        "(rekordów: 2).\nRekordy nr: 1, 2."),
                                         // Every record with letters outside ASCII was read so: said once for the search.
                                         QStringLiteral("Wszystkie rekordy zapisano w stronie kodowej DOS 852, choć etykiety wskazują "
                                                        "UTF-8; odczytano je jako DOS 852. Sprawdź te opisy.")}));
    form.OnSave();
    QVERIFY(saved.wait(30000));
    const int statementId = saved.at(0).at(0).toInt();
    QCOMPARE(I(QStringLiteral("SELECT count(*) FROM OPIS JOIN WYST_ZST ON WST_OPIS_ID = OPIS_ID WHERE WST_ZST_ID = %1 "
                              "AND OPIS_TYTUL LIKE 'How\u00A0to program a computer%'")
                   .arg(statementId)),
             2);
}

// Records whose fields cannot be read apart (a field's terminator lost where the directory gives another
// length) come named and empty: the save keeps them out, counts them in its message, and they stay in
// the list; the sound record is saved. A record of the MARC syntax is checked also when its leader's
// length is damaged too (no digits where the length stands).
void TestZ3950Window::unreadableRecordsAreNotSaved_data()
{
    QTest::addColumn<bool>("leader");
    QTest::newRow("fields") << false;
    QTest::newRow("fields and the leader's length") << true;
}

void TestZ3950Window::unreadableRecordsAreNotSaved()
{
    QFETCH(bool, leader);
    TestMessageBoxes boxes;
    Z3950TestProxy proxy;
    QVERIFY(proxy.Start(m_server.port));
    proxy.Damage("Collins\x1e", "Collins ");
    proxy.Damage("100001700100245003000117", "100009900100245003000117");
    if (leader)
        proxy.Damage("00366nam  22001698a", "0036 nam  22001698a");
    CZ39ResultForm form;
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    QSignalSpy saved(&form, &CZ39ResultForm::saveFinished);
    Z3950Search s = SearchFor(QStringLiteral("3"));
    s.nationalHost = proxy.Host(QStringLiteral("Default"));
    form.ApplySearch(s, 0);
    QVERIFY(done.wait(20000));
    QCOMPARE(form.RecordCount(), 3);
    QVERIFY(boxes.texts().last().endsWith(QStringLiteral("(rekordów: 2).\nRekordy nr: 1, 2.")));
    const int before = I("SELECT count(*) FROM OPIS");
    boxes.clear();
    form.OnSave();
    QVERIFY(saved.wait(30000));
    QCOMPARE(I("SELECT count(*) FROM OPIS"), before + 1);
    QCOMPARE(I("SELECT count(*) FROM OPIS WHERE OPIS_TYTUL = '' OR OPIS_TYTUL IS NULL"), 0);
    QVERIFY2(boxes.texts().last().contains(QStringLiteral("Zapisano opisów: 1 (nazwa zestawienia: Z39.50 - ")), qPrintable(boxes.texts().join(" | ")));
    QVERIFY(boxes.texts().last().contains(QStringLiteral("Rekordów, których nie udało się odczytać, nie zapisano (rekordów: 2).\nRekordy nr: 1, 2.")));
    QCOMPARE(form.RecordCount(), 2);
}

// Records that two pages read validly ("Brušw" of ISO-8859-2, "Bruąw" in Windows 1250, a name that no word list
// holds, so that the words do not decide) are named with both;
// the page the user chooses in the window reads the last search again in it, the records it fetched
// replaced.
void TestZ3950Window::pageChosenReadsTheSearchAgain()
{
    TestMessageBoxes boxes;
    Z3950TestProxy proxy;
    QVERIFY(proxy.Start(m_server.port));
    const QByteArray hasek = CodePageCases::Run("iconv", {"-f", "UTF-8", "-t", "ISO-8859-2"}, QByteArray("Brušw,"));
    QCOMPARE(hasek.size(), 6);
    proxy.Damage("How to", hasek);
    CZ39ResultForm form;
    form.show();
    QSignalSpy done(&form, &CZ39ResultForm::searchFinished);
    Z3950Search s = SearchFor(QStringLiteral("3"));
    s.nationalHost = proxy.Host(QStringLiteral("Default"));
    form.ApplySearch(s, 0);
    QVERIFY(done.wait(20000));
    QCOMPARE(form.RecordCount(), 3);
    const QString guessed = QString::fromUtf8(CodePageCases::Run("iconv", {"-f", "CP1250", "-t", "UTF-8"}, hasek)) + " program a computer";
    QCOMPARE(form.Converter(0).Title(), guessed);
    QCOMPARE(form.Converter(1).Title(), guessed);
    const QString chosen = QString::fromUtf8(CodePageCases::Run("iconv", {"-f", "ISO-8859-2", "-t", "UTF-8"}, hasek)) + " program a computer";
    // Each record named with its title in each reading.
    const QString named = QStringLiteral("Windows 1250 „%1” (możliwy też odczyt: ISO-8859-2 „%2”)").arg(guessed, chosen);
    QCOMPARE(boxes.texts(), QStringList{"Bajty niektórych rekordów można odczytać w więcej niż jednej stronie kodowej; odczytano je "
                                        "tak, jak podano. Sprawdź litery w tych opisach.\nRekordy nr: 1 – " + named + "; 2 – " + named + "."});
    boxes.clear();
    QCOMPARE(form.pageBox()->currentText(), QStringLiteral("rozpoznaj z rekordów"));
    form.pageBox()->SetPage(ImportCodePage::Iso88592);
    form.OnPageChosen();
    QVERIFY(done.wait(20000));
    QCOMPARE(form.RecordCount(), 3);
    // yaz-ztest's first two records hold the title; the third is of ASCII alone.
    for (int r = 0; r < 2; ++r)
        QCOMPARE(form.Converter(r).Title(), chosen);
    // Read in the page the librarian chose, under a blank leader/09 as such servers leave it: nothing to check.
    QCOMPARE(boxes.texts(), QStringList());
}

QTEST_MAIN(TestZ3950Window)
#include "tst_z3950_window.moc"
