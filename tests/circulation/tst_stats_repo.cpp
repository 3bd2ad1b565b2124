// The statistics in the readers repository: the export of this library's synthetic and quantity tables
// (what it really wrote) and the global statistics over all institutions, against a real repository.
#include "StatsFixture.h"
#include "circulation/CGlobalStatsDlg.h"
#include "circulation/CStatsData.h"
#include "circulation/CStatsDlg.h"
#include "circulation/CStatsExport.h"
#include "circulation/CStatsTables.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYPrinter.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYStatGrid.h"

#include <QDateEdit>
#include <QPushButton>

namespace {
// Joins one grid row into a single string, so a test can compare a whole line at once. GetText
// takes the column first and the row second. Empty cells still leave their separators, as in
// "|Nauczyciele||||||".
QString Row(const CVEYStatGrid& g, int r)
{
    QStringList cells;
    for (int c = 0; c < g.GetColCount(); ++c)
        cells.append(g.GetText(c, r));
    return cells.join(QLatin1Char('|'));
}
} // namespace

// Qt Test runs each private slot as a test of its own, except init, cleanup and the _data slot,
// which it calls around them. Every test therefore starts with a new library year and a new
// repository, and must register its own institutions through school().
class TestStatsRepo : public QObject {
    Q_OBJECT
    StatsFixture f;
    // Held by pointer so that init can build a repository for each test and cleanup can release it
    // at a chosen moment, after the connection to it is closed.
    std::unique_ptr<TestDb::Fresh> repo;

    // An institution with its twelve month rows and its three quantity rows.
    int school(const QString& name, int id)
    {
        // The two-argument arg() fills both places in one pass, so a percent sign in the name is
        // not taken for a placeholder.
        repo->exec(QStringLiteral("INSERT INTO uSzkola (id, nazwa) VALUES (%1, '%2')").arg(QString::number(id), name));
        // Only the keys are given here. The figures start from the column defaults, which the
        // tests read back as 0.
        repo->exec(QStringLiteral("INSERT INTO uStatSyntetyk (idSzkola, miesiac) SELECT %1, m FROM generate_series(1, 12) m").arg(id));
        repo->exec(QStringLiteral("INSERT INTO uStatIlosc (idSzkola, typ) VALUES (%1, 1), (%1, 2), (%1, 3)").arg(id));
        return id;
    }

private slots:
    // Runs before every test and every data row. The application's connection is closed before it
    // is pointed at the new repository and opened again, since the exports and dialogs under test
    // work through that shared connection.
    void init()
    {
        QVERIFY(f.setUpYear());
        repo = std::make_unique<TestDb::Fresh>(TestDb::Kind::Repository);
        QVERIFY(repo->ok());
        VeyApp().m_repositoryConnection.Close();
        VeyApp().m_repositoryConnection.SetDSN(repo->connectionString());
        QVERIFY(VeyApp().m_repositoryConnection.Open());
        VeyApp().m_repositoryFlag = 1;
    }

    // Runs after failed tests too. The application object and the dialog's static hook outlive a
    // test, so they are put back here. The connection is closed before the repository it points to
    // is released.
    void cleanup()
    {
        CStatsDlg::RepositoryPresent() = [] { return false; };
        VeyApp().m_repositoryConnection.Close();
        VeyApp().m_repositoryFlag = 0;
        repo.reset();
        f.tearDown();
    }

