// The catalogue window's heading counts of an index shown for every kind: read through the partial
// index the schema keeps for that filter, and equal to the count of the table's rows that meet it,
// also after rows come, change and go.
#include "BrowseTestCase.h"

#include "browse/KatalogQueries.h"
#include "db/SqlStatement.h"

using namespace KatalogIndex;

// Fills the five heading tables with rows on both sides of the filter from BuildHeadingFilter,
// then counts them per index in two ways: with whole-table reads discouraged and with index reads
// discouraged. Both counts must agree with a number worked out by hand, and EXPLAIN must name the
// partial index. The planner settings belong to the Main() connection that the queries share, so
// they are reset after each use. A second round changes rows and counts again.
class TestKatalogCounts : public BrowseTestCase {
    Q_OBJECT

    bool NeedsBank() const override { return false; }

    // The count of the index's headings shown for every kind, with the partial index (whole-table reads
    // kept off) or without any index.
    QString Count(int index, bool throughIndex)
    {
        // These settings only steer the planner by cost and never change a result, so a difference
        // between the two counts would point at the index.
        const QString settings = throughIndex ? QStringLiteral("SET enable_seqscan = off; SET enable_indexonlyscan = on")
                                              : QStringLiteral("SET enable_seqscan = on; SET enable_indexonlyscan = off; "
                                                               "SET enable_indexscan = off; SET enable_bitmapscan = off");
        if (!Sql::Exec(Main(), settings))
            return QStringLiteral("settings failed");
        // The result is held in ok so that the settings are reset even when the query fails.
        QString count;
        const bool ok = Sql::Scalar(Main(), QStringLiteral("SELECT count(*) FROM ") + Headings(index).table + QStringLiteral(" WHERE (")
                                                + BuildHeadingFilter(kAllKinds, index) + QLatin1Char(')'),
                                    count);
        (void)Sql::Exec(Main(), QStringLiteral("RESET enable_seqscan; RESET enable_indexonlyscan; RESET enable_indexscan; RESET enable_bitmapscan"));
        // A failure comes back as text, which can never equal an expected number and shows up in
        // the QCOMPARE output.
        return ok ? count : QStringLiteral("query failed");
    }

private slots:
    void countsOfEveryKindComeFromTheIndex()
    {
        // In HASLA_OS rows 1 and 2 count, the latter with a small 't'. Row 3 has 'F', row 4 has no
        // 1 after the first character, row 5 is one character short and row 6 is NULL. In
        // KAT_TYTUL '200000001' fails on its first character, while '1000000x1' in KAT_UKD still
        // counts.
        QVERIFY(m_db->exec(
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_TEKST, HOS_TYP_DOK) VALUES "
            " (1, 1, 'T', 'Prus', '100000001'), (2, 2, 't', 'Orzeszkowa', '110000000'), (3, 3, 'F', 'Sienkiewicz', '100000001'),"
            " (4, 4, 'T', 'Reymont', '100000000'), (5, 5, 'T', 'Żeromski', '10000001'), (6, 6, 'T', 'Kraszewski', NULL);"
            "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST, KTYT_TYP_DOK) VALUES (1, 'Lalka', '100000001'), (2, 'Potop', '100000010'),"
            " (3, 'Chłopi', '100000000'), (4, 'Dziady', '200000001'), (5, 'Quo vadis', NULL);"
            "INSERT INTO SERIA (SER_ID, SER_TEKST, SER_TYP_DOK) VALUES (1, 'Lektury', '101000000'), (2, 'Klasyka', '100000000');"
            "INSERT INTO KAT_UKD (KUKD_ID, KUKD_TEKST, KUKD_TYP_DOK) VALUES (1, '821', '100000001'), (2, '94', '1000000x1');"
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST, SKL_TYP_DOK) VALUES (1, 1, 'T', 'Historia', '100000001'),"
            " (2, 1, 'F', 'Dzieje', '100000001'), (3, 3, 'T', 'Poezja', '100000000');"
            "ANALYZE"));
        // Both lists are read by index number, so their order must follow that of Headings, and a
        // new index needs an entry in each.
        const QStringList partialIndexes{"ix_hos_katalog", "ix_ktyt_katalog", "ix_ser_katalog", "ix_kukd_katalog", "ix_skl_katalog"};
        const QStringList expected{"2", "2", "1", "2", "1"};
        for (int index = 0; index < kIndexCount; ++index) {
            QList<QStringList> rows;
            // The tables hold only a few rows, where the planner would otherwise tend to read the
            // whole table and pass over the index.
            QVERIFY(Sql::Exec(Main(), QStringLiteral("SET enable_seqscan = off")));
            QVERIFY(Sql::Rows(Main(), QStringLiteral("EXPLAIN SELECT count(*) FROM ") + Headings(index).table + QStringLiteral(" WHERE (")
                                          + BuildHeadingFilter(kAllKinds, index) + QLatin1Char(')'),
                              rows));
            // Reset before the plan is checked, because a failed QVERIFY2 leaves the function at
            // once.
            QVERIFY(Sql::Exec(Main(), QStringLiteral("RESET enable_seqscan; RESET enable_indexonlyscan; RESET enable_indexscan; RESET enable_bitmapscan")));
            QString plan;
            // EXPLAIN returns one row for each line of the plan; joined, they can be searched and
            // printed on failure.
            for (const QStringList& row : rows)
                plan += row.value(0) + QLatin1Char('\n');
            QVERIFY2(plan.contains(partialIndexes.at(index)), qPrintable(plan));
            QCOMPARE(Count(index, true), expected.at(index));
            QCOMPARE(Count(index, false), expected.at(index));
        }
        // Rows come, change kinds and go.
        QVERIFY(m_db->exec("UPDATE KAT_TYTUL SET KTYT_TYP_DOK = '100000001' WHERE KTYT_ID = 3;"
                           "UPDATE KAT_TYTUL SET KTYT_TYP_DOK = '100000000' WHERE KTYT_ID = 1;"
                           "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST, KTYT_TYP_DOK) VALUES (6, 'Ferdydurke', '110000000');"
                           "DELETE FROM KAT_TYTUL WHERE KTYT_ID = 2;"
                           "UPDATE HASLA_OS SET HOS_KATAL = 'F' WHERE HOS_ID = 1;"
                           "UPDATE HASLA_OS SET HOS_TYP_DOK = '100000100' WHERE HOS_ID = 4"));
        // Titles 1 and 2 counted before. Now 1 has lost its kind and 2 is deleted, while 3 has
        // gained one and 6 is new, so the total is 2 again with other rows.
        QCOMPARE(Count(1, true), QStringLiteral("2"));
        QCOMPARE(Count(1, false), QStringLiteral("2"));
        // Heading 1 drops out through HOS_KATAL and heading 4 comes in through its new kinds,
        // which leaves 2 and 4.
        QCOMPARE(Count(0, true), QStringLiteral("2"));
        QCOMPARE(Count(0, false), QStringLiteral("2"));
    }
};

QTEST_MAIN(TestKatalogCounts)
#include "tst_katalog_counts.moc"