    void exportsTheSyntheticYear()
    {
        const int id = school("Szkoła A", 7);
        // The second institution is there to prove that the export writes only to the given id;
        // the sum over its rows must still be 0 at the end.
        school("Szkoła B", 3);
        CStatsData d;
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        QVERIFY(t.BuildSynthetic());
        QList<int> steps;
        // The callback is called once for each month row, which is what the twelve collected steps
        // show.
        const StatsExportResult r = ExportSyntheticStatistics(grid, &VeyApp().m_repositoryConnection, id,
                                                              [&steps](int row) { steps.append(row); });
        QCOMPARE(r.written, 12);
        QCOMPARE(r.expected, 12);
        QCOMPARE(steps.size(), 12);
        QCOMPARE(ExportOutcomeText(r, true), QStringLiteral("Statystyka syntetyczna wyeksportowana!"));
        // Visits go into wypoz and loans into odwiedziny, as the global statistics read them.
        QCOMPARE(repo->scalar("SELECT wypoz || '/' || odwiedziny || '/' || srdzienna || '/' || odwczytelnia || '/' || wypczas "
                              "FROM uStatSyntetyk WHERE idSzkola=7 AND miesiac=9"),
                 QStringLiteral("3/4/2.00/5/0"));
        QCOMPARE(repo->scalar("SELECT wypczas FROM uStatSyntetyk WHERE idSzkola=7 AND miesiac=10"), QStringLiteral("1"));
        QCOMPARE(repo->scalar("SELECT SUM(odwiedziny) FROM uStatSyntetyk WHERE idSzkola=3"), QStringLiteral("0"));
    }

    // Each row gives an SQL statement to run first, the institution to export for and the number
    // of rows that can still be written. In the first, 12 months less the deleted May and less the
    // row relabelled in the test leave 10.
    void reportsWhatItReallyWrote_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("schoolId");
        QTest::addColumn<int>("written");
        QTest::newRow("a month row missing") << "DELETE FROM uStatSyntetyk WHERE miesiac=5" << 7 << 10;
        QTest::newRow("school not registered") << "" << 99 << 0;
    }

    void reportsWhatItReallyWrote()
    {
        QFETCH(QString, damage);
        QFETCH(int, schoolId);
        QFETCH(int, written);
        school("Szkoła A", 7);
        // An empty statement means the repository stays as school() filled it.
        if (!damage.isEmpty())
            QVERIFY(repo->exec(damage));
        CStatsData d;
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        QVERIFY(t.BuildSynthetic());
        // A label that is no month exports as month 0, which matches no row.
        grid.Set(0, 12, QStringLiteral("XIII"));
        const StatsExportResult r = ExportSyntheticStatistics(grid, &VeyApp().m_repositoryConnection, schoolId);
        QCOMPARE(r.written, written);
        // The expected count comes from the exported table, so it stays 12 even when the
        // institution has no rows at all.
        QCOMPARE(r.expected, 12);
        QCOMPARE(ExportOutcomeText(r, true),
                 QStringLiteral("Statystyka syntetyczna nie została wyeksportowana w całości: zapisano %1 z 12 wierszy "
                                "repozytorium.").arg(written));
    }

    void dialogExportsTheQuantities()
    {
        school("Szkoła A", 5);
        f.settings.m_nRepoSchoolId = 5;
        CStatsDlg::RepositoryPresent() = [] { return true; };
        // Reuses the connection opened in init instead of making another. The hooks are set before
        // the dialog is created.
        CStatsDlg::ConnectRepository() = [] { return VeyApp().m_repositoryConnection.IsConnected(); };
        CStatsDlg dlg(nullptr);
        dlg.SelectKind(CStatsDlg::QuantityRepo);
        // The export stays disabled until OnOK has built the table.
        QVERIFY(!dlg.m_exportRepo->isEnabled());
        QVERIFY(!dlg.m_dates[0]->isEnabled());
        TestMessageBoxes boxes;
        dlg.OnOK();
        QCOMPARE(dlg.m_repoMode, 2);
        QVERIFY(dlg.m_exportRepo->isEnabled());
        QCOMPARE(Row(*dlg.Grid(), dlg.Grid()->GetRowCount() - 1), QStringLiteral("Razem|4|2|5|8"));
        boxes.clear();
        dlg.OnExportToRepository();
        QCOMPARE(boxes.texts(), QStringList{"Statystyka ilościowa wyeksportowana!"});
        // Types 1 and 2 add up to type 3, and the averages are loans per reader: 1/3 gives 0.33,
        // 7/4 gives 1.75 and, in the total, 8/5 gives 1.60.
        QCOMPARE(repo->scalar("SELECT string_agg(typ || ':' || iloscObecnie || ',' || wypozObecnie || ',' || czytelWRoku || ',' "
                              "|| wypoWRoku || ',' || sredniaWypoz || ',' || sredniaWypozWRoku, ' ' ORDER BY typ) "
                              "FROM uStatIlosc WHERE idSzkola=5"),
                 QStringLiteral("1:3,1,4,7,0.33,1.75 2:1,1,1,1,1.00,1.00 3:4,2,5,8,0.50,1.60"));
        // A school whose rows are gone is told so, not congratulated.
        QVERIFY(repo->exec("DELETE FROM uStatIlosc WHERE typ=2"));
        // The list of messages is compared as a whole, so the earlier ones must be dropped first.
        boxes.clear();
        dlg.OnExportToRepository();
        QCOMPARE(boxes.texts(), QStringList{"Statystyka ilościowa nie została wyeksportowana w całości: zapisano 2 z 3 "
                                            "wierszy repozytorium."});
        // Without a connection nothing is written and the librarian hears of it.
        CStatsDlg::ConnectRepository() = [] { return false; };
        boxes.clear();
        dlg.OnExportToRepository();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.anyContains("nie została wyeksportowana"));
    }

    // The only reader of class 3c is no longer active: the loans of his class in the year are exported
    // with the pupils' and in the total.
    void exportsTheLoansOfAnInactiveClass()
    {
        school("Szkoła A", 5);
        f.settings.m_nRepoSchoolId = 5;
        QVERIFY(f.inactivePupil() > 0);
        CStatsDlg::RepositoryPresent() = [] { return true; };
        CStatsDlg::ConnectRepository() = [] { return VeyApp().m_repositoryConnection.IsConnected(); };
        CStatsDlg dlg(nullptr);
        dlg.SelectKind(CStatsDlg::QuantityRepo);
        TestMessageBoxes boxes;
        dlg.OnOK();
        dlg.OnExportToRepository();
        QCOMPARE(boxes.texts(), QStringList{"Statystyka ilościowa wyeksportowana!"});
        // Against the figures of dialogExportsTheQuantities, one more reader and two more loans:
        // pupils go from 4,7 to 5,9 and the total from 5,8 to 6,10, while type 2 stays at 1,1.
        QCOMPARE(repo->scalar("SELECT string_agg(typ || ':' || czytelWRoku || ',' || wypoWRoku, ' ' ORDER BY typ) "
                              "FROM uStatIlosc WHERE idSzkola=5"),
                 QStringLiteral("1:5,9 2:1,1 3:6,10"));
    }

    void globalSyntheticByInstitution()
    {
        // Registered in another order than their ids.
        school("Zespół Szkół", 2);
        school("Akademia", 9);
        school("Liceum", 4);
        // The figures depend on id and month, so a row in the wrong place shows. For October, id 2
        // gives 2*10+10 = 30.
        repo->exec("UPDATE uStatSyntetyk SET wypoz=idSzkola*10+miesiac, odwiedziny=idSzkola, srdzienna=miesiac, "
                   "odwczytelnia=1, wypczas=2");
        CGlobalStatsDlg dlg(nullptr, &VeyApp().m_repositoryConnection);
        int schools = 0;
        QVERIFY(dlg.CountSchools(schools));
        QCOMPARE(schools, 3);
        dlg.m_rangeList->setCurrentIndex(1); // October
        dlg.OnOK();
        // The reference is kept across the second OnOK, so the dialog must refill the same grid
        // rather than replace it.
        const CVEYStatGrid& g = *dlg.Grid();
        QCOMPARE(g.m_Title, QStringLiteral("Statystyka syntetyczna"));
        QCOMPARE(g.GetRowCount(), 5);
        QCOMPARE(Row(g, 1), QStringLiteral("Zespół Szkół|30|2|10,00|1|2"));
        QCOMPARE(Row(g, 2), QStringLiteral("Liceum|50|4|10,00|1|2"));
        QCOMPARE(Row(g, 3), QStringLiteral("Akademia|100|9|10,00|1|2"));
        // The daily averages are not added up; the total has dashes there. The rest are sums:
        // 30+50+100 = 180.
        QCOMPARE(Row(g, 4), QStringLiteral("Razem|180|15|- - - - -|3|6"));
        dlg.m_rangeList->setCurrentIndex(12); // the year
        dlg.OnOK();
        QCOMPARE(g.m_Title, QStringLiteral("Statystyka syntetyczna roczna"));
        QCOMPARE(g.GetText(3, 0), QStringLiteral("Średnia roczna"));
        // Twelve months of id*10+m: 120*id + 78; the average of 1..12 is 6.50.
        QCOMPARE(Row(g, 1), QStringLiteral("Zespół Szkół|318|24|6,50|12|24"));
        // 318+558+1158 = 2034.
        QCOMPARE(Row(g, 4), QStringLiteral("Razem|2034|180|- - - - -|36|72"));
    }

    void globalQuantitiesByInstitution()
    {
        school("Zespół Szkół", 8);
        school("Akademia", 3);
        repo->exec("UPDATE uStatIlosc SET iloscObecnie=idSzkola*100+typ, wypozObecnie=typ, czytelWRoku=idSzkola, wypoWRoku=10*typ, "
                   "sredniaWypoz=0.5, sredniaWypozWRoku=1.25");
        // The first institution lost its teachers' row: its other lines stay where they belong.
        repo->exec("DELETE FROM uStatIlosc WHERE idSzkola=3 AND typ=2");
        CGlobalStatsDlg dlg(nullptr, &VeyApp().m_repositoryConnection);
        dlg.m_kindList->setCurrentIndex(1);
        // The dialog is never shown, so isVisible() would be false in any case; isVisibleTo()
        // tells whether the list itself was hidden.
        QVERIFY(!dlg.m_rangeList->isVisibleTo(&dlg));
        dlg.OnOK();
        const CVEYStatGrid& g = *dlg.Grid();
        QCOMPARE(g.m_Title, QStringLiteral("Ilościowa roczna"));
        // One heading row, three lines for each of the two institutions and the closing total. An
        // institution keeps its three lines even when a row is missing.
        QCOMPARE(g.GetRowCount(), 8);
        QStringList rows;
        for (int r = 1; r < g.GetRowCount(); ++r)
            rows.append(Row(g, r));
        // The closing line adds the institutions' own totals, 303+803 = 1106, and works out its
        // averages from the sums: 6/1106 gives 0,01 and 60/11 gives 5,45. The lines above show the
        // averages as stored.
        QCOMPARE(rows, (QStringList{"Akademia|Uczniowie|301|1|3|10|0,50|1,25", "|Nauczyciele||||||",
                                    "|Razem|303|3|3|30|0,50|1,25", "Zespół Szkół|Uczniowie|801|1|8|10|0,50|1,25",
                                    "|Nauczyciele|802|2|8|20|0,50|1,25", "|Razem|803|3|8|30|0,50|1,25",
                                    "Razem w placówkach|- - - - -|1106|6|11|60|0,01|5,45"}));
    }

    void globalPrintout()
    {
        school("Akademia", 1);
        CVEYPrinter printer;
        CGlobalStatsDlg dlg(&printer, &VeyApp().m_repositoryConnection);
        // The table must be filled before the printout is prepared from it.
        dlg.OnOK();
        dlg.PreparePrintout();
        QStringList texts;
        for (int i = 0; i < printer.GetItemCount(); ++i)
            texts.append(printer.GetItem(i)->m_Text);
        QVERIFY(texts.contains(QStringLiteral("Śred.dzienna")));
        QVERIFY(texts.contains(QStringLiteral("Akademia")));
        QVERIFY(texts.contains(QStringLiteral("Razem")));
        // The averages print as the library's own statistics print them.
        QVERIFY2(texts.contains(QStringLiteral("0,00")) && !texts.contains(QStringLiteral("0.00")), qPrintable(texts.join('|')));
        QCOMPARE(printer.m_Header.m_Text, QStringLiteral("Statystyka syntetyczna"));
    }
};

QTEST_MAIN(TestStatsRepo)
#include "tst_stats_repo.moc"
